// The settings records of the game pools and links, as the pool files and
// the game server registry carry them (JSON keys are the field names, read
// without regard to case). Passwords are secrets: masked wherever a record
// is written for display, and never part of a log line or an error text.
#pragma once

#include <string>
#include <tuple>

#include "platform/json/record.h"

namespace app::admin::game::pools {

using platform::record::field;

// The read and write time limit of a game database whose settings give
// none: far above what a console statement takes, so that only a server
// that has stopped answering runs into it, while a request it holds is
// still freed.
inline constexpr int kDefaultGameDBTimeout = 30;

// One MySQL pool.
struct DBConfig {
  int MaxOpenNum = 0;   // most open connections; 0: no limit
  int MaxIdleNum = 0;   // most idle connections kept; 0 or less: none
  int IdleTimeout = 0;  // seconds a connection may live; 0 or less: no limit
  std::string DBHost;
  int DBPort = 0;
  std::string DBUser;
  std::string DBPwd;
  std::string DBName;
  int QueueCap = 0;  // carried by the files, used by nothing
  // Seconds a statement may wait for the server to answer it, and to take
  // it; 0 or less: kDefaultGameDBTimeout. Left out of written JSON while 0.
  int ReadTimeout = 0;
  int WriteTimeout = 0;
  static constexpr auto kFields = std::tuple{
      field(&DBConfig::MaxOpenNum, "MaxOpenNum"),
      field(&DBConfig::MaxIdleNum, "MaxIdleNum"),
      field(&DBConfig::IdleTimeout, "IdleTimeout"),
      field(&DBConfig::DBHost, "DBHost"),
      field(&DBConfig::DBPort, "DBPort"),
      field(&DBConfig::DBUser, "DBUser"),
      field(&DBConfig::DBPwd, "DBPwd", {.flags = platform::record::kSecret}),
      field(&DBConfig::DBName, "DBName"),
      field(&DBConfig::QueueCap, "QueueCap"),
      field(&DBConfig::ReadTimeout, "ReadTimeout", {.flags = platform::record::kOmitEmpty}),
      field(&DBConfig::WriteTimeout, "WriteTimeout", {.flags = platform::record::kOmitEmpty}),
  };
};

// One Redis pool.
struct RedisConfig {
  int MaxIdle = 0;      // most idle connections kept
  int IdleTimeout = 0;  // seconds before an idle connection is closed; 0: never
  int MaxActive = 0;    // most connections open at once; 0: no limit
  std::string Addr;     // "host:port"
  std::string AuthPwd;  // empty: no AUTH
  int DBIndex = 0;
  std::string Prefix;  // carried by the files, used by nothing
  // A proxy in front of the servers takes no database choice: no SELECT.
  bool TwemProxySupport = false;
  static constexpr auto kFields = std::tuple{
      field(&RedisConfig::MaxIdle, "MaxIdle"),
      field(&RedisConfig::IdleTimeout, "IdleTimeout"),
      field(&RedisConfig::MaxActive, "MaxActive"),
      field(&RedisConfig::Addr, "Addr"),
      field(&RedisConfig::AuthPwd, "AuthPwd", {.flags = platform::record::kSecret}),
      field(&RedisConfig::DBIndex, "DBIndex"),
      field(&RedisConfig::Prefix, "Prefix", {.flags = platform::record::kOmitEmpty}),
      field(&RedisConfig::TwemProxySupport, "TwemProxySupport"),
  };
};

// The game side's endpoints of one environment.
struct GameServerLink {
  std::string GameMasterUrl;  // game-master commands are posted here
  std::string LoginUrl;       // the login server (notice reload)
  static constexpr auto kFields = std::tuple{
      field(&GameServerLink::GameMasterUrl, "GameMasterUrl"),
      field(&GameServerLink::LoginUrl, "LoginUrl"),
  };
};

}  // namespace app::admin::game::pools
