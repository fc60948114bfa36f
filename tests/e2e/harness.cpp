#include "harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "loopback.h"
#include "platform/jwt/jwt.h"
#include "platform/sql/database.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

int connect_to(std::uint16_t port, const std::string& host) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads more bytes into `buf`; false on EOF, error or timeout.
bool read_more(int fd, std::string& buf, Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
  char chunk[16384];
  ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  buf.append(chunk, static_cast<std::size_t>(n));
  return true;
}

enum class Parse { kNeedMore, kDone, kBad };

// Parses one answer at the front of `buf`; on success removes it.
Parse parse_response(std::string& buf, bool head, bool at_eof, HttpResponse& out) {
  std::size_t end = buf.find("\r\n\r\n");
  if (end == std::string::npos) return at_eof ? Parse::kBad : Parse::kNeedMore;
  std::istringstream lines(buf.substr(0, end));
  std::string line;
  std::getline(lines, line);
  if (line.rfind("HTTP/1.", 0) != 0 || line.size() < 12) return Parse::kBad;
  HttpResponse r;
  r.status = std::atoi(line.c_str() + 9);
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    r.headers.emplace_back(line.substr(0, colon), value);
  }
  std::size_t body_start = end + 4;
  if (r.status >= 100 && r.status < 200 && r.status != 101) {  // interim answer: skip it
    buf.erase(0, body_start);
    return parse_response(buf, head, at_eof, out);
  }
  if (head || r.status == 204 || r.status == 304) {
    buf.erase(0, body_start);
    out = std::move(r);
    return Parse::kDone;
  }
  if (r.HasHeader("Content-Length")) {
    std::size_t length = std::strtoull(r.Header("Content-Length").c_str(), nullptr, 10);
    if (buf.size() - body_start < length) return at_eof ? Parse::kBad : Parse::kNeedMore;
    r.body = buf.substr(body_start, length);
    buf.erase(0, body_start + length);
    out = std::move(r);
    return Parse::kDone;
  }
  if (iequals(r.Header("Transfer-Encoding"), "chunked")) {
    std::size_t pos = body_start;
    std::string body;
    while (true) {
      std::size_t eol = buf.find("\r\n", pos);
      if (eol == std::string::npos) return at_eof ? Parse::kBad : Parse::kNeedMore;
      std::size_t size = std::strtoull(buf.c_str() + pos, nullptr, 16);
      if (size == 0) {
        std::size_t trailer_end = buf.find("\r\n\r\n", eol);
        if (trailer_end == std::string::npos) return at_eof ? Parse::kBad : Parse::kNeedMore;
        buf.erase(0, trailer_end + 4);
        r.body = std::move(body);
        out = std::move(r);
        return Parse::kDone;
      }
      if (buf.size() < eol + 2 + size + 2) return at_eof ? Parse::kBad : Parse::kNeedMore;
      body.append(buf, eol + 2, size);
      pos = eol + 2 + size + 2;
    }
  }
  if (!at_eof) return Parse::kNeedMore;  // the body runs to the close
  r.body = buf.substr(body_start);
  buf.clear();
  out = std::move(r);
  return Parse::kDone;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string HttpResponse::Header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return {};
}

bool HttpResponse::HasHeader(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return true;
  return false;
}

std::string RequestText(std::string_view method, std::string_view target, const HeaderList& headers,
                        std::string_view body) {
  std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  bool has_host = false;
  for (const auto& [k, v] : headers) has_host = has_host || iequals(k, "Host");
  if (!has_host) text += "Host: 127.0.0.1\r\n";
  for (const auto& [k, v] : headers) text += k + ": " + v + "\r\n";
  if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "\r\n";
  text += body;
  return text;
}

Connection::Connection(std::uint16_t port, const std::string& host) : fd_(connect_to(port, host)) {}

Connection::~Connection() {
  if (fd_ >= 0) ::close(fd_);
}

bool Connection::Send(std::string_view bytes) { return fd_ >= 0 && send_all(fd_, bytes); }

std::optional<HttpResponse> Connection::Read(std::chrono::milliseconds timeout, bool head) {
  if (fd_ < 0) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  bool eof = false;
  while (true) {
    HttpResponse r;
    Parse p = pending_.empty() && !eof ? Parse::kNeedMore : parse_response(pending_, head, eof, r);
    if (p == Parse::kDone) return r;
    if (p == Parse::kBad || eof) return std::nullopt;
    if (!read_more(fd_, pending_, deadline)) {
      if (Clock::now() >= deadline) return std::nullopt;
      eof = true;
    }
  }
}

std::optional<HttpResponse> Connection::Call(std::string_view method, std::string_view target,
                                             const HeaderList& headers, std::string_view body) {
  if (!Send(RequestText(method, target, headers, body))) return std::nullopt;
  return Read(10s, method == "HEAD");
}

bool Connection::WaitClosed(std::chrono::milliseconds timeout) {
  if (fd_ < 0) return true;
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::max<long>(1, left))) <= 0) continue;
    char chunk[4096];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return true;
    pending_.append(chunk, static_cast<std::size_t>(n));
    return false;
  }
  return false;
}

std::optional<std::string> Connection::ReadUntil(std::string_view marker, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (auto at = pending_.find(marker); at != std::string::npos) {
      std::string out = pending_.substr(0, at + marker.size());
      pending_.erase(0, at + marker.size());
      return out;
    }
    if (fd_ < 0 || !read_more(fd_, pending_, deadline)) return std::nullopt;
  }
}

std::optional<std::string> Connection::ReadExactly(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (pending_.size() < count)
    if (fd_ < 0 || !read_more(fd_, pending_, deadline)) return std::nullopt;
  std::string out = pending_.substr(0, count);
  pending_.erase(0, count);
  return out;
}

std::optional<std::chrono::milliseconds> Connection::TrickleUntilClosed(std::chrono::milliseconds every,
                                                                        std::chrono::milliseconds within) {
  const auto start = Clock::now();
  while (Clock::now() - start < within)
    if (!Send("x") || WaitClosed(every))
      return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return std::nullopt;
}

void Connection::ShutdownWrite() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

std::optional<HttpResponse> Call(std::uint16_t port, std::string_view method, std::string_view target,
                                 const HeaderList& headers, std::string_view body) {
  Connection c(port);
  HeaderList with_close = headers;
  with_close.emplace_back("Connection", "close");
  return c.Call(method, target, with_close, body);
}

BurstAnswers Burst(std::uint16_t port, std::size_t count, std::string_view method, std::string_view target,
                   std::chrono::milliseconds align) {
  struct Slot {
    int fd = -1;
    std::string buf;
    std::size_t index = 0;
  };
  const std::string request = RequestText(method, target, {{"Connection", "close"}});
  BurstAnswers burst;
  burst.answers.resize(count);
  std::vector<Slot> open;
  for (std::size_t i = 0; i < count; ++i) {
    const int fd = connect_to(port, "127.0.0.1");
    if (fd >= 0) open.push_back({.fd = fd, .index = i});
  }
  if (align.count() > 0) {
    const auto since = Clock::now().time_since_epoch();
    std::this_thread::sleep_until(
        Clock::time_point((since / align + 1) * align + 2ms));  // the burst starts on the step
  }
  const auto start = Clock::now();
  for (std::size_t i = open.size(); i-- > 0;) {
    if (send_all(open[i].fd, request)) continue;
    ::close(open[i].fd);
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
  }
  const auto deadline = start + 60s;
  while (!open.empty() && Clock::now() < deadline) {
    std::vector<pollfd> fds;
    for (const auto& s : open) fds.push_back({s.fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
    for (std::size_t i = open.size(); i-- > 0;) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char chunk[16384];
      ssize_t n = ::recv(open[i].fd, chunk, sizeof chunk, 0);
      if (n > 0) {
        open[i].buf.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      HttpResponse r;
      if (parse_response(open[i].buf, method == "HEAD", true, r) == Parse::kDone)
        burst.answers[open[i].index] = std::move(r);
      ::close(open[i].fd);
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  burst.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  for (auto& s : open) ::close(s.fd);
  return burst;
}

std::uint16_t FreePort() { return static_cast<std::uint16_t>(testsupport::ReservePort()); }

std::string RequiredEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) {
    ADD_FAILURE() << name << " is not set: run eval \"$(scripts/services start)\" first";
    return {};
  }
  return v;
}

std::string DefaultSettingsOn(const std::string& driver, const std::string& source, std::uint16_t port,
                              std::string_view mode, std::string_view extra) {
  std::string s = DefaultSettings(port, mode, extra);
  const std::string base = RequiredEnv("BRANDEL_MYSQL_SOURCE");
  s.replace(s.find(base), base.size(), source);
  if (driver != "mysql") s.replace(s.find("driver: mysql"), 13, "driver: " + driver);
  return s;
}

std::string DefaultSettingsOn(const testsupport::ScratchDatabase& db, std::uint16_t port, std::string_view mode,
                              std::string_view extra) {
  return DefaultSettingsOn(db.driver(), db.source(), port, mode, extra);
}

bool Migrate(const testsupport::ScratchDatabase& db) { return Migrate(db.driver(), db.source()); }

bool Migrate(const std::string& driver, const std::string& source) {
  testsupport::TempDir dir;
  dir.Write("config/settings.yml", DefaultSettingsOn(driver, source, FreePort()));
  for (const char* script : {"db-begin-mysql.sql", "db.sql", "db-end-mysql.sql", "pg.sql"}) {
    std::ifstream in(std::string(BRANDEL_SOURCE_DIR) + "/config/" + script, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    dir.Write("config/" + std::string(script), text.str());
  }
  auto migrated = testsupport::Run({testsupport::BrandelPath(), "migrate", "-c", "config/settings.yml"}, dir.path(),
                                   {{"BRANDEL_ADMIN_PASSWORD", kAdminPassword}});
  if (migrated.status != 0) {
    ADD_FAILURE() << "migrate failed (" << migrated.status << "):\n" << migrated.out << migrated.err;
    return false;
  }
  return true;
}

const testsupport::ScratchDatabase& TokenDatabase() {
  static testsupport::ScratchDatabase db(platform::sql::Dialect::kMysql, "brandel_tokens");
  static const bool made = [] {
    if (!Migrate(db)) return false;
    db.Exec(
        "INSERT INTO sys_user (user_id, username, nick_name, role_id, dept_id, post_id, status, create_by, update_by, "
        "created_at, updated_at) VALUES (7, 'seven', 'seven', 1, 1, 1, '2', 1, 1, CURRENT_TIMESTAMP, "
        "CURRENT_TIMESTAMP)");
    return true;
  }();
  EXPECT_TRUE(made) << "the token database was not migrated";
  return db;
}

BrandelServer::Options OnTokenDatabase(BrandelServer::Options options) {
  if (!options.settings.empty()) return options;
  if (options.port == 0) options.port = FreePort();
  options.settings = DefaultSettingsOn(TokenDatabase(), options.port, options.mode, options.extra);
  return options;
}

std::string TestToken(std::int64_t identity) {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  return platform::jwt::SignHS256({{"identity", identity},
                                   {"roleid", 1},
                                   {"rolekey", "admin"},
                                   {"nice", "admin"},
                                   {"datascope", "1"},
                                   {"rolename", "admin"},
                                   {"exp", now + 3600},
                                   {"orig_iat", now}},
                                  kTestSecret);
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

std::string Which(const std::string& program) {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
  for (std::string dir; std::getline(path, dir, ':');) {
    const std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  ADD_FAILURE() << program << " is not on PATH (scripts/setup installs it)";
  return program;
}

std::string DefaultSettings(std::uint16_t port, std::string_view mode, std::string_view extra) {
  std::string s =
      "settings:\n"
      "  application:\n"
      "    mode: " +
      std::string(mode) +
      "\n"
      "    host: 127.0.0.1\n"
      "    name: brandel\n"
      "    port: " +
      std::to_string(port) +
      "\n"
      "    readtimeout: 10\n"
      "    writertimeout: 10\n"
      "  logger:\n"
      "    path: temp/logs\n"
      "    level: warn\n"
      "    enableddb: false\n"
      "  jwt:\n"
      "    secret: " +
      std::string(kTestSecret) +
      "\n"
      "    timeout: 3600\n"
      "  database:\n"
      "    driver: mysql\n"
      "    source: '" +
      RequiredEnv("BRANDEL_MYSQL_SOURCE") +
      "'\n"
      // Without idle connections every statement connects anew, which on
      // PostgreSQL costs a process start each time.
      "    maxidleconns: 10\n";
  s += extra;
  return s;
}

BrandelServer::BrandelServer() : BrandelServer(Options{}) {}

BrandelServer::BrandelServer(Options options) : options_(std::move(options)) {
  port_ = options_.port ? options_.port : FreePort();
  dir_.Write("config/settings.yml",
             options_.settings.empty() ? DefaultSettings(port_, options_.mode, options_.extra) : options_.settings);
  for (const auto& [path, contents] : options_.files) dir_.Write(path, contents);
}

BrandelServer::~BrandelServer() {
  if (pid_ > 0 && !exit_status_) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
}

void BrandelServer::Spawn() {
  const std::string exe = testsupport::BrandelPath();
  const std::string out = dir() + "/stdout.txt", err = dir() + "/stderr.txt";
  std::vector<std::string> argv = {exe, "server", "-c", "config/settings.yml"};
  argv.insert(argv.end(), options_.args.begin(), options_.args.end());
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
    if (::chdir(dir().c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    _exit(127);
  }
}

bool BrandelServer::Running() {
  if (pid_ <= 0 || exit_status_) return false;
  int st = 0;
  if (::waitpid(pid_, &st, WNOHANG) == pid_) {
    exit_status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return false;
  }
  return true;
}

bool BrandelServer::Start(std::chrono::milliseconds timeout) {
  Spawn();
  bool accepting = false;
  testsupport::WaitUntil(
      [&] {
        if (!Running()) return true;
        const int fd = connect_to(port_, "127.0.0.1");
        if (fd >= 0) ::close(fd);
        return accepting = fd >= 0;
      },
      timeout, 50ms);
  return accepting;
}

std::string BrandelServer::Out() const { return read_file(dir() + "/stdout.txt"); }
std::string BrandelServer::Err() const { return read_file(dir() + "/stderr.txt"); }

Exit BrandelServer::Interrupt(std::chrono::milliseconds timeout) {
  signalled_ = Clock::now();
  if (pid_ > 0 && !exit_status_) ::kill(pid_, SIGINT);
  return Wait(timeout);
}

Exit BrandelServer::Wait(std::chrono::milliseconds timeout) {
  const auto start = signalled_.time_since_epoch().count() ? signalled_ : Clock::now();
  testsupport::WaitUntil([&] { return !Running(); }, timeout);
  Exit e;
  e.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  e.status = exit_status_.value_or(-1);
  e.out = Out();
  e.err = Err();
  return e;
}

}  // namespace e2e
