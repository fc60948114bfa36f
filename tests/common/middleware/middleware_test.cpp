// The steps of the global chain, one behaviour at a time, and the client
// address rule.
#include "common/middleware/middleware.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <stdexcept>
#include <utility>

#include "common/global/runtime.h"
#include "common/global/settings.h"
#include "platform/http/response.h"

namespace {

using common::middleware::Context;
using platform::http::Engine;
using platform::http::Handler;
using platform::http::Request;
namespace mw = common::middleware;

// The registry the chain of this file is built with.
common::global::Runtime& runtime() {
  // Created at the first call and never deleted, so no use at process exit can meet a destroyed
  // registry. The tests share it, and what one test sets stays for the next.
  static common::global::Runtime& shared = *new common::global::Runtime;
  return shared;
}

// Swaps in a whole new settings object, so a call that names only the mode also clears the domain.
// The swap outlasts the test that made it; the chain's fixture sets "dev" again before each of its
// tests.
void UseSettings(std::string mode, std::string domain = {}) {
  auto s = std::make_shared<common::global::Settings>();
  s->Application.Mode = std::move(mode);
  s->Ssl.Domain = std::move(domain);
  runtime().SwapSettings(s);
}

// The peer is the loopback address unless a test changes it afterwards; the expected error line
// and the address rule depend on it.
Request Req(std::string method, std::string target, platform::http::Headers headers = {}) {
  return Request{.method = std::move(method),
                 .target = std::move(target),
                 .headers = std::move(headers),
                 .remote_addr = "127.0.0.1"};
}

// The chain as the server command builds it (without the TLS step), and
// one route that answers in the envelope.
class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseSettings("dev");
    // A new limiter for each test, so the quota of 200 is not shared between tests and the short
    // ones never reach it.
    limiter_ = std::make_shared<platform::flow::SlidingWindowLimiter>(200);
    // The order shows in the answers: flow control stands first, so a request it refuses has no id
    // yet, and the id exists before the request logger is set.
    engine_.Use(mw::Sentinel(limiter_), mw::RequestId(), mw::SetRequestLogger());
    mw::InitMiddleware(engine_, runtime());
    engine_.GET("/api/v1/ok", Handler{"Ok", [](Context& c) { platform::http::response::OK(c, "fine", "查询成功"); }});
    // The query picks the form of the failure, because the recovery step treats a text, a C string
    // and a standard exception each in its own way. Without a known "what" the handler returns and
    // writes nothing.
    engine_.GET("/api/v1/fail", Handler{"Fail", [](Context& c) {
                                          const std::string what = c.Query("what").value_or("");
                                          if (what == "custom") mw::RaiseCustomError(404, "not found");
                                          if (what == "nan") throw std::string("CustomError#x#y");
                                          if (what == "four") throw std::string("CustomError#1#2#3");
                                          if (what == "text") throw "plain words";
                                          if (what == "range") throw std::out_of_range("index 3 out of range");
                                          if (what == "int") throw 42;
                                          if (what == "refused") {
                                            // The status must be set before the raise, which does
                                            // not return to this handler.
                                            c.AbortWithStatus(400);
                                            mw::RaiseCustomError(500, "bad body");
                                          }
                                        }});
  }

  // The context stays owned by the fixture, so a test can inspect it after the request. It is
  // stored before it is served, and thus remains in the list even when a failure travels out of
  // ServeHTTP.
  Context& Serve(Request r) {
    contexts_.push_back(std::make_unique<Context>(std::move(r)));
    engine_.ServeHTTP(*contexts_.back());
    return *contexts_.back();
  }

  Engine engine_{platform::http::Mode::kRelease};
  std::shared_ptr<platform::flow::SlidingWindowLimiter> limiter_;
  // Held by pointer so that references returned by Serve stay valid when the vector grows and
  // moves its elements.
  std::vector<std::unique_ptr<Context>> contexts_;
};

TEST_F(ChainTest, OptionsIsAnsweredEmptyWithCorsCacheHeadersAndAFreshId) {
  // No route has this path: the answer comes from the chain, before any route would matter.
  Context& c = Serve(Req("OPTIONS", "/anything"));
  EXPECT_EQ(c.StatusCode(), 200);
  EXPECT_EQ(c.GetResponse().body, "");
  EXPECT_EQ(c.ResponseHeader("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(c.ResponseHeader("Access-Control-Allow-Methods"), "GET,POST,PUT,PATCH,DELETE,OPTIONS");
  EXPECT_EQ(c.ResponseHeader("Access-Control-Allow-Headers"), "authorization, origin, content-type, accept");
  EXPECT_EQ(c.ResponseHeader("Allow"), "HEAD,GET,POST,PUT,PATCH,DELETE,OPTIONS");
  EXPECT_EQ(c.ResponseHeader("Content-Type"), "application/json");
  EXPECT_EQ(c.ResponseHeader("Cache-Control"), "no-cache, no-store, max-age=0, must-revalidate, value");
  EXPECT_EQ(c.ResponseHeader("Expires"), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(c.ResponseHeader("X-Request-Id").size(), 36u);
  EXPECT_FALSE(c.Has("X-Request-Id")) << "OPTIONS gets no request id in the store";
  EXPECT_EQ(c.ResponseHeader("X-Content-Type-Options"), "") << "the chain ends before the security headers";
}

TEST_F(ChainTest, RequestIdComesFromTheHeaderWhenUsable) {
  struct Case {
    std::string sent;
    bool kept;
  };
  // The length limit is inclusive: 64 characters are kept, 65 are replaced. A blank or a character
  // outside ASCII also costs the sent id its place, and the last case sends no header at all.
  const std::vector<Case> cases = {
      {"abc", true},        {std::string(64, 'a'), true}, {std::string(65, 'a'), false},
      {"has blank", false}, {"ünicode", false},           {"", false},
  };
  for (const Case& t : cases) {
    platform::http::Headers h;
    // Sent in lower case and read back below as "X-Request-Id", so the lookup has to ignore case.
    if (!t.sent.empty()) h.emplace_back("x-request-id", t.sent);
    Context& c = Serve(Req("GET", "/api/v1/ok", h));
    auto body = boost::json::parse(c.GetResponse().body).as_object();
    std::string id(body.at("requestId").as_string());
    if (t.kept) {
      EXPECT_EQ(id, t.sent);
    } else {
      EXPECT_EQ(id.size(), 36u) << t.sent;
      EXPECT_NE(id, t.sent);
    }
    EXPECT_EQ(c.GetString("X-Request-Id"), id);
    EXPECT_EQ(c.GetHeader("X-Request-Id"), id) << "written back into the request";
    EXPECT_EQ(c.ResponseHeader("X-Request-Id"), "") << "no answer header outside OPTIONS";
    EXPECT_NE(c.Get<platform::log::Logger>(Context::kLoggerKey), nullptr);
  }
}

TEST_F(ChainTest, AnswersCarryCacheAndSecurityHeaders) {
  Context& c = Serve(Req("GET", "/api/v1/ok"));
  EXPECT_EQ(c.ResponseHeader("Cache-Control"), "no-cache, no-store, max-age=0, must-revalidate, value");
  EXPECT_TRUE(c.ResponseHeader("Last-Modified").ends_with(" GMT"));
  EXPECT_EQ(c.ResponseHeader("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(c.ResponseHeader("X-XSS-Protection"), "1; mode=block");
  // A plain request must not get this header; the same route gets it below once the request is
  // marked as TLS.
  EXPECT_EQ(c.ResponseHeader("Strict-Transport-Security"), "");
  Request tls = Req("GET", "/api/v1/ok");
  tls.tls = true;
  EXPECT_EQ(Serve(std::move(tls)).ResponseHeader("Strict-Transport-Security"), "max-age=31536000");
}

TEST_F(ChainTest, FailuresRaisedByHandlersBecomeAnswers) {
  // error_line says whether the recovery step prints a line of its own, which among these forms
  // only the custom error does.
  struct Case {
    std::string what;
    std::string body;
    bool error_line;
  };
  // A text of the custom form needs three parts with a number in the middle. "CustomError#x#y" has
  // the parts but no number and leaves the body empty; "CustomError#1#2#3" has one part too many
  // and is answered as plain text with code 500.
  const std::vector<Case> cases = {
      {"custom", R"({"code":404,"msg":"not found"})", true},
      {"nan", "", false},
      {"four", R"({"code":500,"msg":"CustomError#1#2#3"})", false},
      {"text", R"({"code":500,"msg":"plain words"})", false},
      {"range", R"({"code":500,"msg":"index 3 out of range"})", false},
  };
  for (const Case& t : cases) {
    ::testing::internal::CaptureStdout();
    Context& c = Serve(Req("GET", "/api/v1/fail?what=" + t.what));
    const std::string all = ::testing::internal::GetCapturedStdout();
    // The recovery step's own line; the operation log's lines follow it.
    const size_t at = all.find(" [ERROR] GET ");
    // The time stamp before the marker is 19 characters long, so the slice starts at at - 19 and
    // runs through the line break. When the line opens the capture, at is 19 and the slice starts
    // at 0.
    const std::string out = at == std::string::npos ? "" : all.substr(at - 19, all.find('\n', at) + 1 - (at - 19));
    EXPECT_EQ(c.StatusCode(), 200) << t.what;
    EXPECT_EQ(c.GetResponse().body, t.body) << t.what;
    if (t.error_line) {
      // "2026-12-16 08:58:07 [ERROR] GET /api/v1/fail?what=custom 404 /api/v1/fail?what=custom 127.0.0.1 not found"
      EXPECT_EQ(out.substr(19),
                " [ERROR] GET /api/v1/fail?what=custom 404 /api/v1/fail?what=custom 127.0.0.1 not found\n");
      // Only the shape of the time is checked, since its value changes: in "2026-12-16 08:58:07"
      // index 4 is the first hyphen and index 13 the first colon.
      EXPECT_EQ(out[4], '-');
      EXPECT_EQ(out[13], ':');
    } else {
      EXPECT_EQ(out, "") << t.what;
    }
  }
  // An int is neither a text nor a standard exception, so the recovery step lets it through and it
  // leaves Serve.
  EXPECT_THROW(Serve(Req("GET", "/api/v1/fail?what=int")), int) << "other kinds travel on to the server";
}

// A status committed before the failure was raised is on its way already:
// the answer keeps it.
TEST_F(ChainTest, AStatusCommittedBeforeAFailureStays) {
  ::testing::internal::CaptureStdout();
  Context& c = Serve(Req("GET", "/api/v1/fail?what=refused"));
  (void)::testing::internal::GetCapturedStdout();
  // The other failures are answered with status 200; here 400 was set first and remains, while the
  // envelope still carries the raised code 500.
  EXPECT_EQ(c.StatusCode(), 400);
  EXPECT_EQ(c.GetResponse().body, R"({"code":500,"msg":"bad body"})");
}

// A wrapper's failure ends the request where it was raised: the route's
// handler never runs after the recovery, whatever the failure's form.
TEST_F(ChainTest, FailureOfAWrapperEndsTheRequestBeforeTheHandler) {
  int handled = 0;
  // Registered in front of the route's handler, so it runs after the global chain and inside the
  // reach of its recovery step. It throws on every path, with a plain exception as the default.
  auto failing = [](Context& c) {
    const std::string what = c.Query("what").value_or("");
    if (what == "nan") throw std::string("CustomError#x#y");
    if (what == "custom") mw::RaiseCustomError(403, "no");
    throw std::runtime_error("broken");
  };
  engine_.GET("/api/v1/guarded", failing, Handler{"Guarded", [&handled](Context& c) {
                                                    ++handled;
                                                    platform::http::response::OK(c, "reached", "查询成功");
                                                  }});
  struct Case {
    std::string what, body;
  };
  const std::vector<Case> cases = {
      {"nan", ""},
      {"custom", R"({"code":403,"msg":"no"})"},
      {"other", R"({"code":500,"msg":"broken"})"},
  };
  for (const Case& t : cases) {
    ::testing::internal::CaptureStdout();
    Context& c = Serve(Req("GET", "/api/v1/guarded?what=" + t.what));
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.StatusCode(), 200) << t.what;
    EXPECT_EQ(c.GetResponse().body, t.body) << t.what;
    // The abort is what keeps the router from going on to the next handler once the failure has
    // been turned into an answer.
    EXPECT_TRUE(c.IsAborted()) << t.what;
  }
  EXPECT_EQ(handled, 0);
}

TEST_F(ChainTest, DemoModeRefusesAllButReadsLoginAndLogout) {
  // The chain was built under "dev" in SetUp; the change takes effect without building it again
  // because the mode is read while serving.
  UseSettings("demo");
  struct Case {
    std::string method, target;
    bool refused;
  };
  // The login target is compared with its query: "/api/v1/login" passes, "/api/v1/login?x=1" does
  // not. PUT on a path that only has a GET route is refused as well, so the guard acts before the
  // lack of a route could.
  const std::vector<Case> cases = {
      {"DELETE", "/api/v1/x", true},    {"POST", "/api/v1/sys-user", true}, {"PUT", "/api/v1/ok", true},
      {"POST", "/api/v1/login", false}, {"POST", "/api/v1/logout", false},  {"POST", "/api/v1/login?x=1", true},
      {"GET", "/api/v1/ok", false},     {"OPTIONS", "/api/v1/x", false},
  };
  for (const Case& t : cases) {
    Context& c = Serve(Req(t.method, t.target));
    // Only the body is judged. Login and logout have no route in this fixture, so they count as
    // let through although no handler answers them.
    const bool refused =
        c.GetResponse().body == std::string(R"({"code":500,"msg":")") + std::string(mw::kDemoRefusal) + "\"}";
    EXPECT_EQ(refused, t.refused) << t.method << " " << t.target << ": " << c.GetResponse().body;
  }
  // size() counts bytes, not characters.
  EXPECT_EQ(mw::kDemoRefusal.size(), 99u);
  UseSettings("Demo");
  EXPECT_NE(Serve(Req("DELETE", "/api/v1/x")).StatusCode(), 200) << "only the exact word switches the guard on";
}

TEST_F(ChainTest, FlowControlRefusesOnceTheQuotaIsUsedAndAnswersCodeAndMsgOnly) {
  int passed = 0;
  // Of 260 requests the first 200 pass and 60 are refused. The count holds as long as the loop
  // ends within the limiter's window.
  for (int i = 0; i < 260; ++i) {
    Context& c = Serve(Req("GET", "/api/v1/ok"));
    // The full comparison also proves that a refusal carries no requestId, unlike the envelope of
    // the route.
    if (c.GetResponse().body == R"({"code":500,"msg":"too many request; the quota used up!"})") {
      EXPECT_FALSE(c.Has("X-Request-Id")) << "a refused request gets no id";
      EXPECT_EQ(c.ResponseHeader("X-Content-Type-Options"), "");
    } else {
      ++passed;
    }
  }
  EXPECT_EQ(passed, 200);
}

TEST(WithContextDbTest, StoresTheHandleOfTheHostOrOfStar) {
  // The handle is never used here; any pointer stands for it.
  auto owner = std::make_shared<int>(1);
  // The aliasing constructor shares ownership of the int but points to it under another type. That
  // is enough to compare handles; dereferencing it as a database would be undefined.
  std::shared_ptr<platform::sql::Database> handle(owner, reinterpret_cast<platform::sql::Database*>(owner.get()));
  Engine e;
  e.Use(Handler{"WithContextDb", [](Context& c) { mw::WithContextDb(runtime(), c); }});
  Context none(Req("GET", "/x", {{"Host", "console.example:8000"}}));
  e.ServeHTTP(none);
  // With neither the host nor "*" registered, the step stores nothing instead of an empty handle.
  EXPECT_FALSE(none.Has("db"));
  // The key is the Host header as sent, port included.
  runtime().SetDb("console.example:8000", handle);
  Context found(Req("GET", "/x", {{"Host", "console.example:8000"}}));
  e.ServeHTTP(found);
  ASSERT_NE(found.Get<std::shared_ptr<platform::sql::Database>>("db"), nullptr);
  EXPECT_EQ(*found.Get<std::shared_ptr<platform::sql::Database>>("db"), handle);
  // The registry outlives this test, so the handle is taken out again for those that follow.
  runtime().SetDb("console.example:8000", nullptr);
}

// Turns and stale reads are per registry: requests of one share them, those
// of another registry have their own.
TEST(WithContextDbTest, EveryRequestOfARegistryGetsItsAccessGenerationAndUniqueGuard) {
  common::global::Runtime other;
  // Engine and context are new at each call, so whatever two calls have in common can only come
  // from the registry.
  auto serve = [](common::global::Runtime& registry) {
    Engine e;
    e.Use(Handler{"WithContextDb", [&registry](Context& c) { mw::WithContextDb(registry, c); }});
    Context c(Req("GET", "/x", {{"Host", "console.example:8000"}}));
    e.ServeHTTP(c);
    return std::pair{mw::RequestAccess(c), mw::RequestUniqueGuard(c)};
  };
  const auto [access, guard] = serve(runtime());
  ASSERT_NE(access, nullptr);
  ASSERT_NE(guard, nullptr);
  EXPECT_EQ(access, runtime().Access());
  const auto [again_access, again_guard] = serve(runtime());
  EXPECT_EQ(again_access, access);
  EXPECT_EQ(again_guard, guard);
  const auto [other_access, other_guard] = serve(other);
  EXPECT_EQ(other_access, other.Access());
  EXPECT_NE(other_access, access);
  EXPECT_NE(other_guard, guard);
  // This context never went through the step; both lookups then give null and do not raise.
  Context bare(Req("GET", "/x"));
  EXPECT_EQ(mw::RequestAccess(bare), nullptr);
  EXPECT_EQ(mw::RequestUniqueGuard(bare), nullptr);
}

TEST(TlsHandlerTest, RedirectsPlainRequestsToHttps) {
  Engine e;
  e.Use(mw::TlsHandler(runtime()));
  e.GET("/x", Handler{"X", [](Context& c) { c.String(200, "text/plain", "in"); }});
  // Set after the handler was built, so the domain has to be read for each request.
  UseSettings("dev", "secure.example");
  Context plain(Req("GET", "/x?a=1", {{"Host", "plain.example:8000"}}));
  e.ServeHTTP(plain);
  EXPECT_EQ(plain.StatusCode(), 301);
  // The configured domain replaces the whole host, so port 8000 is gone, while path and query are
  // kept.
  EXPECT_EQ(plain.ResponseHeader("Location"), "https://secure.example/x?a=1");
  UseSettings("dev", "");
  // With no domain configured the request's own host is used, port included. The route exists only
  // for GET, yet the POST is redirected, so the redirect comes before the route's method matters.
  Context own_host(Req("POST", "/x", {{"Host", "plain.example:8000"}}));
  e.ServeHTTP(own_host);
  EXPECT_EQ(own_host.StatusCode(), 301);
  EXPECT_EQ(own_host.ResponseHeader("Location"), "https://plain.example:8000/x");
  Request tls = Req("GET", "/x");
  tls.tls = true;
  Context secure(std::move(tls));
  e.ServeHTTP(secure);
  EXPECT_EQ(secure.GetResponse().body, "in");
  // A full URL as target counts as secure by its scheme, in either case of letters, although the
  // TLS flag is not set. The route is then found by the URL's path.
  Context https_url(Req("GET", "HTTPS://plain.example/x"));
  e.ServeHTTP(https_url);
  EXPECT_EQ(https_url.GetResponse().body, "in");
}

struct IpCase {
  std::string peer;
  platform::http::Headers headers;
  std::string expected;
};

TEST(GetClientIPTest, FollowsTheForwardingRulesAndBelievesOnlyAddresses) {
  const std::vector<IpCase> cases = {
      // the documented cases
      {"127.0.0.1", {{"X-Forwarded-For", "10.0.0.5, 10.0.0.6"}}, "10.0.0.5"},
      {"127.0.0.1", {{"X-Forwarded-For", "127.0.0.1"}, {"X-Real-IP", "10.1.1.1"}}, "10.1.1.1"},
      {"127.0.0.1", {}, "127.0.0.1"},
      {"192.168.1.9", {}, "192.168.1.9"},
      // the router's rule: IPv4 peers are trusted proxies, walked from the right
      {"192.168.1.9", {{"X-Forwarded-For", "203.0.113.7"}}, "203.0.113.7"},
      {"192.168.1.9", {{"X-Forwarded-For", "203.0.113.7, 2001:db8::1, 10.0.0.1"}}, "2001:db8::1"},
      {"192.168.1.9", {{"X-Real-IP", "203.0.113.8"}}, "203.0.113.8"},
      {"::1", {{"X-Forwarded-For", "203.0.113.7"}}, "::1"},  // an IPv6 peer is not trusted
      // values that are not addresses are never believed
      {"192.168.1.9", {{"X-Forwarded-For", "evil"}}, "192.168.1.9"},
      {"192.168.1.9", {{"X-Forwarded-For", "203.0.113.7, evil"}}, "192.168.1.9"},
      {"192.168.1.9", {{"X-Forwarded-For", "evil"}, {"X-Real-IP", "203.0.113.8"}}, "203.0.113.8"},
      {"127.0.0.1", {{"X-Forwarded-For", "evil"}}, "127.0.0.1"},
      {"127.0.0.1", {{"X-Forwarded-For", "<script>"}, {"X-Real-IP", "10.1.1.1"}}, "10.1.1.1"},
      {"127.0.0.1", {{"X-Forwarded-For", "127.0.0.1"}, {"X-Real-IP", "not-an-ip"}}, "127.0.0.1"},
      {"127.0.0.1", {{"X-Forwarded-For", "127.0.0.1"}, {"X-Real-IP", " 10.2.2.2 "}}, "10.2.2.2"},
      {"127.0.0.1", {{"X-Forwarded-For", "010.0.0.1"}}, "127.0.0.1"},
  };
  for (const IpCase& t : cases) {
    Request r = Req("GET", "/", t.headers);
    r.remote_addr = t.peer;
    Context c(std::move(r));
    std::string label = t.peer;
    // Names the peer and headers in a failure message, since the cases share one assertion.
    for (const auto& [k, v] : t.headers) label += " " + k + "=" + v;
    EXPECT_EQ(mw::GetClientIP(c), t.expected) << label;
  }
}

}  // namespace
