// Opening the MongoDB clients of the game data, once at process start.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/admin/game/conf/game_conf.h"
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
// it: its client (absent when it did not open) and its name.
struct GameDb {
  MongoClient client;
  std::string name;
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
Clients OpenClients(const conf::GameConfig& conf);

// The client of `uri` once it answered a ping; nothing after a printed line.
MongoClient initDb(const std::string& uri);

// A unique ascending index on `key`, named as the database itself would name
// it ("<key>_1"), so a second start finds the identical index.
void createUniqueIndex(const MongoClient& client, const std::string& db, const std::string& collection,
                       const std::string& key);

// The index createUniqueIndex asks for.
platform::mongo::IndexSpec UniqueIndexSpec(const std::string& key);

}  // namespace app::admin::game::dao
