// Opening the MongoDB clients of the game data, once at process start.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/admin/game/conf/game_conf.h"
#include "common/service/unique_guard.h"
#include "platform/log/log.h"
#include "platform/mongo/client.h"

namespace app::admin::game::dao {

using MongoClient = std::shared_ptr<platform::mongo::Client>;

// One game server's client with the database name of the settings entry
// that opened it, so that a server's name is never paired with the client
// of another entry of the same id.
struct ServerClient {
  MongoClient client;
  std::string DBName;
};

// One MongoDB database of the game data as the data functions are handed
// it for one unit of work (a request, a job run): its client (absent when
// it did not open), its name, and the servers that failed the unit's calls
// so far. Copies share those failures: once a call found the server
// unreachable or out of time, every later read or write of the unit through
// a copy fails at once, logged and answered as that call's own failure, so
// that a unit of a dozen reads ends within about one read's limit. Each
// GameDb made anew starts with none: hand one unit one GameDb, not one per
// call.
struct GameDb {
  MongoClient client;
  std::string name;
  // The unit's failures (the default output's unless the state gives one).
  platform::log::Logger log;
  std::shared_ptr<platform::mongo::Outages> outages = std::make_shared<platform::mongo::Outages>();
  // The turns of the writers of one record in this process: the state's,
  // so that every unit of work over it takes turns with the others.
  std::shared_ptr<common::service::UniqueGuard> writers = std::make_shared<common::service::UniqueGuard>();

  // A call's limit of `time` as a call of this unit.
  platform::mongo::Limit Within(std::chrono::milliseconds time) const { return {time, outages.get()}; }
};

// Both for one unit of work that reads both: a server that failed a read of
// one database fails the unit's reads of the other at once when the two
// are on one client (one connection string).
struct GameDbs {
  GameDb global;
  GameDb statics;
};

// The clients of a game configuration: of GlobalMongoDBUrl (absent when it
// did not open), of StaticsMongoDbUrl, and by game server id those of the
// servers whose client opened.
struct Clients {
  MongoClient global;
  MongoClient statics;
  std::map<uint32_t, ServerClient> servers;
};

// Opens every client of `conf` and makes sure of the unique index on
// "shopitemid" of "shopitemver" and of the dashboard's index in GlobalDb.
// Failures are printed, one line each, and start-up goes on.
// The clients come from `registry`, so entries of one connection string
// share one client.
Clients OpenClients(platform::mongo::ClientRegistry& registry, const conf::GameConfig& conf);

// The client of `uri` once it answered a ping; nothing after a printed line.
// From `registry`, or, without one, a client of its own.
MongoClient initDb(platform::mongo::ClientRegistry& registry, const std::string& uri);
MongoClient initDb(const std::string& uri);

// A unique ascending index on `key`, named as the database itself would name
// it ("<key>_1"), so a second start finds the identical index.
void createUniqueIndex(const MongoClient& client, const std::string& db, const std::string& collection,
                       const std::string& key);

// The index createUniqueIndex asks for.
platform::mongo::IndexSpec UniqueIndexSpec(const std::string& key);

}  // namespace app::admin::game::dao
