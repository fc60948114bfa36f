#include "app/admin/game/dao/clients.h"

#include <cstdio>
#include <expected>

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/dashboard_dao.h"
#include "common/service/error.h"

namespace app::admin::game::dao {

namespace {

// One line on standard output, scrubbed of every connection string.
void PrintLine(const std::string& line) {
  std::printf("%s\n", platform::mongo::Scrub(line).c_str());
  std::fflush(stdout);
}

// The opened `client` once it answered a ping.
MongoClient pinged(const platform::Result<MongoClient>& client) {
  if (!client) {
    PrintLine("initDB err：" + client.error().text);
    return nullptr;
  }
  // No limit of our own: the connection string's server selection bounds it.
  if (auto ping = (*client)->Ping(); !ping) {
    PrintLine("initDB client ping err：" + ping.error().text);
    return nullptr;
  }
  return *client;
}

}  // namespace

// libmongoc 1.23 has no limit on connections being opened at once; each
// pooled client opens its own.
MongoClient initDb(platform::mongo::ClientRegistry& registry, const std::string& uri) {
  return pinged(registry.Open(uri));
}
MongoClient initDb(const std::string& uri) { return pinged(platform::mongo::Client::Open(uri)); }

platform::mongo::IndexSpec UniqueIndexSpec(const std::string& key) {
  platform::mongo::IndexSpec spec;
  spec.keys.Int32(key, 1);
  spec.name = key + "_1";
  spec.unique = true;
  return spec;
}

void createUniqueIndex(const MongoClient& client, const std::string& db, const std::string& collection,
                       const std::string& key) {
  if (auto r = client->CreateIndexes(db, collection, UniqueIndexSpec(key), platform::mongo::kNoLimit); !r)
    PrintLine("createUniqueIndex err:" + r.error().text);
}

Clients OpenClients(platform::mongo::ClientRegistry& registry, const conf::GameConfig& conf) {
  Clients opened;
  opened.global = initDb(registry, conf.GlobalMongoDBUrl);
  if (!opened.global) PrintLine("GlobalDB " + conf.GlobalDb + " fail");
  opened.statics = initDb(registry, conf.StaticsMongoDbUrl);
  for (const auto& entry : conf.GsDbs) {
    if (auto client = initDb(registry, entry.MongoDBUrl))
      opened.servers[entry.ServerId] = ServerClient{client, entry.DBName};
  }
  if (opened.global) createUniqueIndex(opened.global, conf.GlobalDb, "shopitemver", "shopitemid");
  EnsureDashboardIndex({opened.global, conf.GlobalDb});
  return opened;
}

}  // namespace app::admin::game::dao
