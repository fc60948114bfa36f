// The game's MySQL pools against the test MariaDB.
#include "app/admin/game/pools/db_pool_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "error_text.h"
#include "support/process.h"
#include "support/tcp_proxy.h"
#include "support/wait.h"

namespace {

using app::admin::game::pools::DBConfig;
using app::admin::game::pools::DBPoolManager;
using app::admin::game::pools::GameDB;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) {
    ADD_FAILURE() << name << " is not set: run eval \"$(scripts/services start)\" first";
    return {};
  }
  return v;
}

DBConfig TestDB() {
  return {.MaxOpenNum = 4,
          .MaxIdleNum = 2,
          .DBHost = Env("BRANDEL_MYSQL_HOST"),
          .DBPort = std::atoi(Env("BRANDEL_MYSQL_PORT").c_str()),
          .DBUser = Env("BRANDEL_DB_USER"),
          .DBPwd = Env("BRANDEL_DB_PASSWORD"),
          .DBName = Env("BRANDEL_DB_NAME")};
}

// A pool file with one environment "Common" and the given pools.
std::string PoolFile(const std::map<std::string, DBConfig>& pools, const std::string& env = "Common") {
  boost::json::object envs;
  envs[env] = platform::record::to_json(pools);
  return boost::json::serialize(envs);
}

std::string Load(DBPoolManager& m, const std::string& text) {
  testsupport::TempDir dir;
  dir.Write("config/mysqls.json", text);
  auto r = m.InitPools(dir.path() + "/config/mysqls.json");
  return r ? "" : r.error().text;
}

// SELECT 1 on the pool: the first statement is where a pool connects.
platform::Result<int64_t> SelectOne(const GameDB& db) {
  int64_t one = 0;
  auto r = db->Raw({"SELECT 1"}, [&](const platform::sql::Row& row) { one = row.Int(0); });
  if (!r) return std::unexpected(r.error().message);
  return one;
}

// The real opener, counting its calls.
struct CountingOpener {
  std::shared_ptr<std::atomic<int>> opens = std::make_shared<std::atomic<int>>(0);
  app::admin::game::pools::GameDBOpener Get() const {
    return [opens = opens](const DBConfig& c) {
      ++*opens;
      // A slow open widens the window in which a second open could slip in.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return app::admin::game::pools::OpenGameDB(c);
    };
  }
};

TEST(DBPoolManager, ConcurrentFirstUsesOpenOnePool) {
  CountingOpener counter;
  DBPoolManager m(counter.Get());
  ASSERT_EQ(Load(m, PoolFile({{"Shared", TestDB()}, {"Module", TestDB()}})), "");
  std::vector<GameDB> got(32);
  std::vector<std::thread> threads;
  for (int i = 0; i < 32; ++i)
    threads.emplace_back([&, i] {
      auto db = m.GetConn("Shared");
      if (db) got[i] = *db;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(*counter.opens, 1);
  for (const auto& db : got) EXPECT_EQ(db, got[0]);
  ASSERT_TRUE(got[0]);
  EXPECT_EQ(SelectOne(got[0]).value_or(0), 1);
  EXPECT_EQ(m.GetConn("Shared").value_or(nullptr), got[0]) << "kept and returned on every later call";
  auto module = m.GetConn("Module");
  ASSERT_TRUE(module);
  EXPECT_NE(*module, got[0]);
  EXPECT_EQ(*counter.opens, 2);
}

TEST(DBPoolManager, NamesWithoutSettingsAreNotInited) {
  DBPoolManager m;
  ASSERT_EQ(Load(m, PoolFile({{"Shared", TestDB()}})), "");
  auto x = m.GetConn("X");
  ASSERT_FALSE(x);
  EXPECT_EQ(x.error().text, "X db pool not inited");
  auto season = m.GetSeason(7);
  ASSERT_FALSE(season);
  EXPECT_EQ(season.error().text, "7 season db pool not inited");
  m.SetSeasonConfig(8, DBConfig{});  // a server whose registry entry has no "Season"
  EXPECT_EQ(ErrorText(m.GetSeason(8)), "8 season db pool not inited");
  m.SetSeasonConfig(-3, TestDB());
  auto opened = m.GetSeason(-3);
  ASSERT_TRUE(opened) << opened.error().text;
  EXPECT_EQ(SelectOne(*opened).value_or(0), 1);
  EXPECT_EQ(m.GetSeason(-3).value_or(nullptr), *opened);
}

TEST(DBPoolManager, OpenPoolsOutliveTheirSettings) {
  CountingOpener counter;
  DBPoolManager m(counter.Get());
  boost::json::object envs;
  envs["Common"] =
      platform::record::to_json(std::map<std::string, DBConfig>{{"Shared", TestDB()}, {"Module", TestDB()}});
  envs["Other"] = platform::record::to_json(std::map<std::string, DBConfig>{{"Config", TestDB()}});
  ASSERT_EQ(Load(m, boost::json::serialize(envs)), "");
  EXPECT_EQ(m.CurrentEnvironment(), "Common") << "the environment the file names first";
  auto shared = m.GetConn("Shared");
  ASSERT_TRUE(shared);
  m.SetEnv("Other");
  EXPECT_EQ(m.GetConn("Shared").value_or(nullptr), *shared) << "an open pool stays";
  EXPECT_EQ(ErrorText(m.GetConn("Module")), "Module db pool not inited");
  EXPECT_TRUE(m.GetConn("Config"));
  m.SetSeasonConfig(1, TestDB());
  auto season = m.GetSeason(1);
  DBConfig changed = TestDB();
  changed.DBPort = 1;
  m.SetSeasonConfig(1, changed);
  EXPECT_EQ(m.GetSeason(1).value_or(nullptr), *season) << "later settings do not reach an open pool";
}

TEST(DBPoolManager, OpeningMakesNoConnection) {
  DBConfig down = TestDB();
  down.DBHost = "127.0.0.1";
  down.DBPort = 1;  // nothing listens there
  DBPoolManager m;
  m.SetSeasonConfig(2, down);
  auto db = m.GetSeason(2);
  ASSERT_TRUE(db) << db.error().text;
  EXPECT_EQ((*db)->MainPoolStats().open, 0);
  auto first = SelectOne(*db);
  ASSERT_FALSE(first) << "the first statement reports the failure";
  EXPECT_EQ(m.GetSeason(2).value_or(nullptr), *db);
}

TEST(DBPoolManager, AFailedOpenIsNotKept) {
  int calls = 0;
  DBPoolManager m([&](const DBConfig& c) -> platform::Result<GameDB> {
    if (++calls == 1) return std::unexpected("no pool today");
    return app::admin::game::pools::OpenGameDB(c);
  });
  m.SetSeasonConfig(3, TestDB());
  EXPECT_EQ(ErrorText(m.GetSeason(3)), "no pool today");
  EXPECT_TRUE(m.GetSeason(3));
  EXPECT_EQ(calls, 2);
}

TEST(DBPoolManager, TextFieldsAreTrimmed) {
  DBConfig c = TestDB();
  c.DBUser = "  " + c.DBUser + "  ";
  c.DBHost = " " + c.DBHost + "\t";
  c.DBName = "\n" + c.DBName + " ";
  c.DBPwd = " " + c.DBPwd + " ";
  auto db = app::admin::game::pools::OpenGameDB(c);
  ASSERT_TRUE(db) << db.error().text;
  auto one = SelectOne(*db);
  EXPECT_TRUE(one) << ErrorText(one);
}

// A user of this test alone, whose password holds the separators of a data
// source text; dropped again at the end.
class PasswordUser : public ::testing::Test {
 protected:
  const std::string user_ = "brandel_t21_" + std::to_string(getpid());
  const std::string password_ = "p@ss:w/rd;x";
  GameDB admin_;

  void SetUp() override {
    auto db = app::admin::game::pools::OpenGameDB(TestDB());
    ASSERT_TRUE(db);
    admin_ = *db;
    for (const char* host : {"127.0.0.1", "%"}) {
      auto r = admin_->Exec({"CREATE OR REPLACE USER ?@? IDENTIFIED BY ?", {user_, std::string(host), password_}});
      ASSERT_TRUE(r) << r.error().message;
    }
  }
  void TearDown() override {
    if (!admin_) return;
    for (const char* host : {"127.0.0.1", "%"})
      (void)admin_->Exec({"DROP USER IF EXISTS ?@?", {user_, std::string(host)}});
  }
  DBConfig UserDB(const std::string& password) const {
    DBConfig c = TestDB();
    c.DBUser = user_;
    c.DBPwd = password;
    c.DBName = "information_schema";  // open to every user
    return c;
  }
};

TEST_F(PasswordUser, APasswordWithSeparatorsConnects) {
  auto db = app::admin::game::pools::OpenGameDB(UserDB(password_));
  ASSERT_TRUE(db) << db.error().text;
  auto one = SelectOne(*db);
  EXPECT_TRUE(one) << ErrorText(one);
}

TEST_F(PasswordUser, AWrongPasswordIsRefusedWithoutBeingShown) {
  const std::string wrong = password_ + "@tcp(evil:1)/x?allowAllFiles=true";
  auto db = app::admin::game::pools::OpenGameDB(UserDB(wrong));
  ASSERT_TRUE(db);
  auto one = SelectOne(*db);
  ASSERT_FALSE(one);
  EXPECT_NE(one.error().text.find("Access denied"), std::string::npos) << one.error().text;
  EXPECT_EQ(one.error().text.find(wrong), std::string::npos) << one.error().text;
}

TEST(DBPoolManager, IdleConnectionsAreKeptUpToMaxIdleNum) {
  struct Case {
    int max_idle;
    int64_t idle;
  };
  for (const Case c : {Case{0, 0}, Case{-2, 0}, Case{1, 1}}) {
    DBConfig config = TestDB();
    config.MaxIdleNum = c.max_idle;
    auto db = app::admin::game::pools::OpenGameDB(config);
    ASSERT_TRUE(db);
    ASSERT_TRUE(SelectOne(*db));
    EXPECT_EQ((*db)->MainPoolStats().idle, c.idle) << "MaxIdleNum " << c.max_idle;
  }
}

// A pool whose server stops answering in the middle of the conversation (a
// proxy in front of it stops forwarding): a statement gives up once it has
// waited its limit, to read the answer of a short one or to hand over a
// long one (more than the sockets between them hold), and the pool answers
// again once the server does, on a new connection.
TEST(DBPoolManager, AStatementToAServerThatStopsAnsweringFailsAtItsLimit) {
  using namespace std::chrono_literals;
  struct Case {
    std::string what;
    int read, write;
    int waited;  // the limit the statement runs into
    std::vector<platform::sql::Value> params;
  } cases[] = {
      {"read 1 s", 1, 30, 1, {std::string("x")}},
      {"read 3 s", 3, 30, 3, {std::string("x")}},
      {"write 2 s", 30, 2, 2, {std::string(std::size_t{48} << 20, 'x')}},
  };
  for (const auto& c : cases) {
    testsupport::TcpProxy proxy(TestDB().DBPort);
    DBConfig config = TestDB();
    config.DBHost = "127.0.0.1";
    config.DBPort = proxy.port();
    config.ReadTimeout = c.read;
    config.WriteTimeout = c.write;
    DBPoolManager m;
    ASSERT_EQ(Load(m, PoolFile({{"Shared", config}})), "");
    auto db = m.GetConn("Shared");
    ASSERT_TRUE(db) << db.error().text;
    ASSERT_EQ(SelectOne(*db).value_or(0), 1) << c.what;

    proxy.Stop();
    const auto start = std::chrono::steady_clock::now();
    auto frozen = (*db)->Exec({"DO LENGTH(?)", c.params});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(frozen) << c.what;
    EXPECT_GE(took, std::chrono::seconds(c.waited) - 100ms) << c.what;
    // Not much later either: well before the other limit (30 s), which a
    // statement that ran into the wrong one would wait. Building and
    // sending a long statement comes first, which a loaded machine makes slow.
    EXPECT_LT(took, std::chrono::seconds(c.waited) + 15s) << c.what;

    proxy.Resume();
    // The pool's probe finds the server back within a second or two.
    platform::Result<int64_t> back;
    testsupport::WaitUntil([&] { return (back = SelectOne(*db)).has_value(); }, 10s, 50ms);
    EXPECT_EQ(back.value_or(0), 1) << c.what << ": " << ErrorText(back);
  }
}

// A pool on a proxy of the test's own, with a read limit of `seconds`.
DBConfig Behind(const testsupport::TcpProxy& proxy, int seconds) {
  DBConfig config = TestDB();
  config.DBHost = "127.0.0.1";
  config.DBPort = proxy.port();
  config.ReadTimeout = seconds;
  config.WriteTimeout = seconds;
  return config;
}

// Once a call found the server unreachable or out of time, the pool's next
// calls fail at once, naming that failure, until the server answers again;
// a refusal is an answer and changes nothing.
TEST(DBPoolManager, APoolWhoseServerFailedACallFailsTheNextAtOnceUntilItAnswersAgain) {
  using namespace std::chrono_literals;
  testsupport::TcpProxy proxy(TestDB().DBPort);
  DBConfig refused = TestDB();
  refused.DBHost = "127.0.0.1";
  refused.DBPort = 1;  // nothing listens there
  DBPoolManager m;
  ASSERT_EQ(Load(m, PoolFile({{"Shared", Behind(proxy, 2)}, {"Module", refused}})), "");
  auto shared = m.GetConn("Shared");
  auto module = m.GetConn("Module");
  ASSERT_TRUE(shared && module);

  auto bad = (*shared)->Exec({"SELEKT 1"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(SelectOne(*shared).value_or(0), 1) << "a refusal is no outage";

  proxy.Stop();
  struct Case {
    std::string what;
    GameDB db;
    std::chrono::milliseconds first_within;  // the first failure's own limit, with a second to spare
  } cases[] = {{"frozen", *shared, 3s}, {"refused", *module, 2s}};
  for (const auto& c : cases) {
    auto start = std::chrono::steady_clock::now();
    auto first = SelectOne(c.db);
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.first_within) << c.what;
    ASSERT_FALSE(first) << c.what;
    for (int i = 0; i < 3; ++i) {
      start = std::chrono::steady_clock::now();
      auto next = SelectOne(c.db);
      EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << c.what << ": well below the pool's limit";
      EXPECT_EQ(ErrorText(next), "not sent, the server failed an earlier call: " + first.error().text) << c.what;
    }
  }
  proxy.Resume();
  platform::Result<int64_t> back;
  EXPECT_TRUE(testsupport::WaitUntil([&] { return (back = SelectOne(*shared)).has_value(); }, 10s, 50ms))
      << ErrorText(back);
  EXPECT_FALSE(SelectOne(*module)) << "the refusing server stays failed";
}

// The calls that wait on a frozen server are few: past 16 on one pool, or 32
// on all the pools of a manager, a call fails at once; and every call that
// waits ends within its pool's limit, those waiting for one of the pool's
// connections at the first failure.
TEST(DBPoolManager, CallsWaitingOnAFrozenServerAreBounded) {
  using namespace std::chrono_literals;
  struct Case {
    int pools, threads_per_pool;
    std::string refusal;
    int refused;
  } cases[] = {
      {1, 20, "not sent, 16 calls already wait on the server", 4},
      {3, 16, "not sent, 32 calls already wait on the game databases", 16},
  };
  for (const auto& c : cases) {
    testsupport::TcpProxy proxy(TestDB().DBPort);
    std::map<std::string, DBConfig> settings;
    for (int p = 0; p < c.pools; ++p) settings["P" + std::to_string(p)] = Behind(proxy, 2);  // 4 connections each
    DBPoolManager m;
    ASSERT_EQ(Load(m, PoolFile(settings)), "");
    proxy.Stop();
    std::mutex lock;
    std::vector<std::string> errors;
    std::vector<std::chrono::steady_clock::duration> took;
    std::vector<std::thread> threads;
    for (const auto& [name, config] : settings) {
      auto db = m.GetConn(name);
      ASSERT_TRUE(db);
      for (int i = 0; i < c.threads_per_pool; ++i)
        threads.emplace_back([&, db = *db] {
          const auto start = std::chrono::steady_clock::now();
          auto r = SelectOne(db);
          std::lock_guard l(lock);
          took.push_back(std::chrono::steady_clock::now() - start);
          errors.push_back(ErrorText(r));
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), c.refusal), c.refused) << c.refusal;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), ""), 0);
    for (auto t : took) EXPECT_LT(t, 3s);
  }
}

}  // namespace
