// End-to-end harness: runs the built brandel as a server in a temporary
// working folder and talks HTTP/1.1 to it over plain sockets.
//
//   e2e::BrandelServer server;                 // settings from DefaultSettings
//   ASSERT_TRUE(server.Start()) << server.Err();
//   auto r = e2e::Call(server.port(), "GET", "/info");
//   auto exit = server.Interrupt();           // SIGINT, then the exit status and output
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "process.h"
#include "scratch_db.h"
#include "wait.h"

namespace e2e {

using namespace std::chrono_literals;

struct HttpResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // First header of that name (case-insensitive); empty when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The request text: method, target, "Host", the given headers, and
// "Content-Length" when there is a body.
std::string RequestText(std::string_view method, std::string_view target, const HeaderList& headers = {},
                        std::string_view body = {});

// One client connection; requests on it are kept alive unless they say otherwise.
class Connection {
 public:
  explicit Connection(std::uint16_t port, const std::string& host = "127.0.0.1");
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool Send(std::string_view bytes);
  // Reads one answer (status line, headers, Content-Length or chunked body,
  // or until the close). nullopt when the connection ends first or on timeout.
  std::optional<HttpResponse> Read(std::chrono::milliseconds timeout = 10s, bool head = false);
  std::optional<HttpResponse> Call(std::string_view method, std::string_view target, const HeaderList& headers = {},
                                   std::string_view body = {});
  // True when the peer closes the connection (EOF or reset) within `timeout`
  // and sent nothing more before that.
  bool WaitClosed(std::chrono::milliseconds timeout);
  // Raw bytes, for what is not an HTTP answer (a websocket's): up to and
  // including `marker`, or exactly `count` bytes; nullopt when the
  // connection ends first or on timeout.
  std::optional<std::string> ReadUntil(std::string_view marker, std::chrono::milliseconds timeout = 10s);
  std::optional<std::string> ReadExactly(std::size_t count, std::chrono::milliseconds timeout = 10s);
  // Sends a byte every `every` until the peer closes the connection: how
  // long it kept it open, or nullopt when it still was after `within`.
  std::optional<std::chrono::milliseconds> TrickleUntilClosed(std::chrono::milliseconds every,
                                                              std::chrono::milliseconds within);
  void ShutdownWrite();

 private:
  int fd_ = -1;
  std::string pending_;  // bytes read past the last answer
};

// A one-off request on a connection of its own ("Connection: close").
std::optional<HttpResponse> Call(std::uint16_t port, std::string_view method, std::string_view target,
                                 const HeaderList& headers = {}, std::string_view body = {});

// `count` identical requests at once, each on a connection of its own:
// every connection is made first, then every request is sent before any
// answer is read, so that a slow machine stretches the setup, not the burst.
// With `align`, the sends start just after the next whole multiple of
// `align` on the steady clock (which every process of the machine shares).
struct BurstAnswers {
  std::vector<std::optional<HttpResponse>> answers;  // in sending order; nullopt where none came
  std::chrono::milliseconds took{};                  // from the first send to the last answer
};
BurstAnswers Burst(std::uint16_t port, std::size_t count, std::string_view method, std::string_view target,
                   std::chrono::milliseconds align = {});

// A loopback port that nothing listens on, kept from other test processes
// while this one runs (testsupport::ReservePort).
std::uint16_t FreePort();

// The environment variable or a test failure naming it.
std::string RequiredEnv(const char* name);

// The path of a program on PATH, or a test failure naming it.
std::string Which(const std::string& program);

// Today as "YYYY-MM-DD" in the zone that a test and its server share.
std::string Today();

// Settings for a server on `port`: mode, loopback host, the MySQL
// database of BRANDEL_MYSQL_SOURCE, and `extra` YAML lines appended
// under `settings:` (each indented by two blanks already).
std::string DefaultSettings(std::uint16_t port, std::string_view mode = "dev", std::string_view extra = {});

// The signing key of DefaultSettings, and a token under it for user
// `identity` (role "admin") that is valid for an hour.
inline constexpr std::string_view kTestSecret = "e2e-secret";
std::string TestToken(std::int64_t identity);

// Runs `brandel migrate` on `db` in a working folder of its own with the
// repository's seed scripts (the first user's password kAdminPassword);
// false, after a test failure saying why, when it fails.
inline constexpr const char* kAdminPassword = "Console-e2e-pw1";
bool Migrate(const testsupport::ScratchDatabase& db);
// The same on the console database `source` of `driver`.
bool Migrate(const std::string& driver, const std::string& source);

// A console database on MariaDB, made and migrated once per test program,
// whose users 1 (the seeded admin) and 7 hold the role admin: what a server
// needs for the tokens of TestToken(1) and TestToken(7) to stand at its
// token check.
const testsupport::ScratchDatabase& TokenDatabase();

// DefaultSettings with the console database of `db`.
std::string DefaultSettingsOn(const testsupport::ScratchDatabase& db, std::uint16_t port, std::string_view mode = "dev",
                              std::string_view extra = {});
// DefaultSettings with the console database `source` of `driver`.
std::string DefaultSettingsOn(const std::string& driver, const std::string& source, std::uint16_t port,
                              std::string_view mode = "dev", std::string_view extra = {});

struct Exit {
  int status = -1;  // exit status, 128 + signal, or -1 when it did not end in time
  std::string out, err;
  std::chrono::milliseconds took{0};
};

class BrandelServer {
 public:
  struct Options {
    std::string mode = "dev";
    std::string settings;                      // whole file; empty: DefaultSettings(port, mode, extra)
    std::string extra;                         // see DefaultSettings
    std::map<std::string, std::string> files;  // more files of the working folder
    std::vector<std::string> args;             // after "server -c config/settings.yml"
    std::uint16_t port = 0;                    // 0: FreePort()
  };

  BrandelServer();
  explicit BrandelServer(Options options);
  ~BrandelServer();  // kills the process if it still runs
  BrandelServer(const BrandelServer&) = delete;
  BrandelServer& operator=(const BrandelServer&) = delete;

  // Starts the process and waits until the port accepts connections.
  // False when the process ended first or the time ran out.
  bool Start(std::chrono::milliseconds timeout = 30s);
  // Starts without waiting for the port (for listen failures).
  void Spawn();

  std::uint16_t port() const { return port_; }
  const std::string& dir() const { return dir_.path(); }
  pid_t pid() const { return pid_; }
  bool Running();

  // Standard output and error so far.
  std::string Out() const;
  std::string Err() const;

  Exit Interrupt(std::chrono::milliseconds timeout = 10s);  // SIGINT, then Wait
  Exit Wait(std::chrono::milliseconds timeout = 10s);

 private:
  Options options_;
  testsupport::TempDir dir_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
  std::chrono::steady_clock::time_point signalled_;
};

// `options` with the settings of DefaultSettings (its port, mode and extra
// lines) on TokenDatabase, where TestToken's tokens stand; options that
// bring settings of their own are left as they are.
BrandelServer::Options OnTokenDatabase(BrandelServer::Options options);

}  // namespace e2e
