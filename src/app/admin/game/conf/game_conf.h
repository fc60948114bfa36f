// The game side's addresses and database names, from config/game.json.
// The MongoDB addresses hold credentials: never print them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/service/error.h"
#include "platform/json/record.h"

namespace app::admin::game::conf {

using platform::record::field;

struct GameServer {
  uint32_t ServerId = 0;
  std::string MongoDBUrl;
  std::string DBName;
  std::string LogDb;
  static constexpr auto kFields = std::tuple{
      field(&GameServer::ServerId, "ServerId"),
      field(&GameServer::MongoDBUrl, "MongoDBUrl", {.flags = platform::record::kSecret}),
      field(&GameServer::DBName, "DBName"),
      field(&GameServer::LogDb, "LogDb"),
  };
};

struct GameConfig {
  std::string GlobalMongoDBUrl;
  std::string GlobalDb;
  std::string StaticsMongoDbUrl;
  std::string StaticsDb;
  std::vector<std::string> EtcdServerAddr;
  std::string NatsAddr;
  std::vector<GameServer> GsDbs;
  std::string CdkServerId;
  static constexpr auto kFields = std::tuple{
      field(&GameConfig::GlobalMongoDBUrl, "GlobalMongoDBUrl", {.flags = platform::record::kSecret}),
      field(&GameConfig::GlobalDb, "GlobalDb"),
      field(&GameConfig::StaticsMongoDbUrl, "StaticsMongoDbUrl", {.flags = platform::record::kSecret}),
      field(&GameConfig::StaticsDb, "StaticsDb"),
      field(&GameConfig::EtcdServerAddr, "EtcdServerAddr"),
      field(&GameConfig::NatsAddr, "NatsAddr"),
      field(&GameConfig::GsDbs, "GsDbs"),
      field(&GameConfig::CdkServerId, "CdkServerId"),
  };
};

// Reads config/game.json (relative to the working directory) into `out`.
// A read failure and a parse failure are each printed as one line on
// standard output; start-up goes on with what could be read.
void InitConf(GameConfig& out);

// Parses game configuration text into `out`; the failure text of the first
// key that could not be read, if any (the other keys are still read).
common::service::Result<> ParseConf(std::string_view text, GameConfig& out);

}  // namespace app::admin::game::conf
