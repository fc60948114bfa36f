#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/database/database.h"
#include "common/global/runtime.h"
#include "platform/log/log.h"
#include "platform/sql/data_source.h"
#include "scratch_db.h"

namespace {

namespace sql = platform::sql;
using common::global::Runtime;

// The registry the set-ups of this file register in.
Runtime& runtime() {
  static Runtime& shared = *new Runtime;
  return shared;
}

common::global::Database record(std::string driver, std::string source) {
  common::global::Database c;
  c.Driver = std::move(driver);
  c.Source = std::move(source);
  c.MaxIdleConns = 2;
  c.MaxOpenConns = 4;
  return c;
}

// The levelled logger's lines of one call, read back from a log folder.
template <class F>
std::string logged(F&& f) {
  const auto dir = std::filesystem::temp_directory_path() / testsupport::UniqueName("setup_log");
  EXPECT_TRUE(runtime().LogOutput().Setup({"", dir.string(), "info", "file", 1024}));
  f();
  EXPECT_TRUE(runtime().LogOutput().Setup({"", "", "info", "", 0}));
  std::stringstream text;
  for (const auto& e : std::filesystem::directory_iterator(dir)) text << std::ifstream(e.path()).rdbuf();
  std::filesystem::remove_all(dir);
  return text.str();
}

TEST(SetupSimpleDatabase, RegistersTheHandleAndMasksTheSource) {
  const std::string source = testsupport::ServiceEnv("BRANDEL_MYSQL_SOURCE");
  auto ds = sql::ParseDataSource(sql::Dialect::kMysql, source);
  ASSERT_TRUE(ds);
  const std::string host = testsupport::UniqueName("host") + ".example";
  const std::string log =
      logged([&] { common::database::setupSimpleDatabase(runtime(), host, record("mysql", source)); });
  EXPECT_NE(log.find(host + " => \x1b[0;0;32m" + sql::MaskDataSource(source) + "\x1b[0m"), std::string::npos) << log;
  EXPECT_EQ(log.find(":" + ds->password + "@"), std::string::npos) << log;
  EXPECT_NE(log.find("\x1b[0;0;32mmysql connect success !\x1b[0m"), std::string::npos) << log;
  auto db = runtime().GetDb()[host];
  ASSERT_TRUE(db);
  EXPECT_EQ(db->dialect(), sql::Dialect::kMysql);
  int64_t one = 0;
  ASSERT_TRUE(db->Raw({"SELECT 1"}, [&](const sql::Row& r) { one = r.Int(0); }));
  EXPECT_EQ(one, 1);
}

TEST(SetupSimpleDatabase, ReloadReplacesTheHandleAndTheOldOneLivesWhileHeld) {
  const std::string host = testsupport::UniqueName("reload") + ".example";
  // The first handle of the process carries the access-policy engine for
  // good; the reload below replaces a later one.
  common::database::setupSimpleDatabase(runtime(), "first." + host,
                                        record("postgres", testsupport::ServiceEnv("BRANDEL_PG_SOURCE")));
  common::database::setupSimpleDatabase(runtime(), host,
                                        record("postgres", testsupport::ServiceEnv("BRANDEL_PG_SOURCE")));
  std::shared_ptr<sql::Database> held = runtime().GetDb()[host];
  ASSERT_TRUE(held);
  std::weak_ptr<sql::Database> watch = held;

  common::database::setupSimpleDatabase(runtime(), host,
                                        record("postgres", testsupport::ServiceEnv("BRANDEL_PG_SOURCE")));
  auto current = runtime().GetDb()[host];
  ASSERT_TRUE(current);
  EXPECT_NE(current, held);
  // A request that took the old handle before the reload still works on it.
  int64_t two = 0;
  ASSERT_TRUE(held->Raw({"SELECT 2"}, [&](const sql::Row& r) { two = r.Int(0); }));
  EXPECT_EQ(two, 2);
  // Once its last holder lets go, the old handle is gone: nothing leaks.
  held.reset();
  EXPECT_TRUE(watch.expired());
  // One access-policy engine, under every host, kept across the reload.
  auto& rt = runtime();
  ASSERT_TRUE(rt.GetCasbinKey(host));
  EXPECT_EQ(rt.GetCasbinKey(host), rt.GetCasbinKey("first." + host));
  EXPECT_EQ(current->dialect(), sql::Dialect::kPostgres);
}

TEST(SetupSimpleDatabase, DriverTableHasTheThreeDrivers) {
  const auto& t = common::database::DriverTable();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_TRUE(t.count("mysql") && t.count("postgres") && t.count("sqlserver"));
}

using SetupDeathTest = ::testing::Test;

TEST_F(SetupDeathTest, ConnectFailureEndsTheProcessWithTheRedLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto fail = [](std::string driver, std::string source) {
    ::dup2(2, 1);  // the levelled logger writes on standard output
    common::database::setupSimpleDatabase(runtime(), "*", record(std::move(driver), std::move(source)));
  };
  EXPECT_EXIT(fail("mysql", "u:secretpw@tcp(127.0.0.1:1)/d?timeout=1s"), ::testing::ExitedWithCode(1),
              "\x1b\\[0;0;31mmysql connect error :\x1b\\[0m");
  EXPECT_EXIT(fail("postgres", "host=127.0.0.1 port=1 user=u password=secretpw dbname=d"), ::testing::ExitedWithCode(1),
              "postgres connect error :");
  EXPECT_EXIT(fail("oracle", "whatever"), ::testing::ExitedWithCode(1), "oracle connect error :");
}

}  // namespace
