/*
 * Runs private MariaDB, Redis, NATS and MongoDB servers as child processes of the test. A
 * constructor reserves a port that the object keeps for life, Start spawns the server and polls
 * until it answers, and Stop or the destructor ends it through end(). The shared thread between
 * these is pid_: positive while there is a child to signal, -1 otherwise. Start overwrites pid_
 * without ending an earlier child, so Stop has to come between two calls of Start.
 */
#include "own_services.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "loopback.h"
#include "wait.h"

namespace testsupport {

namespace {

using namespace std::chrono_literals;

// A connection to the loopback port; -1 when nothing accepts it.
int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  // On success the caller owns the descriptor and has to close it; the polling loops below open a
  // new one at each try.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  ::close(fd);
  return -1;
}

// Returns without knowing whether the program could be run: a failed exec only ends the child with
// 127, which callers notice because the server never answers. A failed fork returns -1, which end
// and freeze ignore.
pid_t spawn(const std::vector<std::string>& argv) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Their start-up chatter is not the test's output.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// SIGCONT goes first because a stopped process keeps SIGTERM pending, and waitpid would then block
// for good. Resetting pid to -1 makes a second call do nothing, so a destructor may follow Stop,
// and a process number the system has reused is not signalled.
void end(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGCONT);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

// True when every thread of `pid` is stopped.
bool all_stopped(pid_t pid) {
  // If the task folder cannot be opened, the loop body does not run and ec makes the result false,
  // so a vanished process does not count as stopped.
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The state follows the name, which is in parentheses and may hold blanks.
    const auto name_end = stat.rfind(')');
    // In "12 (a b) S 1" the last parenthesis is at index 7 and the state at index 9, hence the +
    // 2. Searching from the end copes with a name that itself holds a parenthesis.
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) continue;  // the thread has ended
    const char state = stat[name_end + 2];
    // T is a thread stopped by a signal, t one stopped by a tracer; one thread in another state is
    // enough to keep waiting.
    if (state != 'T' && state != 't') return false;
  }
  return !ec;
}

// SIGSTOP stops a process only once one of its threads has run to take the
// signal, and on a loaded machine the others go on answering meanwhile:
// returns once every thread has stopped.
void freeze(pid_t pid) {
  // kill with -1 would signal every process the test is allowed to signal, and with 0 its own
  // process group.
  if (pid <= 0) return;
  ::kill(pid, SIGSTOP);
  (void)WaitUntil([&] { return all_stopped(pid); }, 10s, 1ms);
}

}  // namespace

// ---------------------------------------------------------------- MariaDB

OwnMariaDb::OwnMariaDb() : port_(ReservePort()) {
  // The server runs as mysql and writes its socket, log and data here.
  if (const passwd* pw = ::getpwnam("mysql"); pw) (void)::chown(dir_.path().c_str(), pw->pw_uid, pw->pw_gid);
}

// The server is gone before dir_ is destroyed, so nothing writes into the folder while it is being
// removed.
OwnMariaDb::~OwnMariaDb() { end(pid_); }

// Goes through the Unix socket in the server's folder and passes no password, because the install
// step sets up socket authentication for root. It therefore works before kUser exists.
RunResult OwnMariaDb::root_sql(const std::string& statements) const {
  return Run(
      {"/usr/bin/mariadb", "--no-defaults", "-uroot", "--socket=" + dir_.path() + "/mysql.sock", "-e", statements},
      dir_.path());
}

// The first start installs the data folder, launches the server and creates the account; later
// starts only launch it on the existing data. If a step after the launch fails, pid_ stays set, so
// the destructor still ends the process.
bool OwnMariaDb::Start() {
  const std::string d = dir_.path();
  // A temporary folder of its own: servers that share /tmp, as several
  // installs at once do, clash on the names of their temporary tables.
  const std::string tmp = d + "/tmp";
  if (!installed_) {
    std::filesystem::create_directories(tmp);
    // The constructor's chown covered only the outer folder; this one is created later, and the
    // server needs to write to it as mysql.
    if (const passwd* pw = ::getpwnam("mysql"); pw) (void)::chown(tmp.c_str(), pw->pw_uid, pw->pw_gid);
    auto r = Run({"/usr/bin/mariadb-install-db", "--no-defaults", "--user=mysql", "--datadir=" + d + "/data",
                  "--auth-root-authentication-method=socket", "--skip-test-db", "--tmpdir=" + tmp},
                 d);
    if (r.status != 0) {
      failure_ = "mariadb-install-db: " + r.out + r.err;
      return false;
    }
  }
  // --no-defaults keeps the machine's own option files out and has to be the first option.
  pid_ = spawn({"mariadbd", "--no-defaults", "--user=mysql", "--datadir=" + d + "/data", "--bind-address=127.0.0.1",
                "--port=" + std::to_string(port_), "--socket=" + d + "/mysql.sock", "--pid-file=" + d + "/mysql.pid",
                "--log-error=" + d + "/error.log", "--tmpdir=" + tmp, "--skip-name-resolve", "--skip-log-bin"});
  // Each try runs the command-line client, which exits with a non-zero status until the server
  // accepts the login and answers the query.
  if (!WaitUntil([&] { return root_sql("SELECT 1").status == 0; }, 60s, 50ms)) {
    failure_ = "mariadbd did not answer";
    return false;
  }
  if (!installed_) {
    // '%' admits the user from any host. Clients come in over TCP, and with name resolution off
    // their address would not match an account for localhost.
    const std::string user = std::string("'") + kUser + "'@'%'";
    auto r = root_sql("CREATE USER " + user + " IDENTIFIED BY '" + kPassword + "'; CREATE DATABASE " + kDatabase +
                      " CHARACTER SET utf8mb4; GRANT ALL ON " + kDatabase + ".* TO " + user + ";");
    if (r.status != 0) {
      failure_ = "creating the database: " + r.out + r.err;
      return false;
    }
    // Set only after the account and database exist, so a first start that failed earlier goes
    // through the installation again.
    installed_ = true;
  }
  return true;
}

void OwnMariaDb::Stop() { end(pid_); }

void OwnMariaDb::Freeze() { freeze(pid_); }

void OwnMariaDb::Thaw() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

std::string OwnMariaDb::Source(std::string_view params) const {
  std::string s = std::string(kUser) + ":" + kPassword + "@tcp(127.0.0.1:" + std::to_string(port_) + ")/" + kDatabase;
  if (!params.empty()) s += "?" + std::string(params);
  return s;
}

// The first line is blank when no step has failed, and a log file that does not exist yet adds
// nothing.
std::string OwnMariaDb::Log() const {
  std::ifstream in(dir_.path() + "/error.log");
  std::stringstream text;
  text << in.rdbuf();
  return failure_ + "\n" + text.str();
}

// ---------------------------------------------------------------- Redis

OwnRedis::OwnRedis() : port_(ReservePort()) {}

OwnRedis::~OwnRedis() { end(pid_); }

bool OwnRedis::Start() {
  pid_ = spawn({"redis-server", "--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "", "--appendonly",
                "no", "--dir", dir_.path()});
  // Command returns an empty string while the port refuses connections, and a server still loading
  // answers with an error line, so both keep the wait going. The comparison includes the line end
  // because Command keeps it.
  return WaitUntil([&] { return Command("PING") == "+PONG\r\n"; }, 10s, 20ms);
}

void OwnRedis::Stop() { end(pid_); }

OwnNats::OwnNats() : port_(ReservePort()) {}

OwnNats::~OwnNats() { end(pid_); }

bool OwnNats::Start() {
  pid_ = spawn({"nats-server", "-a", "127.0.0.1", "-p", std::to_string(port_)});
  // It greets every client with an INFO line once it listens.
  return WaitUntil(
      [&] {
        // An accepted connection alone does not show that the server is serving, so each try also
        // waits up to a second for the greeting. A short or different one counts as a failure and
        // is tried again.
        const int fd = connect_loopback(port_);
        if (fd < 0) return false;
        pollfd p{fd, POLLIN, 0};
        char buf[4] = {};
        const bool greeted =
            ::poll(&p, 1, 1000) > 0 && ::recv(fd, buf, 4, 0) == 4 && std::string_view(buf, 4) == "INFO";
        ::close(fd);
        return greeted;
      },
      10s, 20ms);
}

// Opens a connection for this one command and collects bytes in got until a complete reply is
// there, however the network splits it.
std::string OwnRedis::Command(const std::string& command) const {
  const int fd = connect_loopback(port_);
  if (fd < 0) return {};
  const std::string line = command + "\r\n";
  std::string got, reply;
  // MSG_NOSIGNAL turns a connection closed by the server into a failed send; otherwise SIGPIPE
  // could end the test process.
  bool sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  // The limit covers the whole exchange, so a server that accepts but stays silent gives an empty
  // reply after about two seconds.
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (sent && std::chrono::steady_clock::now() < deadline) {
    if (const size_t eol = got.find("\r\n"); eol != std::string::npos) {
      if (got[0] != '$') {
        reply = got.substr(0, eol + 2);
        break;
      }
      // For "$5\r\nhello\r\n" eol is 2 and length is 5 + 2 = 7, counting the closing line end. The
      // reply is complete at 2 + 2 + 7 = 11 bytes, and "hello\r\n" is returned.
      const size_t length = std::stoul(got.substr(1, eol - 1)) + 2;
      if (got.size() >= eol + 2 + length) {
        reply = got.substr(eol + 2, length);
        break;
      }
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // The server closed the connection or the read failed; a partial reply is dropped and the
    // result stays empty.
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return reply;
}

// ---------------------------------------------------------------- MongoDB

OwnMongo::OwnMongo() : port_(ReservePort()) {}

OwnMongo::~OwnMongo() { Stop(); }

bool OwnMongo::Start() {
  pid_ = spawn({"node", BRANDEL_TEST_MONGO_SERVER, std::to_string(port_), dir_.path() + "/mongo.pid"});
  // Accepting a connection is enough here: the probe is closed at once and no reply is read.
  return WaitUntil(
      [&] {
        const int fd = connect_loopback(port_);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
      },
      20s, 50ms);
}

void OwnMongo::Stop() { end(pid_); }

void OwnMongo::Freeze() { freeze(pid_); }

void OwnMongo::Thaw() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

// The two-second limit replaces the MongoDB drivers' usual 30 seconds, so tests with a stopped or
// frozen server fail quickly.
std::string OwnMongo::Url() const {
  return "mongodb://127.0.0.1:" + std::to_string(port_) + "/?serverSelectionTimeoutMS=2000";
}

}  // namespace testsupport
