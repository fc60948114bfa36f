// The running server against faults found from the outside: fatal set-up
// failures during a reload, reloads of files that cannot be applied, a
// reload after the queue's Redis restarted, log lines that reach the file
// at once and that a client cannot split, and answers that name no library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "harness.h"
#include "own_services.h"
#include "wait.h"

namespace {

using e2e::BrandelServer;
using namespace std::chrono_literals;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the first `from` in the settings file (the watcher applies it).
void edit_settings(const BrandelServer& server, const std::string& from, const std::string& to) {
  const auto path = std::filesystem::path(server.dir()) / "config/settings.yml";
  std::string text = read_file(path);
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  std::ofstream(path, std::ios::trunc) << text;
}

struct ReloadFault {
  const char* name;
  std::string from, to;
  const char* line;
};

TEST(FrameFaultsE2E, FatalSetUpFailureDuringReloadEndsWithItsLineAndStatusOne) {
  const std::string source = e2e::RequiredEnv("BRANDEL_MYSQL_SOURCE");
  const std::string wrong_password = "brandel:not-the-password@" + source.substr(source.find("@") + 1);
  const ReloadFault faults[] = {
      {"unknown logger level", "level: warn", "level: bogus",
       "get logger level error, Unknown Level String: 'bogus', defaulting to InfoLevel"},
      {"wrong database password", source, wrong_password, "mysql connect error :"},
      {"unreachable cache Redis",
       "  database:", "  cache: {redis: {addr: '127.0.0.1:1'}}\n  database:", "cache setup error, "},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    BrandelServer server;
    ASSERT_TRUE(server.Start()) << server.Err();
    edit_settings(server, f.from, f.to);
    const auto exit = server.Wait(15s);
    EXPECT_EQ(exit.status, 1) << exit.err;
    // The database set-up reports on the levelled logger (standard output).
    const std::string said = exit.out + exit.err;
    EXPECT_NE(said.find(f.line), std::string::npos) << said;
    EXPECT_EQ(said.find("terminate called"), std::string::npos) << said;
    EXPECT_EQ(said.find("not-the-password"), std::string::npos) << said;
  }
}

std::string log_file_text(const BrandelServer& server) {
  return read_file(std::filesystem::path(server.dir()) / "temp/logs/brandel.log");
}

// Lines reach the file as they are written (each is flushed), not at the
// end: polled for 10 s, which a loaded machine needs and a line held back
// until the server ends never meets.
bool file_gets(const BrandelServer& server, const std::string& needle) {
  return testsupport::WaitUntil([&] { return log_file_text(server).find(needle) != std::string::npos; }, 10s, 100ms);
}

size_t count_of(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(FrameFaultsE2E, FileLogLinesReachTheFileWhileServingAndSurviveTermination) {
  BrandelServer server;
  edit_settings(server, "level: warn", "level: info\n    stdout: file\n    cap: 64");
  ASSERT_TRUE(server.Start()) << server.Err();
  const std::string connected = "connect success !";
  ASSERT_TRUE(file_gets(server, connected)) << log_file_text(server);
  // A reload runs the database set-up again: its line is in the file while
  // the server goes on serving.
  edit_settings(server, "timeout: 3600", "timeout: 3601");
  EXPECT_TRUE(testsupport::WaitUntil([&] { return count_of(log_file_text(server), connected) >= 2; }, 10s, 100ms))
      << log_file_text(server);
  ASSERT_TRUE(e2e::Call(server.port(), "GET", "/info"));
  const std::string before = log_file_text(server);
  ::kill(server.pid(), SIGTERM);
  const auto exit = server.Wait(10s);
  EXPECT_EQ(exit.status, 128 + SIGTERM);
  EXPECT_TRUE(log_file_text(server).starts_with(before));
}

TEST(FrameFaultsE2E, ClientTextCannotSplitALogLine) {
  BrandelServer server(e2e::OnTokenDatabase({}));
  ASSERT_TRUE(server.Start()) << server.Err();
  const char* raws[] = {"%0a", "%0d%0a", "%1b", "%00", "%09"};
  for (size_t i = 0; i < std::size(raws); ++i) {
    const char* raw = raws[i];
    SCOPED_TRACE(raw);
    const std::string marker = "mark" + std::to_string(i) + "-";
    const std::string err_before = server.Err();
    const size_t lines_before = std::count(err_before.begin(), err_before.end(), '\n');
    auto r = e2e::Call(server.port(), "GET",
                       "/ws/1/" + marker + raw + "2030-01-01%20FAKE%20LINE?token=" + e2e::TestToken(1));
    ASSERT_TRUE(r);
    // The request's line is whole once a line end follows the marker; a line
    // the text split would end there, before "FAKE LINE".
    const auto whole = [&] {
      const std::string err = server.Err();
      const auto at = err.find(marker, err_before.size());
      return at != std::string::npos && err.find('\n', at) != std::string::npos;
    };
    ASSERT_TRUE(testsupport::WaitUntil(whole, 10s, 5ms)) << server.Err();
    const std::string err = server.Err();
    const size_t lines_after = std::count(err.begin(), err.end(), '\n');
    EXPECT_EQ(lines_after, lines_before + 1) << err;
    const auto at = err.find(marker);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string line = err.substr(at, err.find('\n', at) - at);
    EXPECT_NE(line.find("FAKE LINE"), std::string::npos) << line;
    for (char ch : line) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << line;
  }
}

TEST(FrameFaultsE2E, NoAnswerNamesALibrary) {
  BrandelServer server;
  ASSERT_TRUE(server.Start()) << server.Err();
  const e2e::HeaderList upgrade = {{"Upgrade", "websocket"},
                                   {"Connection", "Upgrade"},
                                   {"Sec-WebSocket-Version", "13"},
                                   {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
  const e2e::HeaderList bad_upgrade = {{"Upgrade", "websocket"}, {"Connection", "Upgrade"}};
  struct Asked {
    std::string target;
    e2e::HeaderList headers;
  } asked[] = {{"/info", {}},
               {"/nope", {}},
               {"/ws/1/c?token=" + e2e::TestToken(1), upgrade},
               {"/ws/1/c?token=" + e2e::TestToken(1), bad_upgrade},
               {"/static/x", {}}};
  for (const auto& a : asked) {
    e2e::Connection c(server.port());
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.Send(e2e::RequestText("GET", a.target, a.headers)));
    auto r = c.Read(5s, true);
    ASSERT_TRUE(r) << a.target;
    const std::string server_header = r->Header("Server");
    EXPECT_TRUE(server_header.empty() || server_header == "brandel") << a.target << " " << server_header;
  }
}

// Waits until the server's standard error holds `needle` `times` times.
bool err_gets(const BrandelServer& server, const std::string& needle, size_t times = 1,
              std::chrono::milliseconds within = 10s) {
  return testsupport::WaitUntil([&] { return count_of(server.Err(), needle) >= times; }, within, 20ms);
}

constexpr const char* kApplied = "!!! config change and reload";

// An empty settings file (as an editor leaves it between truncating and
// writing) and one that cannot be read are skipped as an unparseable one
// is; the next good edit is applied.
TEST(FrameFaultsE2E, EmptyOrUnreadableSettingsFileIsSkipped) {
  BrandelServer server;
  ASSERT_TRUE(server.Start()) << server.Err();
  const auto path = std::filesystem::path(server.dir()) / "config/settings.yml";
  const std::string good = read_file(path);

  std::ofstream(path, std::ios::trunc) << "\n# nothing yet\n";
  ASSERT_TRUE(err_gets(server, "config reload skipped: config/settings.yml: empty file")) << server.Err();

  // A folder in the file's place: it opens, but cannot be read.
  const auto folder = std::filesystem::path(server.dir()) / "config/folder";
  std::filesystem::create_directory(folder);
  std::filesystem::remove(path);
  std::filesystem::rename(folder, path);
  ASSERT_TRUE(err_gets(server, "config reload skipped: read config/settings.yml: Is a directory")) << server.Err();
  EXPECT_EQ(count_of(server.Err(), kApplied), 0u) << server.Err();

  std::filesystem::remove(path);
  std::ofstream(path) << good;
  ASSERT_TRUE(err_gets(server, kApplied)) << server.Err();
  auto r = e2e::Call(server.port(), "GET", "/info");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

// The listener is made once: a new host or port is applied to the settings
// but said to take effect at the next start, and the old port goes on serving.
TEST(FrameFaultsE2E, ReloadOfTheListenAddressSaysItAppliesAtTheNextStart) {
  BrandelServer server;
  ASSERT_TRUE(server.Start()) << server.Err();
  const std::string old_address = "127.0.0.1:" + std::to_string(server.port());
  const std::uint16_t next = e2e::FreePort();
  edit_settings(server, "port: " + std::to_string(server.port()), "port: " + std::to_string(next));
  ASSERT_TRUE(err_gets(server, "config reload: application host and port 127.0.0.1:" + std::to_string(next) +
                                   " apply at the next start; the server still listens on " + old_address))
      << server.Err();
  auto r = e2e::Call(server.port(), "GET", "/info");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);

  // An edit elsewhere says nothing of the address.
  edit_settings(server, "timeout: 3600", "timeout: 3601");
  ASSERT_TRUE(err_gets(server, kApplied, 2)) << server.Err();
  EXPECT_EQ(count_of(server.Err(), "apply at the next start"), 1u) << server.Err();
}

// The shared Redis client outlives its server's restart: the next reload
// sets the queue up on a new connection, and the server goes on. Only a
// Redis that cannot be reached at the reload ends it.
TEST(FrameFaultsE2E, QueueRedisRestartedThenReloadedKeepsServing) {
  testsupport::OwnRedis redis;
  ASSERT_TRUE(redis.Start());
  BrandelServer server({.extra = "  queue:\n    redis:\n      addr: " + redis.addr() + "\n"});
  ASSERT_TRUE(server.Start()) << server.Err();

  redis.Stop();
  ASSERT_TRUE(redis.Start());
  ASSERT_EQ(redis.Command("INFO commandstats").find("cmdstat_info"), std::string::npos);
  edit_settings(server, "timeout: 3600", "timeout: 3601");
  ASSERT_TRUE(err_gets(server, kApplied)) << server.Err();
  EXPECT_TRUE(server.Running()) << server.Err();
  // The new queue asked the restarted server who it is, and the server answers.
  EXPECT_NE(redis.Command("INFO commandstats").find("cmdstat_info"), std::string::npos);
  auto r = e2e::Call(server.port(), "GET", "/info");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);

  redis.Stop();
  edit_settings(server, "timeout: 3601", "timeout: 3602");
  const auto exit = server.Wait(15s);
  EXPECT_EQ(exit.status, 1) << exit.err;
  EXPECT_NE(exit.err.find("queue setup error, redis " + redis.addr() + ": connect: Connection refused"),
            std::string::npos)
      << exit.err;
}

}  // namespace
