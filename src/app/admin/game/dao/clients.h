// Opening the MongoDB clients of the game data, once at process start.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/admin/game/state/state.h"
#include "platform/mongo/client.h"

namespace app::admin::game::dao {

using game::MongoClient;
using game::ServerClient;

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
