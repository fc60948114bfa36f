// Reading the pool files, and the managers that need no server: the link
// manager, the Redis manager (its pools connect on first use only) and the
// settings records.
#include <gtest/gtest.h>

#include "app/admin/game/pools/game_server_link_manager.h"
#include "app/admin/game/pools/pool_file.h"
#include "app/admin/game/pools/redis_pool_manager.h"
#include "error_text.h"
#include "platform/json/json.h"
#include "support/process.h"

namespace {

using namespace app::admin::game::pools;
using DBPools = std::map<std::string, DBConfig>;

// Lower-case, upper-case and mixed spellings all reach the same field, dbhost and DBPORT as well
// as maxidlenum. The unknown key Other holds a list on purpose: its value must not be checked
// against any kind, or the whole file would fail.
TEST(PoolFiles, KeysAreMatchedWithoutCaseAndUnknownOnesIgnored) {
  auto f = ParsePoolFile<DBPools>(R"({"Common":{"Shared":{"dbhost":"h","DBPORT":3306,"DbPwd":"pw",
      "MaxOpenNum":5,"maxidlenum":2,"IdleTimeout":30,"DBUser":"u","DBName":"n","QueueCap":9,"readtimeout":4,"WRITETIMEOUT":6,"Other":[1]}}})");
  ASSERT_TRUE(f) << f.error().text;
  const DBConfig& c = f->envs.at("Common").at("Shared");
  EXPECT_EQ(c.DBHost, "h");
  EXPECT_EQ(c.DBPort, 3306);
  EXPECT_EQ(c.DBPwd, "pw");
  EXPECT_EQ(c.MaxOpenNum, 5);
  EXPECT_EQ(c.MaxIdleNum, 2);
  EXPECT_EQ(c.IdleTimeout, 30);
  EXPECT_EQ(c.QueueCap, 9);
  EXPECT_EQ(c.ReadTimeout, 4);
  EXPECT_EQ(c.WriteTimeout, 6);
  EXPECT_EQ(f->first_env, "Common");
}

// The order of the text decides, not the order of the names: sorted, Alpha would come before Zeta.
// An environment whose value is null is no error and still counts, hence three.
TEST(PoolFiles, TheFirstEnvironmentOfTheFileComesFirst) {
  auto f = ParsePoolFile<GameServerLink>(R"({"Zeta":{"LoginUrl":"z"},"Alpha":{"LoginUrl":"a"},"Common":null})");
  ASSERT_TRUE(f) << f.error().text;
  EXPECT_EQ(f->first_env, "Zeta");
  EXPECT_EQ(f->envs.size(), 3u);
}

TEST(PoolFiles, BrokenFilesAreErrors) {
  // The cases go inward: text that is no complete JSON, a top level that is no object, an
  // environment that is no object, then single fields. A port must be a whole number, so "3306"
  // and 3306.5 are refused, and 99999999999 is refused because it lies beyond the 32-bit limit of
  // 2147483647 instead of being cut to fit.
  const char* cases[] = {
      "",
      "{",
      "[]",
      R"("Common")",
      R"({"Common":[]})",
      R"({"Common":{"Shared":{"DBPort":"3306"}}})",
      R"({"Common":{"Shared":{"DBPort":3306.5}}})",
      R"({"Common":{"Shared":{"DBPort":99999999999}}})",
      R"({"Common":{"Shared":[]}})",
  };
  for (const char* text : cases) EXPECT_FALSE(ParsePoolFile<DBPools>(text)) << text;
  using RedisPools = std::map<std::string, RedisConfig>;
  EXPECT_FALSE(ParsePoolFile<RedisPools>(R"({"Common":{"User":{"TwemProxySupport":"yes"}}})"));
}

TEST(PoolFiles, AMissingFileNamesItsPath) {
  auto f = ReadPoolFile<DBPools>("/nonexistent/config/mysqls.json");
  ASSERT_FALSE(f);
  // Position 0 means the message starts with this text. The system's reason after the colon is
  // left open.
  EXPECT_EQ(f.error().text.find("open /nonexistent/config/mysqls.json: "), 0u) << f.error().text;
}

TEST(PoolFiles, RecordsKeepTheirSecretsForDisplay) {
  const RedisConfig empty_prefix{.Addr = "h:1", .AuthPwd = "pw"};
  const auto shown = platform::json::serialize(platform::record::to_json(empty_prefix, {.mask_secrets = true}));
  // The whole text is compared, so the field order is fixed too. Zero numbers are written out,
  // while an empty Prefix is left out; the check with "SLG:" below shows where it goes once set.
  EXPECT_EQ(shown, R"({"MaxIdle":0,"IdleTimeout":0,"MaxActive":0,"Addr":"h:1","AuthPwd":"******","DBIndex":0,)"
                   R"("TwemProxySupport":false})");
  RedisConfig with_prefix = empty_prefix;
  with_prefix.Prefix = "SLG:";
  // Masking is an option of the call: without it the password is written as it is.
  const auto json = platform::json::serialize(platform::record::to_json(with_prefix));
  EXPECT_NE(json.find(R"("AuthPwd":"pw","DBIndex":0,"Prefix":"SLG:")"), std::string::npos) << json;
  const DBConfig db{.DBPwd = "secret"};
  EXPECT_NE(
      platform::json::serialize(platform::record::to_json(db, {.mask_secrets = true})).find(R"("DBPwd":"******")"),
      std::string::npos);
}

// Writes `text` as a pool file and loads it into `m`.
template <class Manager>
std::string Load(Manager& m, const std::string& text) {
  // The folder object ends with this call, so tests that switch environments afterwards rely on
  // what InitPools has already read.
  testsupport::TempDir dir;
  dir.Write("pool.json", text);
  auto r = m.InitPools(dir.path() + "/pool.json");
  // Success gives an empty text, so a test compares with "" and a failure prints its reason.
  return r ? "" : r.error().text;
}

TEST(GameServerLinkManager, URLsOfTheCurrentEnvironment) {
  GameServerLinkManager m;
  // A failed first load leaves both URLs empty; asking for them is no error.
  EXPECT_NE(ErrorText(m.InitPools("/nonexistent/config/gameServerLink.json")), "");
  EXPECT_EQ(m.GetGmUrl(), "");
  EXPECT_EQ(m.GetLoginUrl(), "");

  ASSERT_EQ(Load(m, R"({"Common":{"gamemasterurl":"http://gm/cmd","LoginUrl":"http://login/cmd"},
                        "Test":{"GameMasterUrl":"http://test-gm"}})"),
            "");
  EXPECT_EQ(m.CurrentEnvironment(), "Common");
  EXPECT_EQ(m.GetGmUrl(), "http://gm/cmd");
  EXPECT_EQ(m.GetLoginUrl(), "http://login/cmd");
  // Switching needs no second load. Test has no LoginUrl, and none is borrowed from Common.
  m.SetEnv("Test");
  EXPECT_EQ(m.GetGmUrl(), "http://test-gm");
  EXPECT_EQ(m.GetLoginUrl(), "");
  m.SetEnv("Absent");
  EXPECT_EQ(m.GetGmUrl(), "");

  // A broken file changes nothing.
  m.SetEnv("Common");
  EXPECT_NE(Load(m, R"({"Common":{"GameMasterUrl":)"), "");
  EXPECT_EQ(m.GetGmUrl(), "http://gm/cmd");
  EXPECT_EQ(m.CurrentEnvironment(), "Common");
}

TEST(RedisPoolManager, PoolsOfTheCurrentEnvironment) {
  RedisPoolManager m;
  EXPECT_EQ(ErrorText(m.GetConn("User")), "User redis pool not inited");
  ASSERT_EQ(Load(m, R"({"Common":{"User":{"Addr":"127.0.0.1:1"},"Rank":{"Addr":"127.0.0.1:2"}},
                        "Test":{"User":{"Addr":"127.0.0.1:3"}}})"),
            "");
  EXPECT_EQ(m.CurrentEnvironment(), "Common");
  // This handle is kept across the SetEnv calls below, to show what becomes of a pool the manager
  // has let go.
  auto user = m.GetConn("User");
  ASSERT_TRUE(user) << "built by InitPools, without connecting";
  EXPECT_EQ((*user)->ActiveCount(), 0);
  EXPECT_TRUE(m.GetConn("Rank"));
  EXPECT_EQ(ErrorText(m.GetConn("X")), "X redis pool not inited");

  m.SetEnv("Test");
  auto test_user = m.GetConn("User");
  ASSERT_TRUE(test_user);
  EXPECT_NE(*test_user, *user) << "replaced by the pool of the new environment";
  EXPECT_EQ(ErrorText(m.GetConn("Rank")), "Rank redis pool not inited") << "dropped";
  EXPECT_FALSE((*user)->GetString("k")) << "a holder of a dropped pool still runs on it (and fails to dial here)";

  // Rank comes back without reading the file again, so the settings of the other environments
  // outlive a switch.
  m.SetEnv("Common");
  EXPECT_TRUE(m.GetConn("Rank"));
  m.SetEnv("Absent");
  EXPECT_FALSE(m.GetConn("User"));

  // A broken file changes nothing.
  m.SetEnv("Common");
  auto before = m.GetConn("User");
  EXPECT_NE(Load(m, "[1,2]"), "");
  // Falling back to nullptr turns both results into plain pointers. Equal pointers mean the failed
  // load has not even rebuilt the pool.
  EXPECT_EQ(m.GetConn("User").value_or(nullptr), before.value_or(nullptr));
}

TEST(RedisPoolManager, SeasonSettingsAreKept) {
  RedisPoolManager m;
  EXPECT_FALSE(m.SeasonConfigOf(4));
  m.SetSeasonConfig(4, {.Addr = "season:6379", .DBIndex = 2});
  // The settings are found by season number only; the address is no name that GetConn knows.
  ASSERT_TRUE(m.SeasonConfigOf(4));
  EXPECT_EQ(m.SeasonConfigOf(4)->Addr, "season:6379");
  EXPECT_EQ(ErrorText(m.GetConn("season:6379")), "season:6379 redis pool not inited") << "no pool is built for them";
}

}  // namespace
