/*
 * Fills and serves the in-memory map of game servers. A refresh fetches the pool, lets a single
 * caller run the select and makes the others wait for its end; the rows are then merged into the
 * map that Read and SeasonSettings walk. The two Upd methods write to the table alone, so their
 * change shows in the map only after a later refresh. flightLock_ guards the turn-taking and
 * mapLock the entries, and the two are never held together.
 */
#include "app/admin/game/state/game_server_info.h"

#include <expected>
#include <limits>
#include <string_view>

#include "app/admin/game/dao/table/tables.h"
#include "platform/json/json.h"
#include "platform/log/simple.h"

namespace app::admin::game {

namespace table = dao::table;

namespace log = platform::log::simple;
using platform::sql::Row;

// Blanks its by-value parameter, so an entry passed as an lvalue keeps its passwords.
GameServerInfo WithoutPasswords(GameServerInfo info) {
  for (auto& [name, db] : info.DBConfigs) db.DBPwd.clear();
  for (auto& [name, cache] : info.MemCacheConfigs) cache.AuthPwd.clear();
  return info;
}

GameServerInfoManager::GameServerInfoManager(pools::DBPoolManager& pools) : pools_(pools) {}

void GameServerInfoManager::RefreshAllGameServerInfo() {
  auto db = pools_.GetConn("Module");
  if (!db) {
    log::Error("GetGameServerInfoManager GetConn Module err:" + db.error().text);
    return;
  }
  std::unique_lock flight(flightLock_);
  if (reloading_) {
    // Remembers which reload is awaited. If the count is 7 here and that reload ends before the
    // wait begins, the count is already 8 and the wait returns at once; testing reloading_ instead
    // could catch a later reload and wait again.
    const uint64_t in_flight = reloads_;
    // Released before Enter, since the running reload needs this lock to announce its end.
    flight.unlock();
    // Waiting for another's select holds a worker as a select of its own would.
    auto place = (*db)->Enter();
    if (!place) {
      log::Error("GetGameServerInfoManager Query Module err:" + place.error().message);
      return;
    }
    flight.lock();
    reloaded_.wait(flight, [&] { return reloads_ != in_flight; });
    return;
  }
  reloading_ = true;
  flight.unlock();
  // The destructor runs on every way out of reload, an exception included; otherwise reloading_
  // would stay true and later callers would wait forever.
  struct Landing {
    GameServerInfoManager& m;
    ~Landing() {
      {
        std::lock_guard lock(m.flightLock_);
        m.reloading_ = false;
        ++m.reloads_;
      }
      m.reloaded_.notify_all();
    }
  } landing{*this};
  reload(**db);
}

void GameServerInfoManager::reload(pools::GameDatabase& db) {
  // Rows gather in a local map so that mapLock is not held during the select and readers go on
  // with the old entries.
  std::map<int32_t, GameServerInfo> read;
  platform::sql::RowSink on_row = [&read](const Row& row) {
    GameServerInfo info;
    auto json_texts = platform::sql::ScanRecord(row, info, {});
    if (!json_texts) {
      log::Error("[Error]scan game_server err=" + json_texts.error().text);
      return;
    }
    // The literal null is an empty set of settings; anything else that is
    // not an object of them costs the row.
    const bool readable =
        table::DecodeJsonColumns(*json_texts, info, [](std::string_view name, const std::string& error) {
          log::Error("[Error]Unmarshal " + std::string(name) + " err=" + error);
          return false;
        });
    // Should two rows carry the same ServerID, the later one wins.
    if (readable) read[info.ServerID] = std::move(info);
  };
  if (auto done = db.Raw(table::SelectAll<GameServerInfo>(), on_row); !done)
    log::Error("GetGameServerInfoManager Query Module err:" + done.error().message);
  // The rows read before a select failed are stored, as they were read.
  std::lock_guard lock(mapLock);
  // With servers 1 and 2 in the map and 2 and 3 read, 1 stays, 2 is replaced and 3 is added.
  for (auto& [id, info] : read) Servers[id] = std::move(info);
}

bool GameServerInfoManager::UpdServerInfoClientVersion(const std::string& version) {
  auto db = pools_.GetConn("Module");
  if (!db) {
    log::Error("GetGameServerInfoManager GetConn Module err:" + db.error().text);
    return false;
  }
  if (auto done = (*db)->Exec(table::SetClientVersion(version)); !done) {
    log::Error("UpdServerInfoClientVersion UPDATE ClientVersion err:" + done.error().message);
    return false;
  }
  return true;
}

bool GameServerInfoManager::UpdServerInfoStatus(int32_t server_id, int32_t status) {
  auto db = pools_.GetConn("Module");
  if (!db) {
    log::Error("UpdServerInfoStatus GetConn Module err:" + db.error().text);
    return false;
  }
  if (auto done = (*db)->Exec(table::SetServerStatus(server_id, status)); !done) {
    log::Error("UpdServerInfoStatus UPDATE " + std::to_string(server_id) + " ServerStatus err:" + done.error().message);
    return false;
  }
  return true;
}

// Copies the settings out under the lock, so the result stays valid when a later reload replaces
// the entries.
std::vector<pools::ServerSeason> GameServerInfoManager::SeasonSettings() const {
  return Read([](const std::map<int32_t, GameServerInfo>& servers) {
    std::vector<pools::ServerSeason> seasons;
    for (const auto& [id, info] : servers) {
      pools::ServerSeason s{.ServerId = id};
      if (auto db = info.DBConfigs.find("Season"); db != info.DBConfigs.end()) s.Db = db->second;
      if (auto cache = info.MemCacheConfigs.find("Season"); cache != info.MemCacheConfigs.end())
        s.Cache = cache->second;
      seasons.push_back(std::move(s));
    }
    return seasons;
  });
}

}  // namespace app::admin::game
