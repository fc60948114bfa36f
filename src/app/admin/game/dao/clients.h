// The MongoDB clients of the game data, opened once at process start and
// read without a lock afterwards. A client that did not open is absent; an
// operation that needs it fails as its own failed query would.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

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

// Of GlobalMongoDBUrl; users address the database GlobalDb.
extern MongoClient globalClient;
// Of StaticsMongoDbUrl; users address the database StaticsDb.
extern MongoClient staticsClient;
// Game server id -> its client; only servers whose client opened.
extern std::map<uint32_t, ServerClient> serverClient;

// Opens every client of GameConf and makes sure of the unique index on
// "shopitemid" of "shopitemver" in GlobalDb. Failures are printed, one line
// each, and start-up goes on.
void InitDBClient();

// The client of `uri` once it answered a ping; nothing after a printed line.
MongoClient initDb(const std::string& uri);

// A unique ascending index on `key`, named as the database itself would name
// it ("<key>_1"), so a second start finds the identical index.
void createUniqueIndex(const MongoClient& client, const std::string& db, const std::string& collection,
                       const std::string& key);

// The index createUniqueIndex asks for.
platform::mongo::IndexSpec UniqueIndexSpec(const std::string& key);

}  // namespace app::admin::game::dao
