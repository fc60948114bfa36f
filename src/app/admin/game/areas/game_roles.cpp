/*
 * Lists a season database's roles with their rights flags, changes such a flag, and fetches a role
 * snapshot that the game server stores in Redis. The list takes its rows from SQL and then reads
 * one Redis key per row; the rights setter writes those same keys, so both sides depend on one key
 * prefix. The steps are chained with `and_then`, so the first failure ends a call and later steps
 * do not run. The snapshot path reads its key, may ask the game server for a new value and wait,
 * then reads the key again.
 */
#include "app/admin/game/areas/game_roles.h"

#include <chrono>
#include <thread>

#include "app/admin/game/dao/table/tables.h"
#include "gm/gm.pb.h"
#include "platform/log/simple.h"
#include "platform/protojson/protojson.h"

namespace app::admin::game::areas {

namespace table = dao::table;

namespace {

using records::GameRoleInfo;

// The role id follows directly, so role 42 has the key "SLG:RoleRights:42". Flags already stored
// would read as 0 if this prefix changed.
constexpr std::string_view kRightsKeyPrefix = "SLG:RoleRights:";
constexpr std::string_view kInvalidRequestData = "无效的请求数据";

// The list's role ids are unsigned: a role past 2^63 keeps its own digits.
std::string rights_key(uint64_t role_id) { return std::string(kRightsKeyPrefix) + std::to_string(role_id); }

// Server 3 and role 42 give "Quoril:GetRoleInfoAll:3_42". The game server has to write under
// exactly this text, or Snapshot finds nothing.
std::string snapshot_key(int64_t server_id, int64_t role_id) {
  return "Quoril:GetRoleInfoAll:" + std::to_string(server_id) + "_" + std::to_string(role_id);
}

// The game server writes its snapshot some time after the command; the
// console gives it this long before reading the key again.
constexpr std::chrono::seconds kSnapshotWait{1};

// A snapshot is a few kilobytes; a value far beyond that is not one, and is
// not decoded into memory.
constexpr std::size_t kMaxSnapshotBytes = 16u << 20;

}  // namespace

void LogRedisFailure(std::string_view handler, std::string_view command, std::string_view key, std::string_view error) {
  platform::log::simple::Error("[Error]" + std::string(handler) + " an error occur when use redis pool[User] " +
                               std::string(command) + " key[" + std::string(key) + "] err=" + std::string(error));
}

Result<std::shared_ptr<pools::RedisPool>> UserPool(pools::RedisPoolManager& redis) { return redis.GetConn("User"); }

Result<int64_t> GetInt64(pools::RedisPool& pool, std::string_view handler, std::string_view command,
                         const std::string& key) {
  auto value = pool.GetInt64(key);
  if (!value) LogRedisFailure(handler, command, key, value.error().text);
  return value;
}

Result<> ChangeFlag(pools::RedisPoolManager& redis, std::string_view handler, std::string_view key_prefix, int64_t id,
                    int64_t value) {
  return UserPool(redis).and_then([&](const std::shared_ptr<pools::RedisPool>& pool) {
    const std::string key = std::string(key_prefix) + std::to_string(id);
    // A flag of 0 is stored as no key at all: GetInt64 gives 0 for a missing key, so both read
    // alike.
    auto done = value != 0 ? pool->Set(key, value) : pool->Del(key);
    if (!done) LogRedisFailure(handler, value != 0 ? "Set" : "Del", key, done.error().text);
    return done;
  });
}

Result<RolePage> GameRoles::List(const records::SysGetRegistListReq& req, const platform::log::Logger& log) const {
  if (req.ServerID < 1) return Refused(std::string(kInvalidRequestData));
  auto db = pools_.GetSeason(req.ServerID);
  if (!db) {
    platform::log::simple::Error("[Error]serverTool.GetDBPoolManager().GetSeason(" + std::to_string(req.ServerID) +
                                 ") err=" + db.error().text);
    // The real cause stands only in the log; the caller sees the same refusal as for a ServerID
    // below 1.
    return Refused(std::string(kInvalidRequestData));
  }
  const auto page = table::Filter()
                        .Contains("RoleID", req.RoleID)
                        .Contains("UID", req.UserID)
                        .Contains("NickName", req.RoleName)
                        .Page(table::SelectSql<GameRoleInfo>(), "RoleID", req.PageIndex, req.PageSize);
  // The count ignores the filters: with 500 roles of which 3 match, the page holds at most 3 and
  // the count is 500.
  return table::CountEveryRow(**db, GameRoleInfo::kTable, log).and_then([&](int64_t count) {
    return table::ReadRows<GameRoleInfo>(**db, page, log).and_then([&](std::vector<GameRoleInfo> roles) {
      return UserPool(redis_).and_then([&](const std::shared_ptr<pools::RedisPool>& redis) -> Result<RolePage> {
        // One Redis read per role, so the cost grows with the page size. A failed read fails the
        // whole page instead of showing a role with a wrong flag.
        for (auto& role : roles) {
          auto rights = GetInt64(*redis, "GetGameRoleInfo", "GetInt64", rights_key(role.RoleID));
          if (!rights) return std::unexpected(rights.error());
          role.RoleRights = *rights;
        }
        return RolePage{std::move(roles), count};
      });
    });
  });
}

Result<> GameRoles::SetRights(int64_t role_id, int64_t rights) const {
  return ChangeFlag(redis_, "SetGameRoleRights", kRightsKeyPrefix, role_id, rights);
}

Result<std::string> GameRoles::Snapshot(int64_t server_id, int64_t role_id, int64_t force,
                                        const std::function<void()>& ask_game_server) const {
  return UserPool(redis_).and_then([&](const std::shared_ptr<pools::RedisPool>& redis) -> Result<std::string> {
    const std::string key = snapshot_key(server_id, role_id);
    // An error and an empty text mean different things: an error ends the call, an empty text says
    // that no snapshot is stored yet.
    const auto read_key = [&] {
      auto snapshot = redis->GetString(key);
      if (!snapshot) LogRedisFailure("GetGameRoleDetailInfo", "GetString", key, snapshot.error().text);
      return snapshot;
    };
    auto snapshot = read_key();
    if (!snapshot) return snapshot;
    if (snapshot->empty() || force == 1) {
      // Handlers run on workers, never on an I/O thread: the exchange and the
      // wait hold only this request.
      ask_game_server();
      std::this_thread::sleep_for(kSnapshotWait);
    }
    // This read also runs when nothing was asked, so every successful call reads the key twice.
    // After a forced request the older snapshot can still come back if the game server needs
    // longer than the wait.
    snapshot = read_key();
    if (!snapshot) return snapshot;
    if (snapshot->empty()) return Refused("目标用户不存在");
    // Tested before parsing; the limit is 16777216 bytes, and a text of exactly that size still
    // passes.
    if (snapshot->size() > kMaxSnapshotBytes)
      return Fault("snapshot of " + std::to_string(snapshot->size()) + " bytes is too large");

    // A stored null reads as a snapshot with nothing in it.
    return platform::protojson::ReadDocument<gm::GetRoleAllInfoS2S>(*snapshot).transform([](auto read) {
      const auto document =
          read.has_value() ? std::move(*read) : platform::protojson::Document<gm::GetRoleAllInfoS2S>{};
      // Written by the protocol's own JSON rule, escapes and all.
      return platform::protojson::Write(document);
    });
  });
}

}  // namespace app::admin::game::areas
