// The `server` command from the outside: the global chain's answers, flow
// control under a burst, the banner, the interrupt and the port-taken failure.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "harness.h"
#include "loopback.h"

namespace {

using e2e::BrandelServer;
using namespace std::chrono_literals;

// The demo test compares this text in full once, then takes the closing emoji alone as the mark of
// a refusal in other bodies.
constexpr std::string_view kDemoRefusal =
    "谢谢您的参与，但为了大家更好的体验，所以本次提交就算了吧！\U0001F600\U0001F600\U0001F600";
// The refusal travels with HTTP status 200 and the 500 is a field of the JSON body, so the burst
// test looks at status and body together.
constexpr std::string_view kQuotaAnswer = R"({"code":500,"msg":"too many request; the quota used up!"})";

// Strict-Transport-Security must be absent because the caller talks plain HTTP; the TLS test below
// expects that header. The checks are non-fatal, so one run shows each header that differs.
void ExpectSecurityHeaders(const e2e::HttpResponse& r) {
  EXPECT_EQ(r.Header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(r.Header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(r.Header("X-XSS-Protection"), "1; mode=block");
  EXPECT_FALSE(r.HasHeader("Strict-Transport-Security"));
}

class ServerE2E : public ::testing::Test {
 protected:
  // For tests that need a running server. Those that expect the start to fail build their own
  // BrandelServer and use Spawn and Wait, which let them read the exit status.
  void StartServer(BrandelServer::Options options = {}) {
    server_ = std::make_unique<BrandelServer>(std::move(options));
    ASSERT_TRUE(server_->Start()) << "stdout:\n" << server_->Out() << "\nstderr:\n" << server_->Err();
  }
  // GoogleTest makes a new fixture for each test, so no server and no count of passed requests
  // carries over to the next one. It stays null in tests that hold a local BrandelServer.
  std::unique_ptr<BrandelServer> server_;
};

TEST_F(ServerE2E, OptionsAnswersWithCorsAndCacheHeadersAndAFreshRequestId) {
  StartServer();
  auto r = e2e::Call(server_->port(), "OPTIONS", "/any");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "");
  // This list has HEAD and the CORS list checked next does not, so the two strings cannot share
  // one constant.
  EXPECT_EQ(r->Header("Allow"), "HEAD,GET,POST,PUT,PATCH,DELETE,OPTIONS");
  EXPECT_EQ(r->Header("Access-Control-Allow-Methods"), "GET,POST,PUT,PATCH,DELETE,OPTIONS");
  EXPECT_EQ(r->Header("Access-Control-Allow-Headers"), "authorization, origin, content-type, accept");
  EXPECT_EQ(r->Header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(r->Header("Content-Type"), "application/json");
  EXPECT_EQ(r->Header("Cache-Control"), "no-cache, no-store, max-age=0, must-revalidate, value");
  EXPECT_EQ(r->Header("Expires"), "Thu, 01 Jan 1970 00:00:00 GMT");
  // The time and the id cannot be known beforehand, so they are checked by form: the zone at the
  // end here, the length below.
  EXPECT_TRUE(r->Header("Last-Modified").ends_with(" GMT"));
  EXPECT_EQ(r->Header("X-Request-Id").size(), 36u) << r->Header("X-Request-Id");
}

TEST_F(ServerE2E, PathWithoutRouteRunsTheChainAndAnswersPlainTextNotFound) {
  StartServer();
  for (const char* method : {"GET", "POST", "DELETE"}) {
    auto r = e2e::Call(server_->port(), method, "/nope?x=1");
    ASSERT_TRUE(r) << method;
    EXPECT_EQ(r->status, 404) << method;  // never 405
    EXPECT_EQ(r->body, "404 page not found");
    EXPECT_EQ(r->Header("Content-Type"), "text/plain");
    EXPECT_EQ(r->Header("Cache-Control"), "no-cache, no-store, max-age=0, must-revalidate, value");
    ExpectSecurityHeaders(*r);
    EXPECT_FALSE(r->HasHeader("X-Request-Id")) << "only OPTIONS answers carry the id";
  }
}

TEST_F(ServerE2E, TrailingSlashIsRedirectedBeforeTheChain) {
  StartServer();
  auto info = e2e::Call(server_->port(), "GET", "/info");
  ASSERT_TRUE(info);
  // Fatal, because the redirect below means something only if the path without the slash is a real
  // route.
  ASSERT_EQ(info->status, 200) << "the frame's /info route";
  auto r = e2e::Call(server_->port(), "GET", "/info/?x=1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 301);
  EXPECT_EQ(r->Header("Location"), "/info?x=1");
  // The 404 of an unrouted path does carry Cache-Control, so its absence here shows that the
  // redirect was sent without the chain.
  EXPECT_FALSE(r->HasHeader("Cache-Control")) << "the chain does not run for a redirect";
  auto post = e2e::Call(server_->port(), "POST", "/api/v1/login/");
  ASSERT_TRUE(post);
  // 307 obliges the client to repeat the same method and body; after a 301 many clients would turn
  // the POST into a GET.
  EXPECT_EQ(post->status, 307);
  EXPECT_EQ(post->Header("Location"), "/api/v1/login");
}

TEST_F(ServerE2E, DemoModeRefusesWritesButLetsLoginAndReadsThrough) {
  StartServer({.mode = "demo"});
  auto refused = e2e::Call(server_->port(), "DELETE", "/api/v1/x");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 200);
  EXPECT_EQ(refused->body, R"({"code":500,"msg":")" + std::string(kDemoRefusal) + R"("})");

  // Past the guard these reach the router and whatever it has for them.
  for (auto [method, target] : {std::pair{"POST", "/api/v1/login"}, {"POST", "/api/v1/logout"}, {"GET", "/api/v1/x"}}) {
    auto r = e2e::Call(server_->port(), method, target);
    ASSERT_TRUE(r);
    // What the router answers for these targets does not matter here; the test asks only that the
    // guard's emoji is not in it.
    EXPECT_EQ(r->body.find("\U0001F600"), std::string::npos) << method << " " << target << ": " << r->body;
  }
  // The same path without a query got through in the loop above, so the guard's exemption covers
  // the exact target and not "?next=1" after it.
  auto with_query = e2e::Call(server_->port(), "POST", "/api/v1/login?next=1");
  ASSERT_TRUE(with_query);
  EXPECT_NE(with_query->body.find("\U0001F600"), std::string::npos) << "the login path with a query is refused";
}

TEST_F(ServerE2E, BurstPastTheQuotaIsRefusedExactlyAndEveryRequestIsAnswered) {
  StartServer();
  // Passes are counted in 500 ms buckets of the steady clock, and a window
  // is a bucket and the one before it: a burst that starts as a bucket
  // starts and is answered within a second falls in one window. A loaded
  // machine may miss that; then wait for the window to empty and retry.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // A window spans at most two buckets, 1000 ms, so 1100 ms also clears what an earlier attempt
    // left behind.
    std::this_thread::sleep_for(1100ms);  // the rate window has to pass before each burst
    const auto burst = e2e::Burst(server_->port(), 400, "GET", "/nope", 500ms);
    // The limit stays 50 ms under the one-second window. A slower burst is dropped before anything
    // is counted, so a slow machine costs an attempt and not a false failure.
    if (burst.took >= 950ms) continue;
    int passed = 0, refused = 0, missing = 0;
    for (const auto& a : burst.answers) {
      // An empty answer has to be sorted out first, since the branches after it dereference the
      // answer.
      if (!a)
        ++missing;
      else if (a->status == 404 && a->body == "404 page not found")
        ++passed;
      else if (a->status == 200 && a->body == kQuotaAnswer)
        ++refused;
      else
        ADD_FAILURE() << a->status << " " << a->body;
    }
    EXPECT_EQ(missing, 0);
    // The quota is 200 passes in a window: of 400 requests 200 pass, 200 are refused and none is
    // missing. Both counts are exact, so letting one too many through fails as well.
    EXPECT_EQ(passed, 200);
    EXPECT_EQ(refused, 200);
    return;
  }
  // Reached only if each attempt was skipped as too slow, because the first burst in time returns
  // from the test.
  FAIL() << "five bursts of 400 requests each took longer than 950 ms";
}

TEST_F(ServerE2E, BannerNamesTheLocalAddressesOfServerAndApiViewer) {
  StartServer();
  // The banner ends with the line on how to stop.
  testsupport::WaitUntil(
      [&] { return server_->Out().find(" Enter Control + C Shutdown Server \r\n") != std::string::npos; });
  // Copied after the wait for the last line, so the banner lines before it are in the text too.
  const std::string out = server_->Out();
  const std::string port = std::to_string(server_->port());
  EXPECT_NE(out.find("\x1b[0;0;31m\n"), std::string::npos) << "the logo, in red, begins with a line break";
  EXPECT_NE(out.find("\x1b[0;0;32mServer run at:\x1b[0m\n"), std::string::npos);
  EXPECT_NE(out.find("-  Local:   http://localhost:" + port + "/ \r\n"), std::string::npos);
  EXPECT_NE(out.find("-  Local:   http://localhost:" + port + "/swagger/admin/index.html \r\n"), std::string::npos);
  EXPECT_NE(out.find(" Enter Control + C Shutdown Server \r\n"), std::string::npos);
  EXPECT_NE(server_->Err().find("starting api server..."), std::string::npos);
}

TEST_F(ServerE2E, InterruptStopsWithinFiveSecondsDespiteOpenKeepAliveConnections) {
  StartServer();
  std::vector<std::unique_ptr<e2e::Connection>> open;
  for (int i = 0; i < 3; ++i) {
    open.push_back(std::make_unique<e2e::Connection>(server_->port()));
    // One finished exchange leaves the connection open and idle, which is the state the shutdown
    // has to cope with. The fourth connection below covers a client that never sent a request.
    auto r = open.back()->Call("GET", "/nope");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
  }
  open.push_back(std::make_unique<e2e::Connection>(server_->port()));  // connected, nothing sent

  // The wait of 10 s is longer than the 5 s allowed below, so a slow stop can still be measured
  // and reported as such.
  auto exit = server_->Interrupt(10s);
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_LT(exit.took, 5s);
  EXPECT_NE(exit.out.find(" Shutdown Server ... \r\n"), std::string::npos);
  EXPECT_NE(exit.err.find("Server exiting"), std::string::npos);
  // The log names the signal and who sent it: this test.
  EXPECT_NE(exit.err.find("interrupted: signal SIGINT from pid " + std::to_string(::getpid()) + "\n"),
            std::string::npos)
      << exit.err;
  for (auto& c : open) EXPECT_TRUE(c->WaitClosed(1s));
}

// Only the interrupt is caught: a termination signal ends the process by
// its default action, without the shutdown lines.
TEST_F(ServerE2E, TerminationSignalEndsAtOnceWithoutTheShutdownLines) {
  StartServer();
  ::kill(server_->pid(), SIGTERM);
  auto exit = server_->Wait(10s);
  // Death by a signal is reported in the shell's way, as 128 plus its number: SIGTERM is 15, so
  // 143.
  EXPECT_EQ(exit.status, 128 + SIGTERM);
  EXPECT_EQ(exit.out.find("Shutdown Server ..."), std::string::npos);
  EXPECT_EQ(exit.err.find("interrupted:"), std::string::npos);
}

TEST_F(ServerE2E, TakenPortEndsWithTheListenLineAndStatusOne) {
  const testsupport::Listener holder = testsupport::ListenOnLoopback(1);

  BrandelServer server({.port = static_cast<std::uint16_t>(holder.port)});
  server.Spawn();
  // The holder is closed only after this wait; closing it earlier would free the port and the
  // server could start.
  auto exit = server.Wait(30s);
  ::close(holder.fd);
  EXPECT_EQ(exit.status, 1);
  EXPECT_NE(exit.err.find("listen: listen tcp 127.0.0.1:"), std::string::npos) << exit.err;
  EXPECT_NE(exit.err.find("already in use"), std::string::npos) << exit.err;
}

TEST_F(ServerE2E, WithTlsItServesHttpsYetPrintsPlainAddresses) {
  testsupport::TempDir keys;
  const std::string cert = keys.path() + "/cert.pem", key = keys.path() + "/key.pem";
  // The certificate is self-signed, made by the openssl tool on the machine. That is why curl gets
  // -k below.
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 1 -keyout " + key +
                           " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << "openssl could not make a certificate";
  // Both pem and keystr are given file paths, not the text of the certificate or key.
  StartServer({.extra = "  ssl:\n    enable: true\n    pem: " + cert + "\n    keystr: " + key + "\n    domain: ''\n"});
  // "-D -" writes the response headers to stdout ahead of the body, so one string holds both;
  // curl's own errors join it through 2>&1.
  const std::string curl = "curl -sk -D - https://127.0.0.1:" + std::to_string(server_->port()) + "/nope 2>&1";
  std::string out;
  if (FILE* p = popen(curl.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  EXPECT_NE(out.find("HTTP/1.1 404"), std::string::npos) << out;
  EXPECT_NE(out.find("Strict-Transport-Security: max-age=31536000"), std::string::npos) << out;
  // This works because the body comes last in curl's output and has no line break after it.
  EXPECT_TRUE(out.ends_with("404 page not found")) << out;
  EXPECT_NE(server_->Out().find("-  Local:   http://localhost:" + std::to_string(server_->port()) + "/ \r\n"),
            std::string::npos);
  EXPECT_EQ(server_->Interrupt().status, 0);
}

TEST_F(ServerE2E, MissingCertificateEndsWithTheListenLine) {
  // The key is missing as well, but the expected message names the certificate, with the path as
  // the configuration spells it.
  BrandelServer server({.extra = "  ssl:\n    enable: true\n    pem: missing.pem\n    keystr: missing.key\n"});
  server.Spawn();
  auto exit = server.Wait(30s);
  EXPECT_EQ(exit.status, 1);
  EXPECT_NE(exit.err.find("listen: open missing.pem: no such file or directory"), std::string::npos) << exit.err;
}

TEST_F(ServerE2E, ApiSwitchHandsTheRouteListOverAndStartsUp) {
  StartServer({.args = {"-a"}});
  // There is no event to wait for when the proof is that nothing was logged, hence a fixed pause
  // before stderr is read.
  std::this_thread::sleep_for(200ms);  // time for a hand-over error that must not come
  EXPECT_EQ(server_->Err().find("Append message error"), std::string::npos) << server_->Err();
  auto r = e2e::Call(server_->port(), "GET", "/nope");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
}

}  // namespace
