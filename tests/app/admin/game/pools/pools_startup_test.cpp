// The start-up steps over three managers of the test's own, in a working
// folder of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/admin/game/pools/pools.h"
#include "error_text.h"
#include "support/process.h"

namespace {

using namespace app::admin::game::pools;

// Runs the test body in `dir` as the working folder.
class InFolder {
 public:
  explicit InFolder(const std::string& dir) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

// One test: the steps run in order on the same managers, as they do at
// start-up.
TEST(PoolStartup, FilesEnvironmentAndSeasons) {
  testsupport::TempDir dir;
  InFolder in(dir.path());
  Pools pools;

  // Without pool files the managers stay empty and nothing fails.
  pools.LoadPoolFiles();
  pools.SetCurrentEnvironment("Common");
  EXPECT_EQ(pools.gameServerLinkManager.GetGmUrl(), "");
  EXPECT_EQ(pools.gameServerLinkManager.GetLoginUrl(), "");
  EXPECT_EQ(ErrorText(pools.dbPoolManager.GetConn("Shared")), "Shared db pool not inited");
  EXPECT_EQ(ErrorText(pools.redisPoolManager.GetConn("User")), "User redis pool not inited");

  dir.Write("config/mysqls.json", R"({"Dev":{"Shared":{"DBHost":"127.0.0.1","DBPort":1}},
                                      "Common":{"Shared":{"DBHost":"127.0.0.1","DBPort":2}}})");
  dir.Write("config/gameServerLink.json", R"({"Common":{"GameMasterUrl":"http://gm","LoginUrl":"http://login"}})");
  dir.Write("config/redis.json", R"({"Common":{"User":{"Addr":"127.0.0.1:3"}}})");
  pools.LoadPoolFiles();
  EXPECT_EQ(pools.dbPoolManager.CurrentEnvironment(), "Dev") << "the file's first, until the environment is set";
  pools.SetCurrentEnvironment("Common");
  EXPECT_EQ(pools.dbPoolManager.CurrentEnvironment(), "Common");
  EXPECT_EQ(pools.gameServerLinkManager.GetGmUrl(), "http://gm");
  EXPECT_EQ(pools.gameServerLinkManager.GetLoginUrl(), "http://login");
  EXPECT_TRUE(pools.dbPoolManager.GetConn("Shared")) << "opened without connecting";
  EXPECT_TRUE(pools.redisPoolManager.GetConn("User"));

  const ServerSeason servers[] = {
      {.ServerId = 1, .Db = {.DBHost = "127.0.0.1", .DBPort = 4}, .Cache = {.Addr = "127.0.0.1:5"}},
      {.ServerId = 2},  // no "Season" entries in the registry
  };
  pools.ApplySeasonSettings(servers);
  EXPECT_TRUE(pools.dbPoolManager.GetSeason(1));
  EXPECT_EQ(ErrorText(pools.dbPoolManager.GetSeason(2)), "2 season db pool not inited");
  EXPECT_EQ(ErrorText(pools.dbPoolManager.GetSeason(3)), "3 season db pool not inited");
  ASSERT_TRUE(pools.redisPoolManager.SeasonConfigOf(1));
  EXPECT_EQ(pools.redisPoolManager.SeasonConfigOf(1)->Addr, "127.0.0.1:5");
}

}  // namespace
