// Access that ends when it is taken away, on MariaDB and PostgreSQL: a
// token of a user that is disabled or deleted, or whose role is disabled,
// deleted or no longer the user's, is refused within seconds, by the server
// that made the change and by a second one on the same console database
// and cache Redis, exactly as a token with a broken signature is; and a
// token of mode "dev" ends when the mode leaves "dev".
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "console.h"
#include "platform/jwt/jwt.h"
#include "wait.h"

namespace {

using e2e::Msg;
using namespace std::chrono_literals;

// Menu 801 leads to GET /api/v1/post, the route each token is tried on.
class AccessArea : public e2e::AreaTest {
 protected:
  void SetUp() override {
    const std::string cache = "  cache: {redis: {addr: '" + e2e::RequiredEnv("BRANDEL_REDIS_ADDR") + "'}}\n";
    Start({.extra_settings = cache});
    db().Exec(
        "INSERT INTO sys_api (id, handle, title, path, action, type, created_at, updated_at) VALUES (901, "
        "'SysPost.GetPage', 'posts', '/api/v1/post', 'GET', '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
    db().Exec(
        "INSERT INTO sys_menu (menu_id, menu_name, title, paths, menu_type, permission, parent_id, no_cache, sort, "
        "visible, is_frame, create_by, update_by, created_at, updated_at) VALUES (801, 'm801', 'm801', '/0/801', 'C', "
        "'perm:801', 0, FALSE, 0, '0', '0', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
    db().Exec("INSERT INTO sys_menu_api_rule (sys_menu_menu_id, sys_api_id) VALUES (801, 901)");
    e2e::BrandelServer::Options o;
    o.port = e2e::FreePort();
    o.settings = e2e::DefaultSettingsOn(db(), o.port, "dev", cache);
    second_ = std::make_unique<e2e::BrandelServer>(std::move(o));
    ASSERT_TRUE(second_->Start()) << second_->Out() << second_->Err();
  }

  // A role of key `key` with menu 801, and its id.
  int64_t role(const std::string& key) {
    auto made = call("POST", "/api/v1/role", R"({"roleName":"R","roleKey":")" + key + R"(","menuIds":[801]})");
    EXPECT_EQ(Msg(made), "创建成功") << made;
    return count("SELECT role_id FROM sys_role WHERE deleted_at IS NULL AND role_key = '" + key + "'");
  }
  // A user of role `role_id`, logged in: its id and token.
  std::pair<int64_t, std::string> user(const std::string& name, int64_t role_id) {
    auto made = call("POST", "/api/v1/sys-user",
                     R"({"username":")" + name + R"(","password":"Pw-1234","nickName":"N","phone":"1","email":"x",)" +
                         R"("deptId":1,"status":"2","roleId":)" + std::to_string(role_id) + "}");
    EXPECT_EQ(Msg(made), "创建成功") << made;
    auto login = console_->CallAs("", "POST", "/api/v1/login",
                                  R"({"username":")" + name + R"(","password":"Pw-1234","code":"0","uuid":"u"})");
    EXPECT_TRUE(login.is_object() && login.as_object().contains("token")) << login;
    return {count("SELECT user_id FROM sys_user WHERE deleted_at IS NULL AND username = '" + name + "'"),
            login.is_object() && login.as_object().contains("token") ? std::string(login.at("token").as_string())
                                                                     : std::string()};
  }
  // The answer to GET /api/v1/post with `token`, on `port`: the status,
  // the realm header and the body.
  static std::string answer(uint16_t port, const std::string& token) {
    auto r = e2e::Call(port, "GET", "/api/v1/post?pageSize=1", {{"Authorization", "Bearer " + token}});
    if (!r) return "no answer";
    return std::to_string(r->status) + " " + r->Header("WWW-Authenticate") + " " + r->body;
  }
  static int64_t code(uint16_t port, const std::string& token) {
    auto r = e2e::Call(port, "GET", "/api/v1/post?pageSize=1", {{"Authorization", "Bearer " + token}});
    boost::system::error_code ec;
    auto v = r ? boost::json::parse(r->body, ec) : boost::json::value();
    const auto* c = r && !ec && v.is_object() ? v.as_object().if_contains("code") : nullptr;
    return c && c->is_int64() ? c->as_int64() : 0;
  }
  // The answer to a token whose signature was broken.
  std::string forged_answer(uint16_t port, const std::string& token) {
    std::string forged = token;
    // Within the signature, clear of its last character's unused bits.
    char& c = forged[forged.size() - 10];
    c = c == 'A' ? 'B' : 'A';
    return answer(port, forged);
  }

  std::unique_ptr<e2e::BrandelServer> second_;
};

TEST_P(AccessArea, ATokenWhoseAccessWasTakenAwayIsRefusedOnEveryInstanceWithinSeconds) {
  struct Request {
    std::string method, target, body;
  };
  struct Case {
    std::string what;
    // The admin's change for the user `u` (named `name`) of the role `r`.
    std::function<Request(const std::string& u, const std::string& name, const std::string& r)> change;
  };
  const std::string other_role = std::to_string(role("other"));
  const Case cases[] = {
      {"a disabled user",
       [](auto& u, auto&, auto&) {
         return Request{"PUT", "/api/v1/user/status", R"({"userId":)" + u + R"(,"status":"1"})"};
       }},
      {"a deleted user",
       [](auto& u, auto&, auto&) {
         return Request{"DELETE", "/api/v1/sys-user", R"({"ids":[)" + u + "]}"};
       }},
      {"a disabled role",
       [](auto&, auto&, auto& r) {
         return Request{"PUT", "/api/v1/role-status", R"({"roleId":)" + r + R"(,"status":"1"})"};
       }},
      {"a deleted role",
       [](auto&, auto&, auto& r) {
         return Request{"DELETE", "/api/v1/role", R"({"ids":[)" + r + "]}"};
       }},
      // The new role holds the same rule: only the token's role is not the user's.
      {"a changed role",
       [&](auto& u, auto& name, auto&) {
         return Request{"PUT", "/api/v1/sys-user",
                        R"({"userId":)" + u + R"(,"username":")" + name +
                            R"(","nickName":"N","phone":"1","email":"x","deptId":1,"roleId":)" + other_role + "}"};
       }},
  };
  int n = 0;
  for (const auto& k : cases) {
    const std::string name = "u" + std::to_string(++n);
    const int64_t r = role("r" + std::to_string(n));
    const auto [u, token] = user(name, r);
    ASSERT_EQ(code(console_->server().port(), token), 200) << k.what;
    ASSERT_EQ(code(second_->port(), token), 200) << k.what;

    const Request change = k.change(std::to_string(u), name, std::to_string(r));
    auto done = call(change.method, change.target, change.body);
    ASSERT_EQ(done.at("code"), 200) << k.what << done;

    for (uint16_t port : {console_->server().port(), second_->port()}) {
      const std::string forged = forged_answer(port, token);
      EXPECT_TRUE(testsupport::WaitUntil([&] { return answer(port, token) == forged; }, 5s, 50ms))
          << k.what << " on port " << port << ": " << answer(port, token) << " instead of " << forged;
    }
  }
  // Every other token still stands: the admin's, and a user's untouched.
  const auto kept = user("kept", std::stoll(other_role));
  for (uint16_t port : {console_->server().port(), second_->port()}) {
    EXPECT_EQ(code(port, console_->admin_token()), 200);
    EXPECT_EQ(code(port, kept.second), 200);
  }
}

TEST_P(AccessArea, ARefusedTokenStandsAgainOnlyWhenItsUserAndRoleDo) {
  const int64_t r = role("back");
  const auto [u, token] = user("back", r);
  ASSERT_EQ(Msg(call("PUT", "/api/v1/user/status", R"({"userId":)" + std::to_string(u) + R"(,"status":"1"})")),
            "更新成功");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return code(second_->port(), token) == 401; }, 5s, 50ms));
  ASSERT_EQ(Msg(call("PUT", "/api/v1/user/status", R"({"userId":)" + std::to_string(u) + R"(,"status":"2"})")),
            "更新成功");
  EXPECT_TRUE(testsupport::WaitUntil([&] { return code(second_->port(), token) == 200; }, 5s, 50ms));
  EXPECT_EQ(code(console_->server().port(), token), 200);
}

INSTANTIATE_TEST_SUITE_P(Servers, AccessArea, ::testing::Values("mysql", "postgres"));

// A token made in mode "dev" with the lifetime of that mode: once the mode
// is "prod", a token older than `jwt.timeout` (3600 s) has expired.
TEST(AccessModes, ADevTokenOlderThanTheTimeoutEndsWhenTheModeLeavesDev) {
  e2e::Console console("mysql");
  ASSERT_TRUE(console.ok());
  const auto now = static_cast<int64_t>(std::time(nullptr));
  const std::string old = platform::jwt::SignHS256({{"identity", 1},
                                                    {"roleid", 1},
                                                    {"rolekey", "admin"},
                                                    {"nice", "admin"},
                                                    {"datascope", "1"},
                                                    {"rolename", "admin"},
                                                    {"exp", now + 86400 * 365},
                                                    {"orig_iat", now - 7200}},
                                                   e2e::kTestSecret);
  EXPECT_EQ(console.CallAs(old, "GET", "/api/v1/post").at("code"), 200);

  const auto path = std::filesystem::path(console.server().dir()) / "config/settings.yml";
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  std::string s = text.str();
  const auto at = s.find("mode: dev\n");
  ASSERT_NE(at, std::string::npos) << s;
  s.replace(at, 10, "mode: prod\n");
  std::ofstream(path, std::ios::trunc) << s;
  // The welcome page goes with mode "prod".
  ASSERT_TRUE(testsupport::WaitUntil([&] { return console.Exchange("GET", "/").status == 404; }, 10s, 50ms));

  EXPECT_EQ(console.CallAs(old, "GET", "/api/v1/post"), boost::json::parse(R"({"code":401,"msg":"Token is expired"})"));
  EXPECT_EQ(console.Call("GET", "/api/v1/post").at("code"), 200);
}

}  // namespace
