/*
 * Does the database and logging work behind a login. GetUser finds the active user, checks the
 * password and only then reads the role, so a wrong password costs no role query. UserIsActive
 * repeats the status test for a refresh, and LoginLogToDB queues the record of an attempt.
 */
#include "common/middleware/auth/login.h"

#include "common/global/settings.h"
#include "common/middleware/middleware.h"
#include "common/storage/storage.h"
#include "platform/bcrypt/bcrypt.h"
#include "platform/log/log.h"
#include "platform/useragent/useragent.h"

namespace common::middleware {

namespace sql = platform::sql;

namespace {

std::unexpected<LoginFailure> failed(std::string cause, bool busy = false) {
  return std::unexpected(LoginFailure{busy, std::move(cause)});
}

}  // namespace

std::expected<LoginResult, LoginFailure> GetUser(const Login& login, sql::Database& db) {
  const auto& log = db.OwnLog();
  LoginResult r;
  auto users = sql::From<SysUser>(db.dialect(), "sys_user");
  // The status is part of the query, so a disabled user fails just as an unknown name does.
  users.Where("username = ?  and status = '2'", {login.Username});
  if (auto read = db.First(users, r.user); !read) {
    log.Error("get user error, " + read.error().message);
    return failed(read.error().message);
  }
  r.user.DeptIds = {r.user.DeptId};
  r.user.PostIds = {r.user.PostId};
  r.user.RoleIds = {r.user.RoleId};

  const auto matched = platform::bcrypt::VerifyBounded(login.Password, r.user.Password);
  // Two layers: an empty result means the check never ran, a false one that the password is wrong.
  // The first must be tested before the value is read.
  if (!matched) return failed("every password check is busy", true);
  if (!*matched) {
    log.Error("user login error, the password does not match its hash");
    return failed("password mismatch");
  }

  auto roles = sql::From<SysRole>(db.dialect(), "sys_role");
  roles.Where("role_id = ? ", {r.user.RoleId});
  // A user whose role row cannot be read is refused despite the right password, since the token's
  // claims are filled from it.
  if (auto read = db.First(roles, r.role); !read) {
    log.Error("get role error, " + read.error().message);
    return failed(read.error().message);
  }
  return r;
}

bool UserIsActive(int64_t user_id, sql::Database& db, const platform::log::Logger& log) {
  SysUser user;
  auto q = sql::From<SysUser>(db.dialect(), "sys_user");
  q.Where("user_id = ? and status = '2'", {user_id});
  // A failed query also reads as not active, so a refresh is refused when the database cannot
  // answer.
  return db.First(q, user, log).has_value();
}

void LoginLogToDB(global::Runtime& runtime, const platform::http::Context& c, std::string_view status,
                  std::string_view msg, std::string_view username) {
  // Read at each call, so a reload that switches the login log on or off takes effect at the next
  // attempt.
  if (!runtime.SettingsInForce()->Logger.EnabledDB) return;
  const std::string_view agent = c.GetHeader("User-Agent");
  const auto ua = platform::useragent::Parse(agent);
  boost::json::object record{
      {"ipaddr", GetClientIP(c)},
      {"loginLocation", ""},
      {"loginTime", platform::record::Time::now().to_rfc3339()},
      {"status", status},
      {"remark", agent},
      {"browser", ua.browser.empty() ? std::string() : ua.browser + " " + ua.browser_version},
      {"os", ua.os},
      {"platform", ua.platform},
      {"username", username},
      {"msg", msg},
  };
  auto queue = common::storage::LogQueue(runtime, std::string(c.Host()));
  auto sent =
      queue->Append({.id = "", .stream = std::string(common::storage::kLoginLogQueue), .values = std::move(record)});
  // A failed append is only logged; the answer to the login does not change.
  if (!sent) c.Log().Error("Append message error, " + sent.error().text);
}

}  // namespace common::middleware
