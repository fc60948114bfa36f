/*
 * Reads and writes user rows, with their department, role and posts where a caller needs them.
 * Most methods taking a DataPermission build their query through visible() or scoped_users(), so a
 * row outside that scope behaves like one that does not exist. Changes that also take a Caller ask
 * it for permission before writing, judged on the stored row where there is one. Creates and
 * renames hold the turn of the user name from the duplicate check to the write. access_moved()
 * runs only after a successful update, status change or removal.
 */
#include "app/admin/service/sys_user.h"

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <variant>

#include "app/admin/service/caller.h"
#include "common/dto/search.h"
#include "common/service/unique_guard.h"
#include "platform/bcrypt/bcrypt.h"

namespace app::admin::service {

namespace sql = platform::sql;
using common::actions::Permission;

namespace {

constexpr std::string_view kTable = "sys_user";
constexpr std::string_view kUserDbError = "db error: %s";
constexpr std::string_view kUpdateLine = "Service UpdateSysUser error: %s";
constexpr std::string_view kResetLine = "At Service ResetSysUserPwd error: %s";
constexpr std::string_view kOldPasswordWrong = "the old password does not match the stored hash";

// Carries no data scope. The user name checks start from this query because a name held by a user
// outside the caller's scope must still count as taken.
sql::Query users(sql::Dialect d) { return models::SysUser{}.NewQuery(d); }

// The role of a user, for what the caller may do to it.
struct UserRole {
  int64_t RoleId = 0;
  static constexpr auto kFields = std::tuple{BRANDEL_FIELD(UserRole, RoleId)};
};

// The live users within the data scope.
sql::Query scoped_users(sql::Dialect d, const DataPermission& p) {
  sql::Query q = users(d);
  q.Apply(Permission(std::string(kTable), p));
  return q;
}

// The columns a password reset leaves as they are beside the key, the
// create time and the soft-delete mark.
bool kept_by_reset(std::string_view column) {
  static constexpr std::string_view kKept[] = {"username", "nick_name", "phone", "role_id", "avatar", "sex"};
  return std::ranges::find(kKept, column) != std::end(kKept);
}

// The end of a write that must change the row: a failure is logged, no
// row changed is `none` after a warning.
Result<> one_written(const common::service::Service& s, const sql::Result<int64_t>& written, std::string_view none) {
  // Two different failures: a database error goes through Fail and is logged with its message,
  // while zero changed rows returns `none` unchanged, so the caller sees a plain refusal.
  if (!written) return s.Fail(kUserDbError, written.error().message);
  if (*written > 0) return {};
  s.Log->Plain().Warn("db update error");
  return std::unexpected(std::string(none));
}

}  // namespace

// The read before a change and the change itself both use this filter, so a row that leaves the
// scope between the two is not written.
sql::Query SysUser::visible(const common::dto::IdOrIds& ids, const DataPermission& p) const {
  sql::Query q = scoped_users(Orm->dialect(), p);
  common::dto::WhereIds(q, ids);
  return q;
}

// An id outside the scope adds no role to the set and so causes no refusal here; the write that
// follows applies the same scope and passes over it. One role the caller may not act on refuses
// the whole list, before anything changes.
Result<> SysUser::may_act_on(const common::dto::IdOrIds& ids, const DataPermission& p, Caller& caller) {
  if (caller.Admin()) return {};
  const std::vector<int64_t> keys =
      std::holds_alternative<int64_t>(ids) ? std::vector{std::get<int64_t>(ids)} : std::get<std::vector<int64_t>>(ids);
  std::set<int64_t> role_ids;
  // Keys are read in batches so that no statement binds more than kKeysPerStatement of them. With
  // one key more than that limit, the loop runs twice and the second batch holds a single key. An
  // empty list runs no query and asks the caller about an empty set.
  for (size_t at = 0; at < keys.size(); at += sql::kKeysPerStatement) {
    const auto from = keys.begin() + static_cast<std::ptrdiff_t>(at);
    const std::vector<int64_t> batch(
        from, from + static_cast<std::ptrdiff_t>(std::min(sql::kKeysPerStatement, keys.size() - at)));
    sql::Query q = scoped_users(Orm->dialect(), p);
    std::vector<UserRole> rows;
    if (auto read = Orm->Find(q.WhereKey(batch), rows, *Log); !read) return Fail(kUserDbError, read.error().message);
    for (const auto& r : rows) role_ids.insert(r.RoleId);
  }
  return caller.MayActOnUsersOf(role_ids);
}

// `line` is the log format of the calling method, so one read serves several log texts. A missing
// row is a failure here too, and AfterFind runs only on a row that was read.
Result<> SysUser::read_visible(int64_t id, const DataPermission& p, models::SysUser& out, std::string_view line) {
  if (auto read = Orm->First(visible(id, p), out, *Log); !read) return Fail(line, read.error().message);
  out.AfterFind();
  return {};
}

// Takes the executor so that GetPage can read inside its transaction while GetProfile reads on the
// plain handle. Users in departments 4, 4 and 7 give the ids [4, 7] and one query, after which
// both users of 4 get a copy of the same row. A user whose department is not found keeps its Dept
// as it was.
Result<> SysUser::load_depts(sql::Executor& db, std::span<models::SysUser> list) {
  std::vector<int64_t> ids;
  for (const auto& u : list)
    if (std::ranges::find(ids, u.DeptId) == ids.end()) ids.push_back(u.DeptId);
  if (ids.empty()) return {};
  std::vector<models::SysDept> depts;
  sql::Query q = models::SysDept{}.NewQuery(db.dialect());
  if (auto read = db.Find(q.WhereKey(ids), depts, *Log); !read) return std::unexpected(read.error().message);
  for (auto& u : list) {
    auto it = std::ranges::find(depts, u.DeptId, &models::SysDept::DeptId);
    if (it != depts.end()) u.Dept = *it;
  }
  return {};
}

Result<common::service::Page<models::SysUser>> SysUser::GetPage(const common::dto::Search& search,
                                                                common::dto::Pagination& paging,
                                                                const std::vector<sql::Scope>& extra) {
  common::service::Page<models::SysUser> page;
  std::vector<models::SysUser>& list = page.list;
  sql::Query q = users(Orm->dialect());
  q.Apply(common::dto::MakeCondition(search))
      .Apply(common::dto::Paginate(paging.GetPageSize(), paging.GetPageIndex()))
      .Scopes(extra);
  // The steps inside return their errors unlogged; the single Fail after the transaction logs
  // whichever one ended it. `list` refers to page.list, so the rows land directly in the result.
  auto done = common::service::InTransaction(*Orm, *Log, [&](sql::Executor& tx) -> Result<> {
    if (auto read = tx.Find(q, list, *Log); !read) return std::unexpected(read.error().message);
    for (auto& u : list) u.AfterFind();
    if (auto loaded = load_depts(tx, list); !loaded) return loaded;
    auto counted = tx.Count(q, *Log);
    if (!counted) return std::unexpected(counted.error().message);
    page.count = *counted;
    return {};
  });
  if (!done) return Fail(kUserDbError, done.error());
  return page;
}

Result<models::SysUser> SysUser::Get(int64_t id, const std::vector<sql::Scope>& extra) {
  models::SysUser out;
  sql::Query q = users(Orm->dialect());
  q.Scopes(extra).WhereKey(id);
  auto done = Orm->Transaction([&](sql::Executor& tx) { return tx.First(q, out, *Log); }, *Log, true);
  if (!done)
    return Fail(kUserDbError, done.error().NotFound() ? std::string(common::service::kNotFound) : done.error().message);
  out.AfterFind();
  return out;
}

Result<> SysUser::Insert(const dto::SysUserInsertReq& req, Caller& caller) {
  if (auto given = caller.MayGiveRole(req.RoleId); !given) return given;
  // The first two arguments are the user's key and its stored department, as Update passes them; a
  // new user has neither, so both are 0.
  if (auto placed = caller.MayPlaceUser(0, 0, req.DeptId); !placed) return placed;
  // `held` must live until the method returns. Were the turn released after the count, two
  // requests for one name could both count 0 and both create the user.
  const auto held = TurnOf(kTable, req.Username, SharedLocker);
  sql::Query q = users(Orm->dialect());
  q.Where(q.Column(kTable, "username") + " = ?", {req.Username});
  auto taken = Orm->Count(q, *Log);
  if (!taken) return Fail(kUserDbError, taken.error().message);
  if (*taken > 0) return Fail(kUserDbError, std::string(kUserNameTaken));
  models::SysUser user;
  req.Generate(user);
  // Must follow Generate, which fills the user from the request, and precede Create, so that a
  // failure here leaves no row behind.
  if (auto hashed = user.BeforeCreate(); !hashed) return Fail(kUserDbError, hashed.error());
  if (auto made = Orm->Create(kTable, user, *Log); !made) return Fail(kUserDbError, made.error().message);
  return {};
}

Result<> SysUser::Update(const dto::SysUserUpdateReq& req, const DataPermission& p, Caller& caller) {
  models::SysUser user;
  if (auto r = read_visible(req.UserId, p, user, kUpdateLine); !r) return r;
  // Until Generate runs, `user` holds the stored row, and these checks depend on that. With stored
  // role 3, a request for role 5 asks whether the caller may act on users of 3 and then whether it
  // may give 5; a request for role 3 or 0 asks only the first.
  if (auto may = caller.MayActOnUsersOf({user.RoleId}); !may) return may;
  // A role 0 leaves the stored one, which was given before.
  if (req.RoleId != 0 && req.RoleId != user.RoleId) {
    if (auto given = caller.MayGiveRole(req.RoleId); !given) return given;
  }
  // A department 0 leaves the stored one, as a role 0 does.
  if (auto placed = caller.MayPlaceUser(user.UserId, user.DeptId, req.DeptId == 0 ? user.DeptId : req.DeptId); !placed)
    return placed;
  // A rename takes its turn with the creates of that name: two live users
  // of one name would leave the login to pick one of them.
  const bool renamed = req.Username != user.Username;
  const auto held = renamed ? TurnOf(kTable, req.Username, SharedLocker) : std::nullopt;
  if (renamed) {
    sql::Query q = users(Orm->dialect());
    // The user's own row is left out of the count, so only another user can make the name taken.
    q.Where(q.Column(kTable, "username") + " = ? AND " + q.Column(kTable, "user_id") + " <> ?",
            {req.Username, req.UserId});
    auto taken = Orm->Count(q, *Log);
    if (!taken) return Fail(kUserDbError, taken.error().message);
    if (*taken > 0) return Fail(kUserDbError, std::string(kUserNameTaken));
  }
  req.Generate(user);
  // Zero values are left out of the write: the stored hash and salt stay.
  user.Password.clear();
  user.Salt.clear();
  // The scope is applied again in the write itself; when no row changes, the result is
  // kUpdateUserInfoError and access_moved() is not called.
  auto written = one_written(*this, Orm->Updates(visible(user.UserId, p), user, *Log), kUpdateUserInfoError);
  if (written) access_moved();
  return written;
}

Result<> SysUser::update_one_column(int64_t id, std::string_view column, const std::string& value, int64_t update_by,
                                    const DataPermission& p) {
  models::SysUser user;
  if (auto r = read_visible(id, p, user, kUpdateLine); !r) return r;
  // Setting the key to its own value keeps the list from being empty: with an empty `value` and an
  // `update_by` of 0 it is the only column written. An empty `value` therefore leaves the stored
  // column alone and still succeeds.
  std::vector<std::pair<std::string, sql::Value>> sets{{"user_id", sql::Value{id}}};
  if (!value.empty()) sets.emplace_back(std::string(column), sql::Value{value});
  if (update_by != 0) sets.emplace_back("update_by", sql::Value{update_by});
  if (auto written = Orm->UpdateColumns(visible(id, p), sets, *Log); !written)
    return Fail(kUpdateLine, written.error().message);
  return {};
}

Result<> SysUser::UpdateStatus(const dto::UpdateSysUserStatusReq& req, const DataPermission& p, Caller& caller) {
  if (auto may = may_act_on(req.UserId, p, caller); !may) return may;
  auto written = update_one_column(req.UserId, "status", req.Status, req.UpdateBy, p);
  if (written) access_moved();
  return written;
}

Result<> SysUser::UpdateAvatar(const dto::UpdateSysUserAvatarReq& req, const DataPermission& p) {
  return update_one_column(req.UserId, "avatar", req.Avatar, req.UpdateBy, p);
}

Result<> SysUser::ResetPwd(const dto::ResetSysUserPwdReq& req, const DataPermission& p, Caller& caller) {
  models::SysUser user;
  if (auto r = read_visible(req.UserId, p, user, kResetLine); !r) return r;
  if (auto may = caller.MayActOnUsersOf({user.RoleId}); !may) return may;
  req.Generate(user);
  if (auto hashed = user.BeforeUpdate(); !hashed) return Fail(kResetLine, hashed.error());
  const sql::Shape& shape = sql::ShapeOf<models::SysUser>();
  std::vector<std::pair<std::string, sql::Value>> sets;
  // Lists columns explicitly, so a field that is empty after Generate is written as empty, unlike
  // in Update, where zero values are skipped. A new model column is therefore overwritten by a
  // reset unless kept_by_reset names it. The update time is taken from the clock, not from the row
  // read.
  sql::ForEachColumn(user, [&](const auto& f, const auto& value) {
    std::string col = platform::record::column_of(f);
    if (col == shape.key || col == shape.created_at || col == shape.deleted_at || kept_by_reset(col)) return;
    if (col == shape.updated_at)
      sets.emplace_back(std::move(col), sql::Value{platform::record::Time::now()});
    else
      sets.emplace_back(std::move(col), sql::ToValue(value));
  });
  if (auto written = Orm->UpdateColumns(visible(user.UserId, p), sets, *Log); !written)
    return Fail(kResetLine, written.error().message);
  return {};
}

Result<> SysUser::Remove(dto::SysUserById& req, const DataPermission& p, Caller& caller) {
  const common::dto::IdOrIds ids = req.GetId();
  if (auto may = may_act_on(ids, p, caller); !may) return may;
  auto removed = common::dto::DeleteIds(*Orm, scoped_users(Orm->dialect(), p), ids, *Log);
  if (!removed) return Fail("Error found in  RemoveSysUser : %s", removed.error().message);
  // Success needs just one deleted row: of three ids with one in scope, that one goes and the call
  // succeeds. With none deleted the result is kNoDelete.
  if (*removed == 0) return std::unexpected(std::string(common::service::kNoDelete));
  access_moved();
  return {};
}

Result<> SysUser::UpdatePwd(int64_t id, const std::string& old_password, const std::string& new_password,
                            const DataPermission& p) {
  // An empty new password counts as no change and succeeds before the old one is even compared.
  if (new_password.empty()) return {};
  models::SysUser user;
  if (auto read = Orm->First(visible(id, p), user, *Log); !read) {
    if (read.error().NotFound()) return std::unexpected(std::string(common::service::kNoUpdate));
    return Fail(kUserDbError, read.error().message);
  }
  const auto matched = platform::bcrypt::VerifyBounded(old_password, user.Password);
  // The check has two layers: an empty result means the comparison did not run and is reported as
  // busy, while a false one means it ran and the old password did not match. Testing only the
  // inner value would dereference an empty result.
  if (!matched) return Fail("CompareHashAndPassword error, %s", std::string(platform::bcrypt::kBusy));
  if (!*matched) return Fail("CompareHashAndPassword error, %s", std::string(kOldPasswordWrong));
  user.Password = new_password;
  if (auto hashed = user.BeforeUpdate(); !hashed) return Fail(kUserDbError, hashed.error());
  // Salt and password are written together, both as BeforeUpdate left them; other columns stay
  // untouched.
  const std::vector<std::pair<std::string, sql::Value>> sets{{"password", sql::Value{user.Password}},
                                                             {"salt", sql::Value{user.Salt}},
                                                             {"updated_at", sql::Value{platform::record::Time::now()}}};
  return one_written(*this, Orm->UpdateColumns(visible(id, p), sets, *Log), kSetPasswordError);
}

// Looks the user up by key alone, without a data scope. A missing user is an error, whereas a role
// or post that is not found just leaves its list shorter or empty. Errors are returned without
// passing through Fail.
Result<SysUser::Profile> SysUser::GetProfile(int64_t id) {
  Profile profile;
  models::SysUser& user = profile.user;
  if (auto read = Orm->First(users(Orm->dialect()).WhereKey(id), user, *Log); !read)
    return std::unexpected(read.error().message);
  user.AfterFind();
  if (auto loaded = load_depts(*Orm, std::span(&user, 1)); !loaded) return std::unexpected(loaded.error());
  sql::Query role = models::SysRole{}.NewQuery(Orm->dialect());
  if (auto read = Orm->Find(role.WhereKey(user.RoleId), profile.roles, *Log); !read)
    return std::unexpected(read.error().message);
  sql::Query post = models::SysPost{}.NewQuery(Orm->dialect());
  if (auto read = Orm->Find(post.WhereKey(user.PostIds), profile.posts, *Log); !read)
    return std::unexpected(read.error().message);
  return profile;
}

}  // namespace app::admin::service
