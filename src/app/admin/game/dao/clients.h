// Opening the MongoDB clients of the game data, once at process start.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/admin/game/state/state.h"
#include "platform/mongo/client.h"

namespace app::admin::game::dao {

using game::MongoClient;
using game::ServerClient;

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
  std::shared_ptr<platform::mongo::Outages> outages = std::make_shared<platform::mongo::Outages>();

  // A call's limit of `time` as a call of this unit.
  platform::mongo::Limit Within(std::chrono::milliseconds time) const { return {time, outages.get()}; }
};

// The state's global database (GlobalDb) and statistics database
// (StaticsDb), each for a unit of work of its own.
inline GameDb GlobalOf(const State& state) { return {state.globalClient, state.GameConf.GlobalDb}; }
inline GameDb StaticsOf(const State& state) { return {state.staticsClient, state.GameConf.StaticsDb}; }

// Both for one unit of work that reads both: a server that failed a read of
// one database fails the unit's reads of the other at once when the two
// are on one client (one connection string).
struct GameDbs {
  GameDb global;
  GameDb statics;
};
inline GameDbs DatabasesOf(const State& state) {
  GameDbs dbs{GlobalOf(state), StaticsOf(state)};
  dbs.statics.outages = dbs.global.outages;
  return dbs;
}

// Opens every client of the state's GameConf into it and makes sure of the
// unique index on "shopitemid" of "shopitemver" in GlobalDb. Failures are printed, one line
// each, and start-up goes on.
void InitDBClient(State& state);

// The client of `uri` once it answered a ping; nothing after a printed line.
MongoClient initDb(const std::string& uri);

// A unique ascending index on `key`, named as the database itself would name
// it ("<key>_1"), so a second start finds the identical index.
void createUniqueIndex(const MongoClient& client, const std::string& db, const std::string& collection,
                       const std::string& key);

// The index createUniqueIndex asks for.
platform::mongo::IndexSpec UniqueIndexSpec(const std::string& key);

}  // namespace app::admin::game::dao
