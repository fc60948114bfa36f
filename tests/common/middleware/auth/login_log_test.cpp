// The login-log records that logins and logouts put on "login_log_queue",
// and the claim readers' warning lines.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/global/settings.h"
#include "common/middleware/auth/auth.h"
#include "common/middleware/auth/claims.h"
#include "common/middleware/handler/handler.h"
#include "common/middleware/middleware.h"
#include "common/storage/storage.h"
#include "platform/http/router.h"
#include "platform/json/time.h"
#include "platform/jwt/jwt.h"
#include "platform/sql/database.h"
#include "wait.h"

namespace {

namespace http = platform::http;
namespace mw = common::middleware;
using namespace std::chrono_literals;

// What the login-log consumer received.
struct Received {
  // Guards records, which the queue's consumer fills while the test thread reads and clears them.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<boost::json::object> records;

  // Returns a copy of what has arrived, also when the limit passes first. A caller therefore has
  // to check the size itself before it uses an index.
  std::vector<boost::json::object> wait_for(size_t n, std::chrono::milliseconds limit = 2s) {
    std::unique_lock lock(mu);
    cv.wait_for(lock, limit, [&] { return records.size() >= n; });
    return records;
  }
};
Received& received() {
  static Received r;
  return r;
}
Received& operations() {
  static Received r;
  return r;
}
// Copies the message's values before returning, and reports success to the queue for each message.
std::expected<void, std::string> keep(Received& into, const platform::queue::Message& m) {
  std::lock_guard lock(into.mu);
  into.records.push_back(m.values);
  into.cv.notify_all();
  return {};
}

// The registry the login, the logout and the operation log of this file
// send to.
common::global::Runtime& login_runtime() {
  // Allocated once and never deleted, so the registry outlives the static objects and queue work
  // still running at process exit.
  static common::global::Runtime& shared = *new common::global::Runtime;
  return shared;
}

// Puts a whole new snapshot in force, so fields not set here fall back to their defaults. The
// secret must equal the one the token test signs with.
void use_settings(bool enableddb, const std::string& mode) {
  auto s = std::make_shared<common::global::Settings>();
  s->Application.Mode = mode;
  s->Logger.EnabledDB = enableddb;
  s->Jwt.Secret = "login-log-test-key";
  login_runtime().SwapSettings(s);
}

class LoginLog : public ::testing::Test {
 protected:
  // Runs once for the suite: its tests share one queue and the two static stores, which is why
  // records have to be cleared between tests.
  static void SetUpTestSuite() {
    common::storage::StartLogQueue(login_runtime(),
                                   {.login_log = [](const auto& m) { return keep(received(), m); },
                                    .operate_log = [](const auto& m) { return keep(operations(), m); }});
  }
  void SetUp() override {
    // Drops login records of an earlier test. The operation records are not cleared here, so a
    // test that reads them does it itself.
    std::lock_guard lock(received().mu);
    received().records.clear();
    const char* source = std::getenv("BRANDEL_MYSQL_SOURCE");
    ASSERT_TRUE(source && *source) << "BRANDEL_MYSQL_SOURCE is not set: run eval \"$(scripts/services start)\" first";
    platform::sql::OpenOptions o;
    o.source = source;
    auto db = platform::sql::Database::Open(o);
    ASSERT_TRUE(db) << db.error().message;
    db_ = *db;
  }

  // Runs `h` on one request from host "console.test"; the answer's body.
  std::string call(const http::Handler& h, std::string body, const mw::Claims* claims = nullptr) {
    http::Request r;
    r.method = "POST";
    r.target = "/api/v1/login";
    r.body = std::move(body);
    r.remote_addr = "10.1.2.3";
    r.headers = {{"Host", "console.test"},
                 {"Content-Type", "application/json"},
                 {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0"}};
    http::Context c(std::move(r));
    // The database and the claims are put straight into the context, so a handler can run here
    // without the router or a token check before it.
    c.Set(std::string(mw::kDbKey), db_);
    if (claims) c.Set(std::string(mw::kJwtPayloadKey), *claims);
    h.fn(c);
    return c.GetResponse().body;
  }

  std::shared_ptr<platform::sql::Database> db_;
};

TEST_F(LoginLog, EachAttemptSendsOneRecordWithItsOutcome) {
  use_settings(true, "test");
  auto auth = mw::AuthInit(login_runtime());
  ASSERT_TRUE(auth) << auth.error().text;
  // The first body lacks code and uuid and fails as unparseable, yet its user name must still
  // reach the record. The second is complete but names a captcha that does not exist.
  struct Case {
    std::string body;
    const char *status, *msg, *username;
  } cases[] = {
      {R"({"username":"ann","password":"p"})", "1", "数据解析失败", "ann"},
      {R"({"username":"bob","password":"p","code":"1","uuid":"never-issued"})", "1", "验证码错误", "bob"},
  };
  for (const auto& c : cases) (void)call((*auth)->LoginHandler, c.body);
  // In mode "dev" the captcha passes; this database has no user table, so the
  // user look-up fails like a wrong password.
  use_settings(true, "dev");
  // The handler was built while the mode was "test". That this attempt gets past the captcha shows
  // that the mode is read at each call.
  EXPECT_EQ(call((*auth)->LoginHandler, R"({"username":"cid","password":"p","code":"1","uuid":"u"})"),
            R"({"code":400,"msg":"incorrect Username or Password"})");
  const mw::Claims caller{{"nice", "dora"}};
  EXPECT_EQ(
      call(http::Handler("LogOut", [](http::Context& c) { mw::handler::LogOut(login_runtime(), c); }), "", &caller),
      R"({"code":200,"msg":"退出成功"})");

  // Two attempts from the table, one in mode "dev" and one logout make four. They are compared by
  // index, so the queue must deliver them in the order sent.
  auto records = received().wait_for(4);
  ASSERT_EQ(records.size(), 4u);
  const char* expected[][3] = {
      {"1", "数据解析失败", "ann"}, {"1", "验证码错误", "bob"}, {"1", "登录失败", "cid"}, {"2", "退出成功", "dora"}};
  for (size_t i = 0; i < records.size(); ++i) {
    // On a JSON object [] adds a null for an absent key, so a lacking field fails its comparison
    // instead of throwing. The password check uses contains, which adds nothing.
    auto& r = records[i];
    EXPECT_EQ(r["status"], expected[i][0]) << i;
    EXPECT_EQ(r["msg"], expected[i][1]) << i;
    EXPECT_EQ(r["username"], expected[i][2]) << i;
    EXPECT_EQ(r["ipaddr"], "10.1.2.3");
    EXPECT_EQ(r["loginLocation"], "");
    EXPECT_EQ(r["browser"], "Firefox 121.0");
    EXPECT_EQ(r["os"], "Linux x86_64");
    EXPECT_EQ(r["platform"], "X11");
    EXPECT_EQ(r["__host"], "console.test");
    EXPECT_TRUE(r["loginTime"].is_string());
    EXPECT_FALSE(r.contains("password"));
  }
}

TEST_F(LoginLog, NothingIsSentWhileDatabaseLoggingIsOff) {
  use_settings(false, "dev");
  auto auth = mw::AuthInit(login_runtime());
  ASSERT_TRUE(auth);
  (void)call((*auth)->LoginHandler, R"({"username":"ann"})");
  const mw::Claims caller{{"nice", "dora"}};
  (void)call(http::Handler("LogOut", [](http::Context& c) { mw::handler::LogOut(login_runtime(), c); }), "", &caller);
  // Sending is asynchronous, so an empty list means something only after a wait; when the test
  // passes, the full 300 ms go by.
  EXPECT_TRUE(received().wait_for(1, 300ms).empty());
}

TEST_F(LoginLog, ARequestRefusedByTheTokenCheckIsQueuedAsAFailure) {
  use_settings(true, "dev");
  auto auth = mw::AuthInit(login_runtime());
  ASSERT_TRUE(auth);
  {
    std::lock_guard lock(operations().mu);
    operations().records.clear();
  }
  http::Engine router(http::Mode::kRelease);
  // The logger is registered on the router, outside the group's token check, so it also sees a
  // request that the check turns away before the handler.
  router.Use(mw::LoggerToFile(login_runtime()));
  router.Group("/api/v1", (*auth)->MiddlewareFunc).GET("/checked", [](http::Context& c) {
    c.String(200, "text/plain", "x");
  });
  http::Request r;
  r.method = "GET";
  r.target = "/api/v1/checked?token=not-a-token";
  r.headers = {{"Host", "console.test"}};
  http::Context c(std::move(r));
  router.ServeHTTP(c);
  // The refusal travels in the body while the HTTP status stays 200, so the record's own status
  // "2" is what marks the failure.
  EXPECT_EQ(c.StatusCode(), 200);
  auto records = operations().wait_for(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["status"], "2");
  EXPECT_EQ(records[0]["jsonResult"], "");
  EXPECT_EQ(records[0]["statusCode"], 200);
  EXPECT_EQ(records[0]["operName"], "");
  EXPECT_EQ(records[0]["createBy"], 0);
  // The token's value must be masked in the logged URL, while _fullPath carries no query at all.
  EXPECT_EQ(records[0]["operUrl"], "/api/v1/checked?token=******");
  EXPECT_EQ(records[0]["_fullPath"], "/api/v1/checked");
  EXPECT_EQ(records[0]["__host"], "console.test");
}

TEST(TokenCheck, ATokenSeenBeforeStillExpires) {
  use_settings(false, "dev");
  auto auth = mw::AuthInit(login_runtime());
  ASSERT_TRUE(auth);
  // In whole seconds, so with exp at now + 1 the token lives for one second at most.
  const auto now = platform::record::Time::now().unix_seconds();
  const std::string token = platform::jwt::SignHS256({{"identity", 1}, {"exp", now + 1}}, "login-log-test-key");
  auto check = [&] {
    http::Request r;
    r.method = "GET";
    r.target = "/x?token=" + token;
    http::Context c(std::move(r));
    (*auth)->MiddlewareFunc.fn(c);
    // The check writes an answer only when it refuses, so an unwritten response means the token
    // was accepted. Each call builds a new context, as Written() would otherwise stay true.
    return c.Written() ? c.GetResponse().body : std::string("passed");
  };
  EXPECT_EQ(check(), "passed");
  // The second pass presents a token already accepted once; remembering that result must not keep
  // it valid beyond exp.
  EXPECT_EQ(check(), "passed");
  EXPECT_TRUE(testsupport::WaitUntil([&] { return check() != "passed"; }, 5s, 50ms));
  EXPECT_EQ(check(), R"({"code":401,"msg":"Token is expired"})");
}

TEST(AuthInit, EmptySecretIsRefused) {
  // Default settings have an empty secret. They stay in force in the shared registry afterwards,
  // so a test that needs a secret calls use_settings first.
  auto s = std::make_shared<common::global::Settings>();
  login_runtime().SwapSettings(s);
  auto auth = mw::AuthInit(login_runtime());
  ASSERT_FALSE(auth);
  EXPECT_NE(auth.error().text.find("jwt.secret"), std::string::npos);
}

TEST(ClaimReaders, MissingClaimsWarnAndReadAsZero) {
  http::Request r;
  r.method = "GET";
  r.target = "/api/v1/x";
  http::Context c(std::move(r));
  // Capture starts before the readers run, because their warnings go to stdout, and ends before
  // claims are set.
  testing::internal::CaptureStdout();
  EXPECT_EQ(mw::GetUserId(c), 0);
  EXPECT_EQ(mw::GetUserName(c), "");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" [WARING] GET /api/v1/x GetUserId 缺少 identity\n"), std::string::npos) << out;
  EXPECT_NE(out.find("GetUserName 缺少 nice\n"), std::string::npos) << out;
  // Identity is given as a floating-point number and roleid as an integer; 12.0 must read as 12,
  // and as "12" in text form.
  c.Set(std::string(mw::kJwtPayloadKey), mw::Claims{{"identity", 12.0}, {"roleid", 3}, {"rolekey", "ops"}});
  EXPECT_EQ(mw::GetUserId(c), 12);
  EXPECT_EQ(mw::GetUserIdStr(c), "12");
  EXPECT_EQ(mw::GetRoleId(c), 3);
  EXPECT_EQ(mw::GetRoleKey(c), "ops");
}

}  // namespace
