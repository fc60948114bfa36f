// The start-up steps over the process's three managers, in a working
// folder of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "error_text.h"
#include "server_tool/pools.h"
#include "support/process.h"

namespace {

using namespace server_tool;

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

// One test: the managers are the process's own, so the order of the steps
// matters, as it does at start-up.
TEST(PoolStartup, FilesEnvironmentAndSeasons) {
  testsupport::TempDir dir;
  InFolder in(dir.path());

  // Without pool files the managers stay empty and nothing fails.
  LoadPoolFiles();
  SetCurrentEnvironment("Common");
  EXPECT_EQ(GetGameServerLinkManager().GetGmUrl(), "");
  EXPECT_EQ(GetGameServerLinkManager().GetLoginUrl(), "");
  EXPECT_EQ(ErrorText(GetDBPoolManager().GetConn("Shared")), "Shared db pool not inited");
  EXPECT_EQ(ErrorText(GetRedisPoolManager().GetConn("User")), "User redis pool not inited");

  dir.Write("config/mysqls.json", R"({"Dev":{"Shared":{"DBHost":"127.0.0.1","DBPort":1}},
                                      "Common":{"Shared":{"DBHost":"127.0.0.1","DBPort":2}}})");
  dir.Write("config/gameServerLink.json", R"({"Common":{"GameMasterUrl":"http://gm","LoginUrl":"http://login"}})");
  dir.Write("config/redis.json", R"({"Common":{"User":{"Addr":"127.0.0.1:3"}}})");
  LoadPoolFiles();
  EXPECT_EQ(GetDBPoolManager().CurrentEnvironment(), "Dev") << "the file's first, until the environment is set";
  SetCurrentEnvironment("Common");
  EXPECT_EQ(GetDBPoolManager().CurrentEnvironment(), "Common");
  EXPECT_EQ(GetGameServerLinkManager().GetGmUrl(), "http://gm");
  EXPECT_EQ(GetGameServerLinkManager().GetLoginUrl(), "http://login");
  EXPECT_TRUE(GetDBPoolManager().GetConn("Shared")) << "opened without connecting";
  EXPECT_TRUE(GetRedisPoolManager().GetConn("User"));

  const ServerSeason servers[] = {
      {.ServerId = 1, .Db = {.DBHost = "127.0.0.1", .DBPort = 4}, .Cache = {.Addr = "127.0.0.1:5"}},
      {.ServerId = 2},  // no "Season" entries in the registry
  };
  ApplySeasonSettings(servers);
  EXPECT_TRUE(GetDBPoolManager().GetSeason(1));
  EXPECT_EQ(ErrorText(GetDBPoolManager().GetSeason(2)), "2 season db pool not inited");
  EXPECT_EQ(ErrorText(GetDBPoolManager().GetSeason(3)), "3 season db pool not inited");
  ASSERT_TRUE(GetRedisPoolManager().SeasonConfigOf(1));
  EXPECT_EQ(GetRedisPoolManager().SeasonConfigOf(1)->Addr, "127.0.0.1:5");
  EXPECT_EQ(&GetDBPoolManager(), &GetDBPoolManager()) << "one manager per process";
}

}  // namespace
