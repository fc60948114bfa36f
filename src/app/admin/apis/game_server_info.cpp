/*
 * Loads the rows of `game_server` into a map keyed by server id and writes version and status
 * changes back to the table. A refresh reads the plain columns through RowReader, then decodes the
 * two JSON settings columns, and stores an entry only if both steps succeed. The two updates touch
 * the database alone, so the map shows their effect after the next refresh. The season settings
 * are derived from the map without a query. Database access goes through the pool named "Module".
 */
#include "app/admin/apis/game_server_info.h"

#include <expected>
#include <limits>
#include <string_view>

#include "platform/json/json.h"
#include "platform/log/simple.h"

namespace app::admin::apis {

namespace log = platform::log::simple;
using platform::sql::Row;

namespace {

// The column order is a contract: the refresh reads by position and kColumns names the same
// positions in error texts. Adding or moving a column means changing all three together.
constexpr const char* kSelectServers =
    "SELECT `ServerID`, `ServerName`, `ServerStatus`, `CanCreateRole`, `OpenTime`, `OpenShowTime`, `DBConfigs`, "
    "`MemCacheConfigs`, `CurrentArea`, `NextArea`, `ClientVersion` FROM `game_server`";
constexpr const char* kUpdateClientVersion = "UPDATE `game_server` SET `ClientVersion` = ?";
constexpr const char* kUpdateServerStatus = "UPDATE `game_server` SET `ServerStatus` = ? WHERE `ServerID` = ?";

constexpr std::string_view kColumns[] = {"ServerID",    "ServerName",   "ServerStatus", "CanCreateRole",
                                         "OpenTime",    "OpenShowTime", "DBConfigs",    "MemCacheConfigs",
                                         "CurrentArea", "NextArea",     "ClientVersion"};

std::string scan_error(size_t i, std::string_view what) {
  return "Scan error on column index " + std::to_string(i) + ", name \"" + std::string(kColumns[i]) +
         "\": " + std::string(what);
}

// Reads the row's columns the way the game side's reader does: a NULL in a
// number or text column, or a number that does not fit its field, makes the
// whole row unreadable. The two JSON columns are taken as they are (NULL as
// no text at all) and decoded afterwards.
class RowReader {
 public:
  explicit RowReader(const Row& row) : row_(row) {}

  // The first error sticks: later reads return at once and leave their targets alone. A caller can
  // therefore chain its reads and look at error() once at the end.
  template <class Int>
  void number(size_t i, Int& out) {
    if (!error_.empty()) return;
    if (row_.IsNull(i)) {
      error_ = scan_error(i, "converting NULL to integer is unsupported");
      return;
    }
    const int64_t v = row_.Int(i);
    // The range is checked before the cast, which would otherwise change the value silently. For
    // an int32_t field, 3000000000 is above 2147483647 and becomes an error.
    if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max()) {
      error_ = scan_error(i, "value " + std::to_string(v) + " out of range");
      return;
    }
    out = static_cast<Int>(v);
  }
  void text(size_t i, std::string& out) {
    if (!error_.empty()) return;
    if (row_.IsNull(i)) {
      error_ = scan_error(i, "converting NULL to string is unsupported");
      return;
    }
    out = row_.Text(i);
  }
  // Never sets the error, so a NULL here is caught only later, when decode_settings refuses the
  // empty text.
  std::string raw(size_t i) const { return row_.IsNull(i) ? std::string() : row_.Text(i); }
  const std::string& error() const { return error_; }

 private:
  // Held by reference, so a reader must not outlive the row it was made for.
  const Row& row_;
  std::string error_;
};

// A JSON object of pool settings; the literal null is an empty one.
template <class Settings>
std::expected<void, std::string> decode_settings(const std::string& text, std::map<std::string, Settings>& out) {
  if (text.empty()) return std::unexpected("unexpected end of JSON input");
  auto tree = platform::json::parse(text);
  if (!tree) return std::unexpected(tree.error());
  return platform::record::from_json(*tree, out);
}

}  // namespace

// Takes its argument by value and clears the passwords in that copy; the caller's record changes
// only if it was moved in.
GameServerInfo WithoutPasswords(GameServerInfo info) {
  for (auto& [name, db] : info.DBConfigs) db.DBPwd.clear();
  for (auto& [name, cache] : info.MemCacheConfigs) cache.AuthPwd.clear();
  return info;
}

GameServerInfoManager::GameServerInfoManager(server_tool::DBPoolManager& pools) : pools_(pools) {}

// Rows are merged into the map, which is not cleared first. A server whose row has gone, or can no
// longer be read, keeps its earlier entry.
void GameServerInfoManager::RefreshAllGameServerInfo() {
  // Held across the whole select, because the row callback below writes to the map.
  std::lock_guard lock(mapLock);
  auto db = pools_.GetConn("Module");
  if (!db) {
    log::Error("GetGameServerInfoManager GetConn Module err:" + db.error());
    return;
  }
  platform::sql::RowSink on_row = [this](const Row& row) {
    RowReader r(row);
    GameServerInfo info;
    r.number(0, info.ServerID);
    r.text(1, info.ServerName);
    r.number(2, info.ServerStatus);
    r.number(3, info.CanCreateRole);
    r.number(4, info.OpenTime);
    r.number(5, info.OpenShowTime);
    // Positions 6 and 7 are skipped here: they are the JSON columns, decoded once the plain ones
    // have read without error.
    r.number(8, info.CurrentArea);
    r.number(9, info.NextArea);
    r.text(10, info.ClientVersion);
    if (!r.error().empty()) {
      log::Error("[Error]scan game_server err=" + r.error());
      return;
    }
    // A settings text that does not decode costs the whole row, not just that field, so the map
    // never receives a half-filled entry.
    if (auto d = decode_settings(r.raw(6), info.DBConfigs); !d) {
      log::Error("[Error]Unmarshal DBConfigs err=" + d.error());
      return;
    }
    if (auto m = decode_settings(r.raw(7), info.MemCacheConfigs); !m) {
      log::Error("[Error]Unmarshal MemCacheConfigs err=" + m.error());
      return;
    }
    // std::move is only a cast, so ServerID is still intact when it selects the slot. An existing
    // entry with that id is replaced whole.
    Servers[info.ServerID] = std::move(info);
  };
  if (auto read = (*db)->Raw({kSelectServers, {}}, on_row); !read)
    log::Error("GetGameServerInfoManager Query Module err:" + read.error().message);
}

bool GameServerInfoManager::UpdServerInfoClientVersion(const std::string& version) {
  auto db = pools_.GetConn("Module");
  if (!db) {
    log::Error("GetGameServerInfoManager GetConn Module err:" + db.error());
    return false;
  }
  if (auto done = (*db)->Exec({kUpdateClientVersion, {version}}); !done) {
    log::Error("UpdServerInfoClientVersion UPDATE ClientVersion err:" + done.error().message);
    return false;
  }
  return true;
}

bool GameServerInfoManager::UpdServerInfoStatus(int32_t server_id, int32_t status) {
  auto db = pools_.GetConn("Module");
  if (!db) {
    log::Error("UpdServerInfoStatus GetConn Module err:" + db.error());
    return false;
  }
  // The affected row count is not looked at, so an id without a row also gives true.
  if (auto done = (*db)->Exec({kUpdateServerStatus, {int64_t{status}, int64_t{server_id}}}); !done) {
    log::Error("UpdServerInfoStatus UPDATE " + std::to_string(server_id) + " ServerStatus err:" + done.error().message);
    return false;
  }
  return true;
}

std::vector<server_tool::ServerSeason> GameServerInfoManager::SeasonSettings() const {
  return Read([](const std::map<int32_t, GameServerInfo>& servers) {
    std::vector<server_tool::ServerSeason> seasons;
    for (const auto& [id, info] : servers) {
      // Each server gets an element, in ascending id order. One without a "Season" entry keeps the
      // default Db or Cache.
      server_tool::ServerSeason s{.ServerId = id};
      if (auto db = info.DBConfigs.find("Season"); db != info.DBConfigs.end()) s.Db = db->second;
      if (auto cache = info.MemCacheConfigs.find("Season"); cache != info.MemCacheConfigs.end())
        s.Cache = cache->second;
      seasons.push_back(std::move(s));
    }
    return seasons;
  });
}

GameServerInfoManager& GetGameServerInfoManager() {
  static GameServerInfoManager registry;
  return registry;
}

}  // namespace app::admin::apis
