// Login, token check, refresh and logout against the built server and a
// private MariaDB database holding the console's user and role tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "harness.h"
#include "platform/bcrypt/bcrypt.h"
#include "platform/jwt/jwt.h"
#include "platform/sql/database.h"

namespace {

using e2e::BrandelServer;
namespace sql = platform::sql;

constexpr const char* kSecret = "login-e2e-signing-key";
constexpr const char* kPassword = "Adm1n-pass";

class LoginE2E : public ::testing::Test {
 protected:
  // Per test, so a failure here fails the test instead of skipping it.
  void SetUp() override {
    console_ = std::make_unique<testsupport::ScratchDatabase>(sql::Dialect::kMysql, "brandel_login");
    const std::string control =
        "create_by BIGINT, update_by BIGINT, created_at DATETIME(3) NULL, updated_at DATETIME(3) NULL, "
        "deleted_at DATETIME(3) NULL";
    console_->Exec(
        "CREATE TABLE sys_user (user_id BIGINT AUTO_INCREMENT PRIMARY KEY, username VARCHAR(64), password "
        "VARCHAR(128), nick_name VARCHAR(128), phone VARCHAR(11), role_id BIGINT, salt VARCHAR(255), avatar "
        "VARCHAR(255), sex VARCHAR(255), email VARCHAR(128), dept_id BIGINT, post_id BIGINT, remark VARCHAR(255), "
        "status VARCHAR(4), " +
        control + ")");
    console_->Exec(
        "CREATE TABLE sys_role (role_id BIGINT AUTO_INCREMENT PRIMARY KEY, role_name VARCHAR(128), status "
        "VARCHAR(4), role_key VARCHAR(128), role_sort BIGINT, flag VARCHAR(128), remark VARCHAR(255), admin "
        "TINYINT(1), data_scope VARCHAR(128), " +
        control + ")");
    console_->Exec(
        "INSERT INTO sys_role (role_id, role_name, status, role_key, role_sort, admin, data_scope) VALUES "
        "(1, '系统管理员', '2', 'admin', 1, 1, '1')");
    const std::string hash = *platform::bcrypt::Hash(kPassword);
    auto user = [&](int id, const char* name, const char* status, int role, const char* deleted) {
      console_->Exec(
          "INSERT INTO sys_user (user_id, username, password, nick_name, role_id, dept_id, post_id, status, "
          "deleted_at) VALUES (" +
          std::to_string(id) + ", '" + name + "', '" + hash + "', '" + name + "', " + std::to_string(role) +
          ", 1, 1, '" + status + "', " + deleted + ")");
    };
    user(1, "admin", "2", 1, "NULL");
    user(2, "disabled", "1", 1, "NULL");
    user(3, "removed", "2", 1, "NOW()");
    user(4, "roleless", "2", 99, "NULL");
  }
  void TearDown() override { console_.reset(); }

  void StartServer(const std::string& mode, const std::string& jwt_timeout = "3600", const std::string& extra = {}) {
    BrandelServer::Options o;
    o.mode = mode;
    o.port = e2e::FreePort();
    o.settings = e2e::DefaultSettings(o.port, mode, extra);
    auto replace = [&](const std::string& from, const std::string& to) {
      const auto at = o.settings.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      o.settings.replace(at, from.size(), to);
    };
    replace(e2e::RequiredEnv("BRANDEL_MYSQL_SOURCE"), console_->source());
    replace("secret: e2e-secret", std::string("secret: ") + kSecret);
    replace("timeout: 3600", "timeout: " + jwt_timeout);
    server_ = std::make_unique<BrandelServer>(std::move(o));
    ASSERT_TRUE(server_->Start()) << server_->Err() << server_->Out();
  }

  std::optional<e2e::HttpResponse> post_login(const std::string& body) {
    return e2e::Call(server_->port(), "POST", "/api/v1/login", {{"Content-Type", "application/json"}}, body);
  }
  static std::string login_body(const std::string& user, const std::string& password, const std::string& uuid = "id-1",
                                const std::string& code = "1234") {
    return boost::json::serialize(
        boost::json::object{{"username", user}, {"password", password}, {"code", code}, {"uuid", uuid}});
  }
  static boost::json::object json(const e2e::HttpResponse& r) { return boost::json::parse(r.body).as_object(); }
  static boost::json::object claims_of(const std::string& token) {
    const auto a = token.find('.'), b = token.rfind('.');
    std::string part = token.substr(a + 1, b - a - 1);
    // base64url -> bytes
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (char ch : part) {
      int v = ch >= 'A' && ch <= 'Z'   ? ch - 'A'
              : ch >= 'a' && ch <= 'z' ? ch - 'a' + 26
              : ch >= '0' && ch <= '9' ? ch - '0' + 52
              : ch == '-'              ? 62
                                       : 63;
      acc = (acc << 6) | v, bits += 6;
      if (bits >= 8) out += static_cast<char>((acc >> (bits -= 8)) & 0xff);
    }
    return boost::json::parse(out).as_object();
  }
  std::optional<e2e::HttpResponse> logout_with(const e2e::HeaderList& headers, const std::string& query = {}) {
    return e2e::Call(server_->port(), "POST", "/api/v1/logout" + query, headers);
  }
  std::string token_for(boost::json::object claims, const char* key = kSecret) {
    return platform::jwt::SignHS256(claims, key);
  }

  std::unique_ptr<testsupport::ScratchDatabase> console_;
  std::unique_ptr<BrandelServer> server_;
};

void expect_refusal(const std::optional<e2e::HttpResponse>& r, int code, std::string_view msg) {
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, boost::json::serialize(boost::json::object{{"code", code}, {"msg", msg}}));
  EXPECT_EQ(r->Header("WWW-Authenticate"), "JWT realm=test zone");
}

TEST_F(LoginE2E, DevModeAdminLoginCarriesTheClaims) {
  StartServer("dev");
  auto r = post_login(login_body("admin", kPassword, "any", "x"));
  ASSERT_TRUE(r);
  auto body = json(*r);
  EXPECT_EQ(body["code"], 200);
  EXPECT_EQ(body["success"], true);
  EXPECT_EQ(body["token"], body["currentAuthority"]);
  EXPECT_TRUE(body["expire"].is_string());
  auto claims = claims_of(std::string(body["token"].as_string()));
  EXPECT_EQ(claims["nice"], "admin");
  EXPECT_EQ(claims["rolekey"], "admin");
  EXPECT_EQ(claims["identity"], 1);
  EXPECT_EQ(claims["roleid"], 1);
  EXPECT_EQ(claims["datascope"], "1");
  EXPECT_EQ(claims["exp"].as_int64() - claims["orig_iat"].as_int64(), 876010LL * 3600);
  for (const char* secret : {kPassword, kSecret}) {
    EXPECT_EQ(server_->Out().find(secret), std::string::npos);
    EXPECT_EQ(server_->Err().find(secret), std::string::npos);
  }
}

TEST_F(LoginE2E, RefusedLoginsAnswerTheFixedTexts) {
  StartServer("dev");
  for (const char* user : {"disabled", "removed", "roleless", "nobody"}) {
    SCOPED_TRACE(user);
    expect_refusal(post_login(login_body(user, kPassword)), 400, "incorrect Username or Password");
  }
  expect_refusal(post_login(login_body("admin", "wrong")), 400, "incorrect Username or Password");
  expect_refusal(post_login(R"({"username":"admin","password":"x","uuid":"u"})"), 400,
                 "missing Username or Password or Code");
  expect_refusal(post_login(login_body("admin", kPassword, "", "1")), 400, "missing Username or Password or Code");
}

TEST_F(LoginE2E, LifetimeFollowsTheTimeoutOutsideDevMode) {
  const std::string redis = e2e::RequiredEnv("BRANDEL_REDIS_ADDR");
  const std::string port = redis.substr(redis.find(':') + 1);
  for (auto [timeout, lifetime] : {std::pair{"7200", 7200}, std::pair{"0", 3600}}) {
    SCOPED_TRACE(timeout);
    StartServer("test", timeout, "  cache: {redis: {addr: '" + redis + "'}}\n");
    const std::string id = "login-e2e-" + std::to_string(::getpid()) + "-" + timeout;
    ASSERT_EQ(std::system(("redis-cli -p " + port + " SET " + id + " 4821 EX 600 >/dev/null").c_str()), 0);
    auto r = post_login(login_body("admin", kPassword, id, "4821"));
    ASSERT_TRUE(r);
    auto body = json(*r);
    ASSERT_EQ(body["code"], 200) << r->body;
    auto claims = claims_of(std::string(body["token"].as_string()));
    EXPECT_EQ(claims["exp"].as_int64() - claims["orig_iat"].as_int64(), lifetime);
    // The answer served its one attempt.
    expect_refusal(post_login(login_body("admin", kPassword, id, "4821")), 400, "验证码错误");
  }
}

TEST_F(LoginE2E, CaptchaServesOneAttemptEvenAfterAWrongPassword) {
  const std::string redis = e2e::RequiredEnv("BRANDEL_REDIS_ADDR");
  const std::string port = redis.substr(redis.find(':') + 1);
  StartServer("test", "3600", "  cache: {redis: {addr: '" + redis + "'}}\n");
  const std::string id = "login-e2e-once-" + std::to_string(::getpid());
  ASSERT_EQ(std::system(("redis-cli -p " + port + " SET " + id + " 1111 EX 600 >/dev/null").c_str()), 0);
  expect_refusal(post_login(login_body("admin", "wrong", id, "1111")), 400, "incorrect Username or Password");
  expect_refusal(post_login(login_body("admin", kPassword, id, "1111")), 400, "验证码错误");
  expect_refusal(post_login(login_body("admin", kPassword, "never-issued", "1111")), 400, "验证码错误");
}

TEST_F(LoginE2E, AnswerOfTheCaptchaRoutePassesOneLogin) {
  const std::string redis = e2e::RequiredEnv("BRANDEL_REDIS_ADDR");
  StartServer("prod", "3600", "  cache: {redis: {addr: '" + redis + "'}}\n");
  auto captcha = e2e::Call(server_->port(), "GET", "/api/v1/captcha");
  ASSERT_TRUE(captcha);
  const std::string id(json(*captcha)["id"].as_string());
  const std::string read = "redis-cli -p " + redis.substr(redis.find(':') + 1) + " GET " + id;
  FILE* p = ::popen(read.c_str(), "r");
  ASSERT_TRUE(p);
  char buf[64] = {};
  const std::string answer(buf, std::fread(buf, 1, sizeof buf - 1, p));
  ::pclose(p);
  const std::string code = answer.substr(0, answer.find('\n'));
  ASSERT_EQ(code.size(), 4u) << answer;
  auto first = post_login(login_body("admin", kPassword, id, code));
  ASSERT_TRUE(first);
  EXPECT_EQ(json(*first)["code"], 200) << first->body;
  expect_refusal(post_login(login_body("admin", kPassword, id, code)), 400, "验证码错误");
}

TEST_F(LoginE2E, TokenPassesFromEachPlaceAndRefusalsNameTheirCause) {
  StartServer("dev");
  const std::time_t now = std::time(nullptr);
  const boost::json::object claims{{"identity", 1},    {"roleid", 1},     {"rolekey", "admin"}, {"nice", "admin"},
                                   {"datascope", "1"}, {"rolename", "r"}, {"exp", now + 600},   {"orig_iat", now}};
  const std::string token = token_for(claims);
  const std::string ok = R"({"code":200,"msg":"退出成功"})";
  for (const auto& [headers, query] :
       {std::pair{e2e::HeaderList{{"Authorization", "Bearer " + token}}, std::string()},
        std::pair{e2e::HeaderList{}, "?token=" + token},
        std::pair{e2e::HeaderList{{"Cookie", "a=b; jwt=" + token}}, std::string()},
        // The head word is case-sensitive: the check falls back to the query.
        std::pair{e2e::HeaderList{{"Authorization", "bearer " + token}}, "?token=" + token}}) {
    auto r = logout_with(headers, query);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, ok) << query;
  }
  expect_refusal(logout_with({}), 401, "cookie token is empty");
  expect_refusal(logout_with({{"Authorization", "bearer " + token}}), 401, "cookie token is empty");
  auto expired = claims;
  expired["exp"] = now - 1;
  expect_refusal(logout_with({{"Authorization", "Bearer " + token_for(expired)}}), 401, "Token is expired");
  expect_refusal(logout_with({{"Authorization", "Bearer " + token_for(claims, "another-key")}}), 401,
                 "signature is invalid");
  auto no_exp = claims;
  no_exp.erase("exp");
  expect_refusal(logout_with({{"Authorization", "Bearer " + token_for(no_exp)}}), 400, "missing exp field");
  // The header names "none": refused whatever the signature.
  const std::string payload = token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1);
  expect_refusal(logout_with({{"Authorization", "Bearer eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0." + payload + "."}}), 401,
                 "invalid signing algorithm");
}

TEST_F(LoginE2E, RefreshWindowCountsFromTheIssueTime) {
  StartServer("dev");
  const std::time_t now = std::time(nullptr);
  auto token_issued = [&](int minutes_ago, int64_t exp, int64_t user = 1) {
    return token_for({{"identity", user}, {"nice", "admin"}, {"exp", exp}, {"orig_iat", now - minutes_ago * 60}});
  };
  auto refresh = [&](const std::string& token) {
    return e2e::Call(server_->port(), "GET", "/api/v1/refresh_token", {{"Authorization", "Bearer " + token}});
  };
  // Expired 58 minutes ago, issued 59 minutes ago: renewed.
  auto r = refresh(token_issued(59, now - 58 * 60));
  ASSERT_TRUE(r);
  auto body = json(*r);
  ASSERT_EQ(body["code"], 200) << r->body;
  auto renewed = claims_of(std::string(body["token"].as_string()));
  EXPECT_EQ(renewed["nice"], "admin");
  EXPECT_GE(renewed["orig_iat"].as_int64(), now);
  // 61 minutes: refused, also while the token is still valid.
  expect_refusal(refresh(token_issued(61, now - 60)), 401, "token is expired");
  expect_refusal(refresh(token_issued(61, now + 3600)), 401, "token is expired");
  // A disabled, removed or unknown user is not renewed.
  for (int user : {2, 3, 77}) {
    ASSERT_TRUE(refresh(token_issued(1, now + 600, user)));
    EXPECT_EQ(json(*refresh(token_issued(1, now + 600, user)))["code"], 401) << user;
  }
}

}  // namespace
