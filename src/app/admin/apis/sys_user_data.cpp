// The player accounts and their flags (group "/sys-user-data").
#include "app/admin/apis/sys_user_data.h"

#include <mutex>
#include <string>

#include "app/admin/apis/game_redis.h"
#include "app/admin/apis/game_request.h"
#include "app/admin/game/dao/table/tables.h"
#include "app/admin/game/state/state.h"
#include "app/admin/models/sys_register_data.h"
#include "common/api/api.h"

namespace app::admin::apis {

namespace table = game::dao::table;

namespace {

using models::SysRegisterData;

constexpr std::string_view kWhiteListKeyPrefix = "SLG:WhiteAccount:";

std::string white_list_key(int64_t uid) { return std::string(kWhiteListKeyPrefix) + std::to_string(uid); }
std::string link_key(int64_t uid) { return "SLG:AccountRob:" + std::to_string(uid); }
std::string back_key(int64_t linked_uid) { return "SLG:AccountRobBack:" + std::to_string(linked_uid); }

// Link changes of this process, one at a time: the two writes of one change
// never interleave with those of another (an unlink's read of the old link
// included). Each write stays a command of its own.
std::mutex& link_changes() {
  static std::mutex m;
  return m;
}

}  // namespace

void SysUserData::ListRegist(platform::http::Context& c) {
  common::api::Api e(c);
  models::SysGetRegistListReq req;
  if (e.Bind(req, {common::api::From::kQuery}).Failed()) return;
  auto range = table::CreatedBetweenDays(req.TimeRange);
  if (!range) return e.Error(500, range.error());
  auto db = game::Current().pools.dbPoolManager.GetConn("User");
  if (!db) return game_redis::AnswerError(e, db.error());

  auto count = table::CountEveryRow(**db, SysRegisterData::kTable, e.Log());
  if (!count) return game_redis::AnswerError(e, count.error());
  const auto page = table::Filter()
                        .Between("CreateTime", *range)
                        .Contains("UID", req.UserID)
                        .Page(table::SelectSql<SysRegisterData>(), "UID", req.PageIndex, req.PageSize);
  auto accounts = table::ReadRows<SysRegisterData>(**db, page, e.Log());
  if (!accounts) return game_redis::AnswerError(e, accounts.error());

  auto redis = game_redis::UserPoolOrAnswer(e);
  if (!redis) return;
  for (auto& account : *accounts) {
    auto rights = game_redis::GetInt64(e, *redis, "ListRegist", "get", white_list_key(account.UID));
    if (!rights) return;
    account.UserRights = *rights;
    // A link that does not read shows as none.
    account.RobUID = redis->GetInt64(link_key(account.UID)).value_or(0);
  }
  e.PageOK(platform::record::list_or_null(*accounts), *count, req.PageIndex, req.PageSize, "查询成功");
}

void SysUserData::SetUserRights(platform::http::Context& c) {
  game_redis::ChangeFlag(c, "SetUserRights", kWhiteListKeyPrefix);
}

void SysUserData::SetUserRob(platform::http::Context& c) {
  common::api::Api e(c);
  // [UID, linked UID]; numbers beyond these are ignored.
  auto body = BindIntArray<int64_t>(c);
  if (!body || body->size() < 2) return AbortBadRequest(c, kInvalidRequestData);
  const int64_t uid = (*body)[0], linked = (*body)[1];
  auto redis = game_redis::UserPoolOrAnswer(e);
  if (!redis) return;

  // Nothing is rolled back: the game servers read each key as it stands, so
  // a change whose second write failed stays half made, and a link that
  // replaces another leaves the old account's back key.
  std::lock_guard hold(link_changes());
  if (linked != 0) {
    if (auto set = redis->Set(link_key(uid), linked); !set)
      return game_redis::AnswerFailure(e, "SetUserRob", "Set", link_key(uid), set.error());
    if (auto set = redis->Set(back_key(linked), uid); !set)
      return game_redis::AnswerFailure(e, "SetUserRobback", "Set", back_key(linked), set.error());
    return e.OK(nullptr, "处理成功");
  }
  auto old = game_redis::GetInt64(e, *redis, "SetUserRob", "GetInt64", link_key(uid));
  if (!old) return;
  if (auto del = redis->Del(back_key(*old)); !del)
    return game_redis::AnswerFailure(e, "SetUserRobback", "Del", back_key(*old), del.error());
  if (auto del = redis->Del(link_key(uid)); !del)
    return game_redis::AnswerFailure(e, "SetUserRob", "Del", link_key(uid), del.error());
  e.OK(nullptr, "处理成功");
}

}  // namespace app::admin::apis
