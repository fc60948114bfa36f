// The game server registry against its own game databases.
#include "app/admin/game/state/game_server_info.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/admin/game/state/state.h"
#include "game_fixture.h"
#include "process.h"

namespace {

using app::admin::game::GameServerInfo;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using testsupport::GameServerRow;

// The registry of a game state of the test's own, over pools read from the
// fixture's own pool file.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { Load({}); }
  void Load(const testsupport::GameFileOptions& options) {
    state_ = std::make_unique<app::admin::game::State>();
    game_.WriteGameFiles(dir_.path(), options);
    ASSERT_TRUE(state_->pools.dbPoolManager.InitPools(dir_.path() + "/config/mysqls.json"));
    registry_ = &state_->gameServerInfoManager;
  }
  std::map<int32_t, GameServerInfo> Servers() const {
    return registry_->Read([](const auto& servers) { return servers; });
  }
  // The lines the registry writes while `f` runs.
  template <class F>
  std::string LinesOf(F&& f) {
    CaptureStdout();
    f();
    return GetCapturedStdout();
  }

  testsupport::GameDatabases game_;
  testsupport::TempDir dir_;
  std::unique_ptr<app::admin::game::State> state_;
  app::admin::game::GameServerInfoManager* registry_ = nullptr;
};

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(Registry, ReadsEveryColumnOfEveryRow) {
  game_.AddGameServer({.ServerID = 7,
                       .ServerName = "七区",
                       .ServerStatus = 4,
                       .CanCreateRole = 1,
                       .OpenTime = 1714521600,
                       .OpenShowTime = 1714525200,
                       .DBConfigs = R"({"Season":{"DBHost":"10.0.0.7","DBPort":3306,"DBUser":"u","DBPwd":"pw",)"
                                    R"("DBName":"season7","MaxOpenNum":8}})",
                       .MemCacheConfigs = R"({"Season":{"Addr":"10.0.0.7:6379","AuthPwd":"pw2","DBIndex":3}})",
                       .CurrentArea = 70,
                       .NextArea = 71,
                       .ClientVersion = "1.0.6"});
  EXPECT_EQ(LinesOf([&] { registry_->RefreshAllGameServerInfo(); }), "");
  auto servers = Servers();
  ASSERT_EQ(servers.size(), 1u);
  const GameServerInfo& s = servers.at(7);
  EXPECT_EQ(s.ServerName, "七区");
  EXPECT_EQ(s.ServerStatus, 4);
  EXPECT_EQ(s.CanCreateRole, 1);
  EXPECT_EQ(s.OpenTime, 1714521600);
  EXPECT_EQ(s.OpenShowTime, 1714525200);
  EXPECT_EQ(s.CurrentArea, 70);
  EXPECT_EQ(s.NextArea, 71);
  EXPECT_EQ(s.ClientVersion, "1.0.6");
  EXPECT_EQ(s.DBConfigs.at("Season").DBName, "season7");
  EXPECT_EQ(s.DBConfigs.at("Season").DBPwd, "pw");
  EXPECT_EQ(s.DBConfigs.at("Season").MaxOpenNum, 8);
  EXPECT_EQ(s.MemCacheConfigs.at("Season").DBIndex, 3);

  // The registry keeps the passwords; only its answers' copies blank them.
  const GameServerInfo shown = app::admin::game::WithoutPasswords(s);
  EXPECT_EQ(shown.DBConfigs.at("Season").DBPwd, "");
  EXPECT_EQ(shown.MemCacheConfigs.at("Season").AuthPwd, "");
  EXPECT_EQ(shown.DBConfigs.at("Season").DBUser, "u");
  EXPECT_EQ(Servers().at(7).MemCacheConfigs.at("Season").AuthPwd, "pw2");
}

TEST_F(Registry, RowsThatCannotBeReadAreLoggedAndSkipped) {
  struct Case {
    GameServerRow row;
    bool kept;
    std::string line;  // what the error line holds
  } cases[] = {
      {{.ServerID = 1, .DBConfigs = std::nullopt},
       false,
       "[ERROR] [Error]Unmarshal DBConfigs err=unexpected end of JSON input"},
      {{.ServerID = 2, .DBConfigs = ""}, false, "[ERROR] [Error]Unmarshal DBConfigs err=unexpected end of JSON input"},
      {{.ServerID = 3, .DBConfigs = "null", .MemCacheConfigs = "null"}, true, ""},
      {{.ServerID = 4, .DBConfigs = "{\"Season\":"}, false, "[Error]Unmarshal DBConfigs err=json: "},
      {{.ServerID = 5, .DBConfigs = "[1]"}, false, "[Error]Unmarshal DBConfigs err=expected an object"},
      {{.ServerID = 6, .DBConfigs = R"({"Season":{"DBPort":"3306"}})"}, false, "[Error]Unmarshal DBConfigs err="},
      {{.ServerID = 7, .MemCacheConfigs = std::nullopt}, false, "[Error]Unmarshal MemCacheConfigs err="},
      {{.ServerID = 8, .MemCacheConfigs = R"({"Season":{"DBIndex":1.5}})"},
       false,
       "[Error]Unmarshal MemCacheConfigs err="},
      {{.ServerID = 9, .ServerName = std::nullopt},
       false,
       "[Error]scan game_server err=Scan error on column index 1, name \"ServerName\""},
      {{.ServerID = 10, .ClientVersion = std::nullopt}, false, "[Error]scan game_server err="},
      {{.ServerID = 11, .OpenTime = std::nullopt}, false, "name \"OpenTime\": converting NULL"},
  };
  for (const auto& c : cases) game_.AddGameServer(c.row);
  // A status beyond 32 bits, which only the game side's own writes can store.
  game_.Exec("Module", "ALTER TABLE `game_server` MODIFY `CanCreateRole` BIGINT NULL");
  game_.AddGameServer({.ServerID = 13});
  game_.Exec("Module", "UPDATE `game_server` SET `CanCreateRole` = 3000000000 WHERE `ServerID` = 13");

  const std::string lines = LinesOf([&] { registry_->RefreshAllGameServerInfo(); });
  auto servers = Servers();
  for (const auto& c : cases) {
    EXPECT_EQ(servers.contains(c.row.ServerID), c.kept) << c.row.ServerID;
    if (!c.line.empty()) {
      EXPECT_NE(lines.find(c.line), std::string::npos) << c.line << "\n" << lines;
    }
  }
  EXPECT_FALSE(servers.contains(13));
  EXPECT_NE(lines.find("name \"CanCreateRole\": value 3000000000 out of range"), std::string::npos) << lines;
  EXPECT_TRUE(servers.at(3).DBConfigs.empty());
  EXPECT_TRUE(servers.at(3).MemCacheConfigs.empty());
  // One line per skipped row, each on the simple logger's error level.
  EXPECT_EQ(CountOf(lines, "\n"), 11) << lines;
  EXPECT_EQ(CountOf(lines, " [ERROR] [Error]"), 11) << lines;
}

TEST_F(Registry, AReloadReplacesEntriesAndNeverRemovesOne) {
  game_.AddGameServer({.ServerID = 1, .ServerName = "S1"});
  game_.AddGameServer({.ServerID = 2, .ServerName = "S2"});
  registry_->RefreshAllGameServerInfo();
  game_.Exec("Module", "DELETE FROM `game_server` WHERE `ServerID` = 1");
  game_.Exec("Module", "UPDATE `game_server` SET `ServerName` = 'S2b'");
  game_.AddGameServer({.ServerID = 3, .ServerName = "S3"});
  registry_->RefreshAllGameServerInfo();
  auto servers = Servers();
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_EQ(servers.at(1).ServerName, "S1");
  EXPECT_EQ(servers.at(2).ServerName, "S2b");
  EXPECT_EQ(servers.at(3).ServerName, "S3");

  // A row that turns unreadable keeps its last good values.
  game_.Exec("Module", "UPDATE `game_server` SET `DBConfigs` = '' WHERE `ServerID` = 3");
  game_.Exec("Module", "UPDATE `game_server` SET `ServerName` = 'S3b' WHERE `ServerID` = 3");
  LinesOf([&] { registry_->RefreshAllGameServerInfo(); });
  EXPECT_EQ(Servers().at(3).ServerName, "S3");
}

TEST_F(Registry, WithoutTheModulePoolNothingChangesAndTheFailureIsLogged) {
  game_.AddGameServer({.ServerID = 1, .ServerName = "S1"});
  registry_->RefreshAllGameServerInfo();
  auto full = std::move(state_);
  Load({.pools = {"Shared", "Config", "User"}});
  EXPECT_EQ(CountOf(LinesOf([&] { registry_->RefreshAllGameServerInfo(); }),
                    "[ERROR] GetGameServerInfoManager GetConn Module err:Module db pool not inited\n"),
            1);
  EXPECT_TRUE(Servers().empty());
  std::string lines = LinesOf([&] {
    EXPECT_FALSE(registry_->UpdServerInfoClientVersion("1.0.7"));
    EXPECT_FALSE(registry_->UpdServerInfoStatus(1, 3));
  });
  EXPECT_NE(lines.find("[ERROR] GetGameServerInfoManager GetConn Module err:Module db pool not inited\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("[ERROR] UpdServerInfoStatus GetConn Module err:Module db pool not inited\n"), std::string::npos)
      << lines;
  EXPECT_EQ(game_.Rows("Module", "SELECT `ServerStatus`, `ClientVersion` FROM `game_server`"),
            (std::vector<std::vector<std::string>>{{"0", ""}}));
}

TEST_F(Registry, AFailedSelectIsLoggedAndChangesNothing) {
  game_.AddGameServer({.ServerID = 1, .ServerName = "S1"});
  registry_->RefreshAllGameServerInfo();
  game_.Exec("Module", "ALTER TABLE `game_server` DROP COLUMN `NextArea`");
  const std::string lines = LinesOf([&] { registry_->RefreshAllGameServerInfo(); });
  EXPECT_NE(lines.find("[ERROR] GetGameServerInfoManager Query Module err:"), std::string::npos) << lines;
  EXPECT_EQ(Servers().at(1).ServerName, "S1");
}

TEST_F(Registry, ClientVersionAndStatusWriteTheTableOnly) {
  game_.AddGameServer({.ServerID = 1, .ServerName = "S1", .ClientVersion = "1.0.6"});
  game_.AddGameServer({.ServerID = 2, .ServerName = "S2", .ClientVersion = "1.0.5"});
  registry_->RefreshAllGameServerInfo();
  // Bound, never part of the statement.
  EXPECT_TRUE(registry_->UpdServerInfoClientVersion("1.0.7'; DROP TABLE game_server; --"));
  EXPECT_TRUE(registry_->UpdServerInfoStatus(2, 3));
  EXPECT_TRUE(registry_->UpdServerInfoStatus(999, 4));
  EXPECT_EQ(game_.Rows("Module", "SELECT `ServerID`, `ServerStatus`, `ClientVersion` FROM `game_server` ORDER BY 1"),
            (std::vector<std::vector<std::string>>{{"1", "0", "1.0.7'; DROP TABLE game_server; --"},
                                                   {"2", "3", "1.0.7'; DROP TABLE game_server; --"}}));
  EXPECT_EQ(Servers().at(2).ServerStatus, 0);
  EXPECT_EQ(Servers().at(1).ClientVersion, "1.0.6");
  registry_->RefreshAllGameServerInfo();
  EXPECT_EQ(Servers().at(2).ServerStatus, 3);

  game_.Exec("Module", "ALTER TABLE `game_server` DROP COLUMN `ServerStatus`");
  const std::string lines = LinesOf([&] { EXPECT_FALSE(registry_->UpdServerInfoStatus(2, 4)); });
  EXPECT_NE(lines.find("[ERROR] UpdServerInfoStatus UPDATE 2 ServerStatus err:"), std::string::npos) << lines;
  game_.Exec("Module", "ALTER TABLE `game_server` DROP COLUMN `ClientVersion`");
  const std::string version = LinesOf([&] { EXPECT_FALSE(registry_->UpdServerInfoClientVersion("x")); });
  EXPECT_NE(version.find("[ERROR] UpdServerInfoClientVersion UPDATE ClientVersion err:"), std::string::npos) << version;
}

TEST_F(Registry, SeasonSettingsOfEveryServerEmptyWhereThereAreNone) {
  game_.AddGameServer({.ServerID = 1,
                       .DBConfigs = game_.SeasonDBConfigs(),
                       .MemCacheConfigs = R"({"Season":{"Addr":"127.0.0.1:1","DBIndex":2},"Other":{}})"});
  game_.AddGameServer({.ServerID = 2, .DBConfigs = R"({"Shared":{"DBName":"x"}})"});
  registry_->RefreshAllGameServerInfo();
  auto seasons = registry_->SeasonSettings();
  ASSERT_EQ(seasons.size(), 2u);
  EXPECT_EQ(seasons[0].ServerId, 1);
  EXPECT_EQ(seasons[0].Db.DBName, game_.SeasonDatabaseName());
  EXPECT_EQ(seasons[0].Cache.DBIndex, 2);
  EXPECT_EQ(seasons[1].ServerId, 2);
  EXPECT_EQ(seasons[1].Db.DBName, "");
  EXPECT_EQ(seasons[1].Cache.Addr, "");

  // Handed to a pool manager, the first server's season pool reaches its database.
  state_->pools.ApplySeasonSettings(seasons);
  auto season = state_->pools.dbPoolManager.GetSeason(1);
  ASSERT_TRUE(season) << season.error().text;
  int64_t tables = 0;
  ASSERT_TRUE((*season)->Raw({"SELECT COUNT(*) FROM `season_role`"}, [&](const auto& row) { tables = row.Int(0); }));
  EXPECT_EQ(tables, 0);
  EXPECT_FALSE(state_->pools.dbPoolManager.GetSeason(2));
}

TEST_F(Registry, ReadersAndReloadsTakeTurns) {
  for (int id = 1; id <= 50; ++id) game_.AddGameServer({.ServerID = id, .ServerName = "S" + std::to_string(id)});
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        registry_->RefreshAllGameServerInfo();
        const size_t n = registry_->Read([](const auto& servers) { return servers.size(); });
        // A reader never sees a reload half done: the first reload fills all 50 at once.
        if (n != 0 && n != 50) torn = true;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(torn);
  EXPECT_EQ(Servers().size(), 50u);
}

}  // namespace
