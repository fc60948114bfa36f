// The game server registry: the console's copy of table "game_server" of
// the game's MySQL pool "Module", one entry per game server. A reload adds
// and replaces entries but never removes one, so a server whose row was
// deleted, or turned unreadable, keeps its last good values.
//
// One instance in the game side's state. Its entries are under one lock,
// held by a reload while it stores what it read and by every reader while
// it walks them. A reload asked for while another is in flight takes part
// in that one: it waits for it and is answered by its entries, so that a
// game database that stopped answering holds the callers of a reload for
// one limit of its pool, not for one limit after another.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "app/admin/game/pools/configs.h"
#include "app/admin/game/pools/db_pool_manager.h"
#include "app/admin/game/pools/pools.h"
#include "platform/json/record.h"

namespace app::admin::game {

using platform::record::field;

// One row of "game_server" as read; JSON keys and columns are the field names.
struct GameServerInfo {
  int32_t ServerID = 0;
  std::string ServerName;
  int32_t ServerStatus = 0;
  int32_t CanCreateRole = 0;
  int64_t OpenTime = 0;
  int64_t OpenShowTime = 0;
  std::map<std::string, pools::DBConfig> DBConfigs;           // pool name to settings; "Season": the season database
  std::map<std::string, pools::RedisConfig> MemCacheConfigs;  // the same for the caches
  int64_t CurrentArea = 0;
  int64_t NextArea = 0;
  std::string ClientVersion;
  static constexpr std::string_view kTable = "game_server";
  static constexpr auto kFields = std::tuple{
      field(&GameServerInfo::ServerID, "ServerID", {.column = "ServerID"}),
      field(&GameServerInfo::ServerName, "ServerName", {.column = "ServerName"}),
      field(&GameServerInfo::ServerStatus, "ServerStatus", {.column = "ServerStatus"}),
      field(&GameServerInfo::CanCreateRole, "CanCreateRole", {.column = "CanCreateRole"}),
      field(&GameServerInfo::OpenTime, "OpenTime", {.column = "OpenTime"}),
      field(&GameServerInfo::OpenShowTime, "OpenShowTime", {.column = "OpenShowTime"}),
      field(&GameServerInfo::DBConfigs, "DBConfigs", {.column = "DBConfigs", .flags = platform::record::kJsonText}),
      field(&GameServerInfo::MemCacheConfigs, "MemCacheConfigs",
            {.column = "MemCacheConfigs", .flags = platform::record::kJsonText}),
      field(&GameServerInfo::CurrentArea, "CurrentArea", {.column = "CurrentArea"}),
      field(&GameServerInfo::NextArea, "NextArea", {.column = "NextArea"}),
      field(&GameServerInfo::ClientVersion, "ClientVersion", {.column = "ClientVersion"}),
  };
};

// The same entry with every database and cache password blanked: the form
// in which an entry leaves the process.
GameServerInfo WithoutPasswords(GameServerInfo info);

class GameServerInfoManager {
 public:
  // Over the MySQL pools of `pools`.
  explicit GameServerInfoManager(pools::DBPoolManager& pools);

  // Reloads the entries from the table, or takes part in the reload in
  // flight. A missing pool or a failed select is logged and changes
  // nothing; a row that cannot be read, or whose DBConfigs or
  // MemCacheConfigs is not a JSON object of settings (the literal null is
  // an empty one), is logged and skipped.
  void RefreshAllGameServerInfo();
  // Sets ClientVersion of every row of the table; the entries are not
  // touched. False (and logged) when the pool or the update fails.
  bool UpdServerInfoClientVersion(const std::string& version);
  // Sets ServerStatus of one server's row; true also when no row has that id.
  bool UpdServerInfoStatus(int32_t server_id, int32_t status);

  // Calls `read` with the entries, under the lock.
  template <class F>
  decltype(auto) Read(F&& read) const {
    std::lock_guard lock(mapLock);
    return read(static_cast<const std::map<int32_t, GameServerInfo>&>(Servers));
  }
  // Every server's "Season" database and cache settings (empty ones where
  // an entry has none), for the pool managers.
  std::vector<pools::ServerSeason> SeasonSettings() const;

 private:
  // Reads the table into the entries.
  void reload(pools::GameDatabase& db);

  pools::DBPoolManager& pools_;
  mutable std::mutex mapLock;
  std::map<int32_t, GameServerInfo> Servers;
  // The reload in flight, and the number of reloads that have ended.
  std::mutex flightLock_;
  std::condition_variable reloaded_;
  bool reloading_ = false;
  uint64_t reloads_ = 0;
};

}  // namespace app::admin::game
