// The running server against requests built to hurt it, over raw sockets:
// each gets its answer (and a close after it), the server keeps answering
// /info, memory stays bounded with slow readers of a large file, and the
// websocket route takes frames sent along with the upgrade. Under the
// sanitizer build, the server's error output must stay free of reports.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <fstream>
#include <memory>
#include <thread>

#include "harness.h"

namespace {

using e2e::BrandelServer;
using namespace std::chrono_literals;

// Options that carry no settings of their own get the migrated token database, where the tokens of
// users 1 and 7 stand; options that bring settings pass through unchanged. gtest's ASSERT macros
// need a void function, so a failed start is recorded with EXPECT and the server is still
// returned.
std::unique_ptr<BrandelServer> start(BrandelServer::Options options = {}) {
  auto server = std::make_unique<BrandelServer>(e2e::OnTokenDatabase(std::move(options)));
  EXPECT_TRUE(server->Start()) << "stdout:\n" << server->Out() << "\nstderr:\n" << server->Err();
  return server;
}

// The request goes over a new connection, so it shows that the listener still accepts, whatever
// became of the caller's connection. The ASSERT leaves only this helper, not the calling test.
// Err() holds everything written since the start, so one report fails every later call on the same
// server too.
void expect_alive_and_clean(BrandelServer& server) {
  auto info = e2e::Call(server.port(), "GET", "/info");
  ASSERT_TRUE(info) << "the server stopped answering";
  EXPECT_EQ(info->body, R"({"message":"ok"})");
  EXPECT_TRUE(server.Running());
  const std::string err = server.Err();
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
  EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
}

// `body` is the raw chunk framing, size lines and last chunk included. Nothing is encoded or
// checked here, which lets callers pass broken framing.
std::string chunked(std::string_view body) {
  return "GET /nope HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(body);
}

// Begins with the zero-size last chunk, so every line after it is a trailer field. One line is 33
// bytes, so 200000 of them come to about 6.6 MB.
std::string many_trailers(std::size_t count) {
  std::string t = "0\r\n";
  for (std::size_t i = 0; i < count; ++i) t += "X-Trailer-Field: 12345678901234\r\n";
  return t + "\r\n";
}

// The kernel gives the value in kB; std::stol skips the blanks before the number and stops at the
// unit. The -1 would pass an upper bound, so the recorded failure is what fails the test.
long rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  ADD_FAILURE() << "no VmRSS for " << pid;
  return -1;
}

// A client frame (masked, as clients must send them) with a payload under 126 bytes.
std::string client_frame(unsigned char opcode, std::string_view payload) {
  const unsigned char mask[4] = {0x11, 0x22, 0x33, 0x44};
  std::string f;
  // The high bit marks a final, unfragmented frame: opcode 0x9 goes out as 0x89.
  f += static_cast<char>(0x80 | opcode);
  // The high bit says that a mask follows. A 13-byte payload gives 0x8D; from 126 on, the low
  // seven bits would announce an extended length, which is not written here.
  f += static_cast<char>(0x80 | payload.size());
  f.append(reinterpret_cast<const char*>(mask), 4);
  for (std::size_t i = 0; i < payload.size(); ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
  return f;
}

struct ServerFrame {
  int opcode = -1;
  std::string payload;
};

// Servers send frames unmasked, so the payload follows the two header bytes directly. Each read
// has its own 5 s limit, and the FIN bit is dropped: 0x8A is reported as opcode 0xA.
std::optional<ServerFrame> read_frame(e2e::Connection& c) {
  auto head = c.ReadExactly(2, 5s);
  if (!head) return std::nullopt;
  const auto length = static_cast<unsigned char>((*head)[1]) & 0x7f;
  if (length >= 126) return std::nullopt;  // the frames of these tests are short
  auto payload = c.ReadExactly(length, 5s);
  if (!payload) return std::nullopt;
  return ServerFrame{static_cast<unsigned char>((*head)[0]) & 0x0f, *payload};
}

// The websocket route wants a token; the test's own is in the query.
std::string upgrade(std::string_view target) {
  // The token is user 7's, so only paths under /ws/7/ carry the caller's own id. `target` must not
  // hold a query already.
  return e2e::RequestText("GET", std::string(target) + "?token=" + e2e::TestToken(7),
                          {{"Upgrade", "websocket"},
                           {"Connection", "Upgrade"},
                           {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                           {"Sec-WebSocket-Version", "13"}});
}

}  // namespace

TEST(HostileE2E, EachRequestGetsItsAnswerAndTheServerGoesOn) {
  auto server = start();
  // A complete second request placed behind the bad one. A server that lost track of where the bad
  // message ends would answer it as well, and WaitClosed would then return false.
  const std::string smuggled = "GET /info HTTP/1.1\r\nHost: x\r\n\r\n";
  auto coded = [&](std::string_view coding) {
    return "POST /nope HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: " + std::string(coding) + "\r\n\r\n" + smuggled;
  };
  // Oversized trailers expect 431, broken framing 400. In "chunk data short", size 5 takes in
  // "abc" and its CRLF, so "0" stands where the chunk's closing CRLF must be.
  struct Case {
    std::string name, bytes;
    int status;
  } cases[] = {
      {"trailer value of 65534 bytes", chunked("0\r\nX: " + std::string(65534, 'v') + "\r\n\r\n"), 431},
      {"trailer name of 100000 bytes", chunked("0\r\n" + std::string(100000, 'N') + ": v\r\n\r\n"), 431},
      {"200000 trailer fields", chunked(many_trailers(200000)), 431},
      {"gzip coding", coded("gzip"), 400},
      {"identity coding", coded("identity"), 400},
      {"xchunked coding", coded("xchunked"), 400},
      {"chunked, gzip", coded("chunked, gzip"), 400},
      {"chunk size not hex", chunked("zz\r\nabc\r\n0\r\n\r\n") + smuggled, 400},
      {"negative chunk size", chunked("-1\r\nabc\r\n0\r\n\r\n") + smuggled, 400},
      {"0x chunk size", chunked("0x3\r\nabc\r\n0\r\n\r\n") + smuggled, 400},
      {"chunk data short", chunked("5\r\nabc\r\n0\r\n\r\n") + smuggled, 400},
      {"chunk data long", chunked("3\r\nabcdef\r\n0\r\n\r\n") + smuggled, 400},
      {"bad trailer", chunked("0\r\nno colon here\r\n\r\n") + smuggled, 400},
      {"HTTP/1.1 without Host", "GET /info HTTP/1.1\r\n\r\n" + smuggled, 400},
  };
  for (const auto& c : cases) {
    e2e::Connection conn(server->port());
    // The result is not checked: the server may refuse and close before the megabytes of trailers
    // are all sent. The answer decides the case.
    conn.Send(c.bytes);
    auto r = conn.Read(5s);
    ASSERT_TRUE(r) << c.name << ": no answer";
    EXPECT_EQ(r->status, c.status) << c.name;
    EXPECT_TRUE(conn.WaitClosed(2s)) << c.name << ": the connection stays open or a second answer came";
    expect_alive_and_clean(*server);
  }
}

TEST(HostileE2E, ABodySkippedAfterItsRefusalHasOneReadTimeLimit) {
  BrandelServer::Options options;
  options.port = e2e::FreePort();
  options.settings = e2e::DefaultSettings(options.port);
  // The replaced text is 15 characters long. If the default settings no longer contained it, find
  // would give npos and replace would throw, so the test cannot run unnoticed with the longer
  // limit.
  options.settings.replace(options.settings.find("readtimeout: 10"), 15, "readtimeout: 1");
  auto server = start(options);
  e2e::Connection c(server->port());
  c.Send("POST /nope HTTP/1.1\r\nHost: x\r\nContent-Length: 40000000\r\n\r\n");
  auto r = c.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  // A byte every 200 ms would keep restarting a 1 s limit on idle time. Only a limit on the whole
  // skipped body closes the connection under 3 s.
  auto open_for = c.TrickleUntilClosed(200ms, 6s);
  ASSERT_TRUE(open_for) << "a byte every 200 ms kept the connection";
  EXPECT_LT(*open_for, 3s);
  expect_alive_and_clean(*server);
}

TEST(HostileE2E, SlowReadersOfALargeStaticFileDoNotGrowMemory) {
  BrandelServer::Options options;
  std::string file(5 * 1000 * 1000, '\0');
  // The period 251 shares no factor with power-of-two block sizes, so a repeated or misplaced
  // block changes the content: 4096 % 251 is 80, not 0.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i % 251);
  options.files = {{"static/big.bin", file}};
  auto server = start(options);
  const long before = rss_kib(server->pid());
  std::vector<std::unique_ptr<e2e::Connection>> readers;
  // Nothing is read from these connections. A full copy of the file for each would take 1.5 GB,
  // far above the 100 MiB bound.
  for (int i = 0; i < 300; ++i) {
    readers.push_back(std::make_unique<e2e::Connection>(server->port()));
    ASSERT_TRUE(readers.back()->Send(e2e::RequestText("GET", "/static/big.bin"))) << i;
  }
  std::this_thread::sleep_for(2s);  // the server writes what the sockets take, then waits
  const long during = rss_kib(server->pid());
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer build starts far larger (shadow memory): there the growth counts.
  EXPECT_LT(during - before, 100 * 1024) << "RSS " << before << " kB before, " << during << " kB with 300 slow readers";
#else
  EXPECT_LT(during, 100 * 1024) << "RSS " << before << " kB before, " << during << " kB with 300 slow readers";
#endif
  // The 300 stalled readers are still connected here, so this also shows that they do not block
  // another client.
  auto whole = e2e::Call(server->port(), "GET", "/static/big.bin");
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->body == file) << "a reader that reads gets the whole file";
  readers.clear();
  expect_alive_and_clean(*server);
}

TEST(HostileE2E, FramesSentWithTheUpgradeBelongToTheWebsocket) {
  auto server = start();
  e2e::Connection c(server->port());
  // One packet: the upgrade request, then a ping the server must answer.
  ASSERT_TRUE(c.Send(upgrade("/ws/7/chat") + client_frame(0x9, "are you there")));
  auto head = c.ReadUntil("\r\n\r\n");
  ASSERT_TRUE(head) << "no answer to the upgrade";
  EXPECT_TRUE(head->starts_with("HTTP/1.1 101")) << *head;
  // Keyed by opcode because the pong and the greeting may come in either order. If one came twice,
  // the lookup of the other would yield an empty string and fail.
  std::map<int, std::string> frames;
  for (int i = 0; i < 2; ++i) {
    auto f = read_frame(c);
    ASSERT_TRUE(f) << "frame " << i;
    frames[f->opcode] = f->payload;
  }
  EXPECT_EQ(frames[0xA], "are you there") << "the ping came back as a pong";
  EXPECT_EQ(frames[0x1], R"({"code":200,"data":{"id":"7","channel":"chat"},"msg":"ws connect success"})");
  expect_alive_and_clean(*server);
}

TEST(HostileE2E, WebsocketGreetingsAreUtf8Text) {
  auto server = start();
  // The id must be the caller's own, so a path id of other bytes is
  // refused before the upgrade; the channel is any text.
  {
    e2e::Connection c(server->port());
    ASSERT_TRUE(c.Send(upgrade("/ws/%00%ff/x")));
    auto r = c.Read(5s);
    ASSERT_TRUE(r);
    EXPECT_NE(r->status, 101);
    EXPECT_NE(r->body.find("403"), std::string::npos) << r->body;
  }
  // In order: a byte that UTF-8 never uses, a lead byte without its continuation, a surrogate, a
  // code point above U+10FFFF, and an overlong slash.
  for (std::string target : {"/ws/7/%ff", "/ws/7/%c3%28", "/ws/7/%ed%a0%80", "/ws/7/%f4%90%80%80", "/ws/7/%c0%af"}) {
    e2e::Connection c(server->port());
    ASSERT_TRUE(c.Send(upgrade(target)));
    auto r = c.Read(5s);
    ASSERT_TRUE(r) << target;
    EXPECT_EQ(r->status, 400) << target;
  }
  e2e::Connection ok(server->port());
  ASSERT_TRUE(ok.Send(upgrade("/ws/7/%e2%82%ac%00chat")));
  auto head = ok.ReadUntil("\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_TRUE(head->starts_with("HTTP/1.1 101")) << *head;
  auto greeting = read_frame(ok);
  ASSERT_TRUE(greeting);
  EXPECT_EQ(greeting->opcode, 0x1);
  auto data = boost::json::parse(greeting->payload).at("data");
  // The explicit length 8 counts three bytes of the euro sign, the NUL and "chat"; without it the
  // expected text would end at the NUL.
  EXPECT_EQ(std::string_view(data.at("channel").as_string()), std::string_view("\xe2\x82\xac\0chat", 8));
  expect_alive_and_clean(*server);
}
