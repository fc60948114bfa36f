#include "app/admin/game/areas/game_accounts.h"

#include <mutex>
#include <string>

#include "app/admin/game/areas/game_roles.h"
#include "app/admin/game/dao/table/tables.h"

namespace app::admin::game::areas {

namespace table = dao::table;

namespace {

using records::SysRegisterData;

constexpr std::string_view kWhiteListKeyPrefix = "SLG:WhiteAccount:";

std::string white_list_key(int64_t uid) { return std::string(kWhiteListKeyPrefix) + std::to_string(uid); }
std::string link_key(int64_t uid) { return "SLG:AccountRob:" + std::to_string(uid); }
std::string back_key(int64_t linked_uid) { return "SLG:AccountRobBack:" + std::to_string(linked_uid); }

// The error logged on `log` and failed with.
std::unexpected<Error> logged(const platform::log::Logger& log, const Error& error) {
  log.Error(error.text);
  return std::unexpected(error);
}

// A Redis write that failed, logged in the game side's form and on `log`.
std::unexpected<Error> write_failed(const platform::log::Logger& log, std::string_view handler,
                                    std::string_view command, const std::string& key, const Error& error) {
  LogRedisFailure(handler, command, key, error.text);
  return logged(log, error);
}

}  // namespace

Result<AccountPage> GameAccounts::List(const records::SysGetRegistListReq& req,
                                       const platform::log::Logger& log) const {
  return table::CreatedBetweenDays(req.TimeRange)
      .and_then([&](const table::CreatedBetween& range) -> Result<AccountPage> {
        auto db = pools_.GetConn("User");
        if (!db) return logged(log, db.error());

        auto count = table::CountEveryRow(**db, SysRegisterData::kTable, log);
        if (!count) return logged(log, count.error());
        const auto page = table::Filter()
                              .Between("CreateTime", range)
                              .Contains("UID", req.UserID)
                              .Page(table::SelectSql<SysRegisterData>(), "UID", req.PageIndex, req.PageSize);
        auto accounts = table::ReadRows<SysRegisterData>(**db, page, log);
        if (!accounts) return logged(log, accounts.error());

        auto redis = UserPool(redis_);
        if (!redis) return logged(log, redis.error());
        for (auto& account : *accounts) {
          auto rights = GetInt64(**redis, "ListRegist", "get", white_list_key(account.UID));
          if (!rights) return logged(log, rights.error());
          account.UserRights = *rights;
          // A link that does not read shows as none.
          account.RobUID = (*redis)->GetInt64(link_key(account.UID)).value_or(0);
        }
        return AccountPage{std::move(*accounts), *count};
      });
}

Result<> GameAccounts::SetRights(int64_t uid, int64_t flag, const platform::log::Logger& log) const {
  if (auto done = ChangeFlag(redis_, "SetUserRights", kWhiteListKeyPrefix, uid, flag); !done)
    return logged(log, done.error());
  return {};
}

Result<> GameAccounts::SetRob(int64_t uid, int64_t linked, const platform::log::Logger& log) const {
  auto redis = UserPool(redis_);
  if (!redis) return logged(log, redis.error());
  auto& pool = **redis;

  // Nothing is rolled back: the game servers read each key as it stands, so
  // a change whose second write failed stays half made, and a link that
  // replaces another leaves the old account's back key.
  // Each write stays a command of its own; only their order is kept.
  std::lock_guard hold(link_changes_);
  if (linked != 0) {
    if (auto set = pool.Set(link_key(uid), linked); !set)
      return write_failed(log, "SetUserRob", "Set", link_key(uid), set.error());
    if (auto set = pool.Set(back_key(linked), uid); !set)
      return write_failed(log, "SetUserRobback", "Set", back_key(linked), set.error());
    return {};
  }
  auto old = GetInt64(pool, "SetUserRob", "GetInt64", link_key(uid));
  if (!old) return logged(log, old.error());
  if (auto del = pool.Del(back_key(*old)); !del)
    return write_failed(log, "SetUserRobback", "Del", back_key(*old), del.error());
  if (auto del = pool.Del(link_key(uid)); !del)
    return write_failed(log, "SetUserRob", "Del", link_key(uid), del.error());
  return {};
}

}  // namespace app::admin::game::areas
