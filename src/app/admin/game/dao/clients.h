// Opening the MongoDB clients of the game data, once at process start.
#pragma once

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
// it: its client (absent when it did not open) and its name.
struct GameDb {
  MongoClient client;
  std::string name;
};

// The state's global database (GlobalDb) and statistics database (StaticsDb).
inline GameDb GlobalOf(const State& state) { return {state.globalClient, state.GameConf.GlobalDb}; }
inline GameDb StaticsOf(const State& state) { return {state.staticsClient, state.GameConf.StaticsDb}; }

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
