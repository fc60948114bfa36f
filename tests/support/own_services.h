// Servers of a test's own, each in a folder of its own on a free loopback
// port, for tests that stop, freeze or restart a database or Redis: the
// shared services of `scripts/services` serve other test processes and are
// never touched.
//
//   testsupport::OwnMariaDb db;
//   ASSERT_TRUE(db.Start()) << db.Log();
//   db.Stop();   // as an operator's shutdown; Start() brings it back on the same port
//   db.Freeze(); // SIGSTOP, once it holds: connections stay open, nothing answers; Thaw() resumes
//
// OwnMongo is the test MongoDB of tests/support/mongo, run the same way.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "process.h"

namespace testsupport {

class OwnMariaDb {
 public:
  OwnMariaDb();
  ~OwnMariaDb();  // thaws and stops it
  OwnMariaDb(const OwnMariaDb&) = delete;
  OwnMariaDb& operator=(const OwnMariaDb&) = delete;

  // Starts the server and waits until it answers; the first start creates
  // its data folder, the database kDatabase and its user. False (see Log())
  // when it does not come up.
  bool Start();
  // SIGTERM and waits for the end: the server closes its connections.
  void Stop();
  void Freeze();
  void Thaw();

  int port() const { return port_; }
  // The console data source of kDatabase, with `params` as its parameters.
  std::string Source(
      std::string_view params =
          "charset=utf8mb4&parseTime=True&loc=Local&timeout=1000ms&readTimeout=30s&writeTimeout=30s") const;
  // What went wrong: the failed step and the server's error log.
  std::string Log() const;

  static constexpr const char* kDatabase = "brandel";
  static constexpr const char* kUser = "brandel";
  static constexpr const char* kPassword = "own-db-pw";

 private:
  RunResult root_sql(const std::string& statements) const;

  TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool installed_ = false;
  std::string failure_;
};

class OwnRedis {
 public:
  OwnRedis();
  ~OwnRedis();  // stops it
  OwnRedis(const OwnRedis&) = delete;
  OwnRedis& operator=(const OwnRedis&) = delete;

  // Starts it (on the same port every time) and waits until it answers.
  bool Start();
  // SIGTERM and waits for the end; its clients see their connections closed.
  void Stop();

  std::string addr() const { return "127.0.0.1:" + std::to_string(port_); }
  // One command in the inline form; the reply's first line, or the whole
  // of a bulk reply. Empty when it does not answer.
  std::string Command(const std::string& command) const;

 private:
  TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A message bus of a test's own: what it publishes on the server's fixed
// subject reaches only the processes it starts, not every server that
// other test processes run on the shared bus at the same time.
class OwnNats {
 public:
  OwnNats();
  ~OwnNats();  // stops it
  OwnNats(const OwnNats&) = delete;
  OwnNats& operator=(const OwnNats&) = delete;

  // Starts it and waits until it accepts connections.
  bool Start();

  std::string url() const { return "nats://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_ = 0;
  pid_t pid_ = -1;
};

class OwnMongo {
 public:
  OwnMongo();
  ~OwnMongo();  // thaws and stops it
  OwnMongo(const OwnMongo&) = delete;
  OwnMongo& operator=(const OwnMongo&) = delete;

  // Starts it (empty, on the same port every time) and waits until it
  // accepts connections.
  bool Start();
  // SIGTERM and waits for the end: its clients see their connections closed
  // and new ones refused.
  void Stop();
  void Freeze();
  void Thaw();

  // Its connection string, given up on as quickly as TestMongoUrl's.
  std::string Url() const;
  pid_t pid() const { return pid_; }

 private:
  TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace testsupport
