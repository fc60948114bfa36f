/*
 * Issues, checks and renews the signed tokens of a route tree. A login binds the request, compares
 * the captcha answer unless the mode is "dev", has the user looked up and signs the claims. The
 * check finds the token, verifies it or takes its claims from a cache, tests its age and its
 * user's standing, and leaves the claims and the identity map in the context for the handlers
 * after it. A refresh also accepts an expired token, within a window counted from its issue. The
 * handlers of one middleware share one constant options object.
 */
#include "common/middleware/auth/auth.h"

#include <boost/json.hpp>
#include <mutex>
#include <unordered_map>

#include "common/global/settings.h"
#include "common/middleware/auth/login.h"
#include "common/middleware/auth/standing.h"
#include "common/middleware/middleware.h"
#include "common/storage/captcha_store.h"
#include "platform/http/bind.h"
#include "platform/http/response.h"
#include "platform/json/time.h"
#include "platform/jwt/jwt.h"
#include "platform/log/log.h"
#include "platform/result/result.h"

namespace common::middleware {

namespace http = platform::http;
namespace jwt = platform::jwt;
using http::Context;

namespace {

constexpr std::string_view kRealm = "test zone";
// A token whose access was taken away is refused as a forged one is: its
// holder learns nothing of why (the request log says).
constexpr std::string_view kNoLongerValid = "signature is invalid";
constexpr std::string_view kUncheckable = "the token's user could not be checked, try again later";

int64_t now_unix() { return platform::record::Time::now().unix_seconds(); }

// Every refusal: the realm header, HTTP 200 and {"code","msg"}; the chain stops.
void Unauthorized(Context& c, int code, std::string_view msg) {
  c.SetHeader("WWW-Authenticate", "JWT realm=" + std::string(kRealm));
  c.AbortWithStatusJson(200, boost::json::object{{"code", code}, {"msg", msg}});
}

// The token from "Authorization: Bearer <token>", else "?token=", else the
// cookie "jwt": the first place that yields one wins; when none does, the
// failure of the last place tried.
platform::Result<std::string> find_token(const Context& c) {
  const std::string_view header = c.GetHeader("Authorization");
  if (!header.empty()) {
    // The scheme must be exactly "Bearer" followed by a blank: "bearer x", or "Bearer " with
    // nothing after it, falls through to the query. Anything after the first blank, further blanks
    // included, is taken as the token.
    const size_t blank = header.find(' ');
    if (blank != std::string_view::npos && header.substr(0, blank) == "Bearer" && blank + 1 < header.size())
      return std::string(header.substr(blank + 1));
  }
  if (auto q = c.Query("token"); q && !q->empty()) return *q;
  if (auto cookie = c.Cookie("jwt"); cookie && !cookie->empty()) return *cookie;
  return std::unexpected("cookie token is empty");
}

// A claim the token lacks becomes JSON null, so the map has the same six keys for every token.
boost::json::object identity_of(const Claims& claims) {
  auto get = [&](std::string_view k) { return claims.contains(k) ? claims.at(k) : boost::json::value(); };
  return {{"IdentityKey", get("identity")}, {"UserId", get("identity")}, {"UserName", get("nice")},
          {"RoleKey", get("rolekey")},      {"RoleIds", get("roleid")},  {"DataScope", get("datascope")}};
}

// These key names are a contract: identity_of, holder_of and the readers in claims.cpp look the
// claims up by the same names, so a rename here must be made there too.
Claims PayloadFunc(const LoginResult& r) {
  return {{"identity", r.user.UserId}, {"roleid", r.role.RoleId},       {"rolekey", r.role.RoleKey},
          {"nice", r.user.Username},   {"datascope", r.role.DataScope}, {"rolename", r.role.RoleName}};
}

// Signs `claims` with a fresh "exp" and "orig_iat"; the answer's "expire"
// is the expiry in the server's zone.
std::pair<std::string, std::string> issue(Claims claims, const AuthOptions& o, global::Runtime& runtime) {
  const int64_t now = now_unix();
  const int64_t exp = now + o.LifetimeIn(runtime.SettingsInForce()->Application.Mode).count();
  // Assignment replaces values already present, which matters on a refresh, where `claims` come
  // from the old token: both its expiry and its refresh window start again. With a lifetime of
  // 3600 and `now` at 1000, "exp" becomes 4600.
  claims["exp"] = exp;
  claims["orig_iat"] = now;
  return {jwt::SignHS256(claims, o.key), platform::record::Time::from_unix(exp).to_rfc3339()};
}

// Null when the request carries no handle. The callers treat that differently: login answers 500,
// refresh refuses, and the check skips the question of standing.
std::shared_ptr<platform::sql::Database> request_db(const Context& c) {
  const auto* db = c.Get<std::shared_ptr<platform::sql::Database>>(kDbKey);
  return db ? *db : nullptr;
}

void login(global::Runtime& runtime, Context& c, const AuthOptions& o) {
  auto db = request_db(c);
  if (!db) {
    runtime.Log().Error("get db error, no database handle for host " + std::string(c.Host()));
    return http::response::Error(c, 500, "数据库连接获取失败");
  }
  Login req;
  // Both start as success, and each refusal below overwrites them before it returns. LogOnExit
  // refers to them and to `req`, so all three must be declared before it to be alive when its
  // destructor runs.
  std::string status = "2", msg = "登录成功";
  // Exactly one login-log record per attempt, whatever its outcome.
  struct LogOnExit {
    global::Runtime& runtime;
    const Context& c;
    const std::string &status, &msg;
    const Login& req;
    ~LogOnExit() { LoginLogToDB(runtime, c, status, msg, req.Username); }
  } log_on_exit{runtime, c, status, msg, req};

  if (auto bound = http::bind::Bind(c, req); !bound) {
    status = "1", msg = "数据解析失败";
    return Unauthorized(c, 400, "missing Username or Password or Code");
  }
  // Mode "dev" skips only the comparison: Code and UUID are required fields, so the binding above
  // still refuses a request without them.
  if (runtime.SettingsInForce()->Application.Mode != "dev") {
    // Taken and removed in one step: one answer serves one attempt.
    const std::string answer = common::storage::CaptchaStore(runtime).Get(req.UUID, true);
    // An empty answer is refused whatever Code holds.
    if (answer.empty() || answer != req.Code) {
      status = "1", msg = "验证码错误";
      return Unauthorized(c, 400, "验证码错误");
    }
  }
  auto user = GetUser(req, *db);
  if (!user) {
    status = "1", msg = "登录失败";
    // A busy refusal says nothing about the password, so it gets its own code and text and no
    // "login failed" warning; the login log still records it with status "1".
    if (user.error().busy) return Unauthorized(c, 500, "too many logins at once, try again later");
    c.Log().Warn(req.Username + " login failed!");
    return Unauthorized(c, 400, "incorrect Username or Password");
  }
  auto [token, expire] = issue(PayloadFunc(*user), o, runtime);
  c.Json(200, boost::json::object{
                  {"code", 200}, {"success", true}, {"token", token}, {"currentAuthority", token}, {"expire", expire}});
}

// Tokens that passed verification under this middleware's key, so that the
// signature of a token sent again is not computed again. A hit still checks
// "exp"; the cache is emptied when full.
class VerifiedTokens {
 public:
  // Returns a copy made under the lock, since Keep may clear the map from another thread as soon
  // as the lock is released. A token whose "exp" equals `now` has already expired. An entry
  // without "exp" is still a hit; check() refuses it afterwards.
  std::optional<Claims> Find(const std::string& token, int64_t now) const {
    std::lock_guard lock(mu_);
    auto it = tokens_.find(token);
    if (it == tokens_.end()) return std::nullopt;
    const auto exp = jwt::IntClaim(it->second, "exp");
    if (exp && *exp <= now) return std::nullopt;
    return it->second;
  }
  void Keep(const std::string& token, const Claims& claims) {
    std::lock_guard lock(mu_);
    // Dropping every entry costs only new signature checks. emplace leaves an existing entry
    // alone, as when two requests verify the same new token at once.
    if (tokens_.size() >= kMaxTokens) tokens_.clear();
    tokens_.emplace(token, claims);
  }

 private:
  static constexpr size_t kMaxTokens = 4096;
  mutable std::mutex mu_;
  std::unordered_map<std::string, Claims> tokens_;
};

// Claims that are absent or of the wrong type read as 0 or the empty text, so a holder is always
// formed and the standing check decides about it.
TokenHolder holder_of(const Claims& claims) {
  const auto* key = claims.if_contains("rolekey");
  return {jwt::IntClaim(claims, "identity").value_or(0), jwt::IntClaim(claims, "roleid").value_or(0),
          key && key->is_string() ? std::string(key->get_string()) : std::string()};
}

void check(Context& c, const AuthOptions& o, VerifiedTokens& verified, Standings& standings, global::Runtime& runtime) {
  auto token = find_token(c);
  if (!token) return Unauthorized(c, 401, token.error().text);
  const int64_t now = now_unix();
  // Only successes are kept; a token that fails is verified anew each time it is sent.
  auto claims = [&]() -> std::expected<Claims, jwt::VerifyError> {
    if (auto hit = verified.Find(*token, now)) return std::move(*hit);
    auto fresh = jwt::VerifyHS256(*token, o.key, now);
    if (fresh) verified.Keep(*token, *fresh);
    return fresh;
  }();
  if (!claims) return Unauthorized(c, 401, claims.error().text);
  if (!claims->contains("exp")) return Unauthorized(c, 400, "missing exp field");
  const auto issued = jwt::IntClaim(*claims, "orig_iat");
  // A second age limit beside "exp", measured with the lifetime of the mode now in force. A token
  // issued at 1000 in mode "dev" has a distant "exp", but once the mode changes and the lifetime
  // is 3600 it is refused from 4600 on. A token without "orig_iat" is bound by "exp" alone.
  if (issued && *issued + o.LifetimeIn(runtime.SettingsInForce()->Application.Mode).count() <= now)
    return Unauthorized(c, 401, "Token is expired");
  // A host without a console database has no users to ask; its routes
  // answer the missing handle themselves.
  if (auto db = request_db(c)) {
    // Asked on cache hits too: a signature verified earlier says nothing about whether the user
    // and role still stand.
    auto standing = standings.Of(db, holder_of(*claims), c.Log());
    // A failed look-up refuses the request instead of letting it pass unchecked, and its code 500
    // keeps it apart from a token that was judged and refused.
    if (!standing) {
      c.Log().Error("token check: " + standing.error().text);
      return Unauthorized(c, 500, kUncheckable);
    }
    if (!standing->stands) {
      c.Log().Warn("token refused: " + standing->why);
      return Unauthorized(c, 401, kNoLongerValid);
    }
  }
  // The identity map must be built first, because the next statement moves the claims away.
  c.Set(std::string(kIdentityKey), identity_of(*claims));
  c.Set(std::string(kJwtPayloadKey), std::move(*claims));
}

void refresh(Context& c, const AuthOptions& o, global::Runtime& runtime) {
  auto token = find_token(c);
  if (!token) return Unauthorized(c, 401, token.error().text);
  // Goes past the cache, which returns nothing for an expired token; the verifier's kExpired error
  // carries the claims needed here. Any other failure is refused.
  auto verified = jwt::VerifyHS256(*token, o.key, now_unix());
  Claims claims;
  if (verified)
    claims = std::move(*verified);
  else if (verified.error().kind == jwt::Failure::kExpired)
    claims = std::move(verified.error().claims);
  else
    return Unauthorized(c, 401, verified.error().text);

  const auto issued = jwt::IntClaim(claims, "orig_iat");
  if (!issued) return Unauthorized(c, 401, "missing orig_iat field");
  // The window runs from issue, not from expiry: with 3600 seconds, a token issued at 1000 can be
  // renewed up to and including 4600, whatever its "exp" says.
  if (*issued < now_unix() - o.refresh_window.count()) return Unauthorized(c, 401, "token is expired");
  // A disabled or removed operator does not get a new token.
  auto db = request_db(c);
  // Unlike the check, a refresh needs the database: without it nobody can say whether the user is
  // still active.
  if (!db) return Unauthorized(c, 401, "数据库连接获取失败");
  if (!UserIsActive(jwt::IntClaim(claims, "identity").value_or(0), *db, c.Log()))
    return Unauthorized(c, 401, "the user is disabled or no longer exists");
  // The role claims are carried over from the old token and not read again from "sys_role".
  auto [next, expire] = issue(std::move(claims), o, runtime);
  c.Json(200, boost::json::object{{"code", 200}, {"token", next}, {"expire", expire}});
}

}  // namespace

platform::Result<AuthOptions> AuthOptionsFromSettings(const global::Settings& settings) {
  const auto* s = &settings;
  if (s->Jwt.Secret.empty()) return std::unexpected("jwt.secret is empty: set a signing key in the settings");
  AuthOptions o;
  o.key = s->Jwt.Secret;
  // A negative timeout also falls back to 3600. The "dev" lifetime and the refresh window keep the
  // defaults of AuthOptions.
  o.lifetime = std::chrono::seconds(s->Jwt.Timeout > 0 ? s->Jwt.Timeout : 3600);
  return o;
}

std::shared_ptr<const JwtMiddleware> MakeJwtMiddleware(AuthOptions options, global::Runtime& runtime) {
  auto o = std::make_shared<const AuthOptions>(std::move(options));
  auto mw = std::make_shared<JwtMiddleware>();
  // One cache for each middleware, because its entries hold only for the key they were verified
  // with.
  auto verified = std::make_shared<VerifiedTokens>();
  auto standings = runtime.TokenStandings([&] { return std::make_shared<Standings>(runtime.Access()); });
  // The handlers share ownership of the options and caches but only refer to `runtime`, which must
  // outlive them.
  mw->MiddlewareFunc = http::Handler("JwtMiddleware.MiddlewareFunc", [o, verified, standings, &runtime](Context& c) {
    check(c, *o, *verified, *standings, runtime);
  });
  mw->LoginHandler = http::Handler("JwtMiddleware.LoginHandler", [o, &runtime](Context& c) { login(runtime, c, *o); });
  mw->RefreshHandler =
      http::Handler("JwtMiddleware.RefreshHandler", [o, &runtime](Context& c) { refresh(c, *o, runtime); });
  return mw;
}

platform::Result<std::shared_ptr<const JwtMiddleware>> AuthInit(global::Runtime& runtime) {
  // An error from the options passes through transform unchanged, and no middleware is built.
  return AuthOptionsFromSettings(*runtime.SettingsInForce()).transform([&](AuthOptions options) {
    return MakeJwtMiddleware(std::move(options), runtime);
  });
}

}  // namespace common::middleware
