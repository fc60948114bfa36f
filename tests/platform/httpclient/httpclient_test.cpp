// Outbound requests against a loopback peer that records what it receives.
#include "platform/httpclient/httpclient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#include "http_recorder.h"
#include "loopback.h"
#include "process.h"
#include "wait.h"

namespace {

using namespace std::chrono_literals;
using platform::httpclient::Send;
using testsupport::HttpRecorder;

constexpr platform::httpclient::Limits kShort{.connect = 1s, .total = 2s};

TEST(HttpClient, PostSendsTheBodyWithNoHeaderOfItsOwnChoosing) {
  HttpRecorder peer;
  peer.SetAnswer(202, "accepted");
  // Past a size libcurl would ask the peer to confirm with a 100 status first.
  const std::string big(2 << 20, 'x');
  for (const std::string& body : {std::string(R"({"cmd":9})"), big}) {
    auto reply = Send({.method = "POST", .url = peer.Url("/gm?x=1"), .body = body, .limits = kShort});
    ASSERT_TRUE(reply) << reply.error().text;
    EXPECT_EQ(reply->status, 202);
    EXPECT_EQ(reply->body, "accepted");
  }
  auto got = peer.Requests();
  ASSERT_EQ(got.size(), 2u);
  for (const auto& r : got) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/gm?x=1");
    EXPECT_FALSE(r.Header("Content-Type")) << *r.Header("Content-Type");
    EXPECT_FALSE(r.Header("Expect"));
    EXPECT_FALSE(r.Header("Authorization"));
  }
  EXPECT_EQ(got[0].body, R"({"cmd":9})");
  EXPECT_EQ(got[0].Header("Content-Length"), "9");
  EXPECT_EQ(got[1].body.size(), big.size());
}

TEST(HttpClient, HeadersTheCallerNamesAreSent) {
  HttpRecorder peer;
  auto reply = Send({.method = "GET",
                     .url = peer.Url("/job"),
                     .headers = {{"Accept", "*/*"}, {"Content-Type", "application/json"}},
                     .limits = kShort});
  ASSERT_TRUE(reply) << reply.error().text;
  auto got = peer.Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_EQ(got[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(got[0].Header("Accept"), "*/*");
}

TEST(HttpRecorder, ItsHookRunsBeforeTheRequestShowsAndBeforeTheAnswer) {
  HttpRecorder peer;
  std::atomic<int> seen{0};
  peer.OnReceipt([&](const testsupport::RecordedRequest& r) {
    EXPECT_EQ(r.body, "{}");
    std::this_thread::sleep_for(100ms);  // an answer that did not wait for the hook would leave meanwhile
    ++seen;
  });
  std::thread client([&] {
    auto reply = Send({.method = "POST", .url = peer.Url("/gm"), .body = "{}", .limits = kShort});
    EXPECT_TRUE(reply) << reply.error().text;
    // The answer leaves only after the hook's work is done.
    EXPECT_EQ(seen, 1);
  });
  ASSERT_TRUE(peer.WaitForRequests(1, 5s));
  EXPECT_EQ(seen, 1);
  client.join();
}

TEST(HttpClient, AReplyBodyThatIsNotWantedIsNotWaitedFor) {
  HttpRecorder peer;
  peer.SetAnswer(500, "a long story");
  auto reply = Send({.method = "POST", .url = peer.Url("/gm"), .body = "{}", .limits = kShort, .read_body = false});
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(reply->status, 500);
  EXPECT_EQ(reply->body, "");
}

// A body read piece by piece arrives whole; a reader that fails ends the
// exchange with its own reason, which Exchange gives alone and Send after
// the method and URL.
TEST(HttpClient, AnUploadIsReadAsItIsSentAndItsReadersFailureIsTheExchanges) {
  HttpRecorder peer;
  const std::string file(300000, 'f');
  auto reader = [&file](std::size_t fail_at) {
    return platform::httpclient::BodySource{
        .size = file.size(),
        .read = [&file, fail_at, at = std::size_t{0}](
                    char* buf, std::size_t max) mutable -> std::expected<std::size_t, std::string> {
          if (at >= fail_at) return std::unexpected(std::string("read part: Input/output error"));
          const std::size_t n = std::min({max, file.size() - at, std::size_t{7000}});
          file.copy(buf, n, at);
          at += n;
          return n;
        }};
  };
  auto sent = platform::httpclient::Exchange(
      {.method = "PUT", .url = peer.Url("/part?n=1"), .upload = reader(SIZE_MAX), .limits = kShort});
  ASSERT_TRUE(sent) << sent.error().text;
  EXPECT_EQ(sent->status, 200);
  ASSERT_EQ(peer.Requests().size(), 1u);
  EXPECT_EQ(peer.Requests()[0].method, "PUT");
  EXPECT_EQ(peer.Requests()[0].body, file);

  auto failed = platform::httpclient::Exchange(
      {.method = "PUT", .url = peer.Url("/part"), .upload = reader(20000), .limits = kShort});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "read part: Input/output error");
  auto worded = Send({.method = "PUT", .url = peer.Url("/part"), .upload = reader(0), .limits = kShort});
  ASSERT_FALSE(worded);
  EXPECT_EQ(worded.error().text, "Put \"" + peer.Url("/part") + "\": read part: Input/output error");
}

// Past its limit a reply body fails the exchange, or is cut where asked.
TEST(HttpClient, AReplyBodyPastItsLimitFailsOrIsCut) {
  HttpRecorder peer;
  peer.SetAnswer(500, std::string(1000, 'e'));
  auto cut = Send({.method = "GET", .url = peer.Url("/x"), .limits = kShort, .max_body = 100, .cut_body = true});
  ASSERT_TRUE(cut) << cut.error().text;
  EXPECT_EQ(cut->status, 500);
  EXPECT_EQ(cut->body, std::string(100, 'e'));
  auto refused =
      platform::httpclient::Exchange({.method = "GET", .url = peer.Url("/x"), .limits = kShort, .max_body = 100});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "reply body over 100 bytes");
}

TEST(HttpClient, AStopEndsAnExchangeInFlight) {
  HttpRecorder peer;
  peer.AnswerAfter(1h);
  std::stop_source stop;
  std::thread stopper([&] {
    if (peer.WaitForRequests(1, 30s)) stop.request_stop();
  });
  // An exchange that the stop did not end would wait out its limit.
  const auto start = std::chrono::steady_clock::now();
  auto reply = Send(
      {.method = "GET", .url = peer.Url("/slow"), .limits = {.connect = 30s, .total = 90s}, .stop = stop.get_token()});
  stopper.join();
  EXPECT_FALSE(reply);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
}

TEST(HttpClient, FailuresNameMethodUrlAndReasonOnOneLine) {
  HttpRecorder refusing;
  const std::string refused_url = refusing.Url("/gm");
  refusing.Refuse();
  HttpRecorder late;
  late.AnswerAfter(10s);

  struct Case {
    std::string url;
    std::string starts;    // the failure begins so
    std::string contains;  // and holds this
  } cases[] = {
      {"", "Post \"\": unsupported protocol scheme \"\"", ""},
      {"ftp://127.0.0.1/x", "Post \"ftp://127.0.0.1/x\": unsupported protocol scheme \"ftp\"", ""},
      {"http://[::1", "parse URL: ", ""},
      {refused_url, "Post \"" + refused_url + "\": ", "onnect"},
      {late.Url("/gm"), "Post \"" + late.Url("/gm") + "\": ", "timed out"},
      // A user name and password in the URL stay out of the line.
      {"http://gm:secret@127.0.0.1:" + std::to_string(refusing.port()) + "/gm", "Post \"http://127.0.0.1:", ""},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    auto reply = Send({.method = "POST", .url = c.url, .body = "{}", .limits = {.connect = 300ms, .total = 600ms}});
    ASSERT_FALSE(reply) << c.url;
    EXPECT_TRUE(reply.error().text.starts_with(c.starts)) << reply.error().text;
    EXPECT_NE(reply.error().text.find(c.contains), std::string::npos) << reply.error().text;
    EXPECT_EQ(reply.error().text.find('\n'), std::string::npos) << reply.error().text;
    EXPECT_EQ(reply.error().text.find("secret"), std::string::npos) << reply.error().text;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.url;
  }
  // The late peer got the request; it just never answered in time.
  EXPECT_EQ(late.Requests().size(), 1u);
}

// A TLS peer with a certificate no authority signed, run by the openssl tool.
class SelfSignedPeer {
 public:
  SelfSignedPeer() {
    auto made = testsupport::Run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                  "key.pem", "-out", "cert.pem", "-days", "1", "-subj", "/CN=127.0.0.1"},
                                 dir_.path());
    if (made.status != 0) {
      ADD_FAILURE() << "openssl req: " << made.err;
      return;
    }
    port_ = testsupport::ReservePort();
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir_.path().c_str()) != 0) _exit(127);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0), dup2(null, 1), dup2(null, 2);
      const std::string accept = "127.0.0.1:" + std::to_string(port_);
      execl("/usr/bin/openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert", "cert.pem", "-key",
            "key.pem", "-www", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Up once it accepts connections.
    testsupport::WaitUntil([&] { return accepting(); }, 5s, 50ms);
  }
  ~SelfSignedPeer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/gm"; }

 private:
  bool accepting() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
  }
  testsupport::TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

TEST(HttpClient, HttpsPeersMustShowACertificateThatIsTrusted) {
  SelfSignedPeer peer;
  auto reply = Send({.method = "POST", .url = peer.Url(), .body = "{}", .limits = kShort});
  ASSERT_FALSE(reply) << "status " << reply->status;
  EXPECT_TRUE(reply.error().text.starts_with("Post \"" + peer.Url() + "\": ")) << reply.error().text;
  EXPECT_NE(reply.error().text.find("certificate"), std::string::npos) << reply.error().text;
}

}  // namespace
