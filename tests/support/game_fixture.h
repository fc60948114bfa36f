// The game side's MySQL databases and the files that name them, for the
// tests of the game operations.
//
// GameDatabases creates, on the MariaDB of `scripts/services`, one database
// per pool name ("Shared", "Module", "Config", "User") and one season
// database, each holding the game tables that live in it, and drops them
// all with the object. Keeping the pools apart makes a handler that takes
// the wrong pool fail.
//
//   pool     tables
//   Module   game_server
//   Shared   game_notice, sys_marquee, system_mail, redeem_code,
//            redeem_code_record, sp_mute_words
//   Config   item_config
//   User     account_info
//   season   season_role
//
// Every column but a key may hold NULL (and has a default), so that a test
// can write the rows the game side's readers must skip.
//
// GameFiles() gives the working directory's files for a process that uses
// them: config/mysqls.json, config/redis.json and config/gameServerLink.json
// (environment "Common") and config/game.json.
//
//   testsupport::GameDatabases game;
//   testsupport::HttpRecorder gm;
//   game.AddGameServer({.ServerID = 1, .ServerName = "S1"});
//   auto files = game.GameFiles({.game_master_url = gm.Url("/gm")});
#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/database.h"
#include "scratch_db.h"

namespace testsupport {

// One row of "game_server"; nullopt writes NULL.
struct GameServerRow {
  int32_t ServerID = 0;
  std::optional<std::string> ServerName = "";
  std::optional<int32_t> ServerStatus = 0;
  std::optional<int32_t> CanCreateRole = 0;
  std::optional<int64_t> OpenTime = 0;
  std::optional<int64_t> OpenShowTime = 0;
  std::optional<std::string> DBConfigs = "{}";        // JSON text as stored
  std::optional<std::string> MemCacheConfigs = "{}";  // JSON text as stored
  std::optional<int64_t> CurrentArea = 0;
  std::optional<int64_t> NextArea = 0;
  std::optional<std::string> ClientVersion = "";
};

// What the files name.
struct GameFileOptions {
  // The MySQL pools written into config/mysqls.json (no others).
  std::vector<std::string> pools = {"Shared", "Module", "Config", "User"};
  // config/gameServerLink.json: the link of "Common"; without one the file
  // names only an environment "Other".
  bool link = true;
  std::string game_master_url;
  std::string login_url;
  // config/redis.json: pool "User" on the Redis of `scripts/services`. The
  // game's keys are fixed names, so tests running at once keep apart by
  // database index (default: one chosen from the process id) and by ids.
  std::optional<int> redis_db_index;
  // config/game.json, written as given.
  boost::json::object game_conf = {{"GlobalDb", "brandel_test_global"}, {"StaticsDb", "brandel_test_statics"}};
};

class GameDatabases {
 public:
  static constexpr const char* kPoolNames[] = {"Shared", "Module", "Config", "User"};

  // A failure to reach the server fails the test (it never skips).
  GameDatabases();
  ~GameDatabases();
  GameDatabases(const GameDatabases&) = delete;
  GameDatabases& operator=(const GameDatabases&) = delete;

  // The database of a pool name; the season database.
  platform::sql::Database& Pool(std::string_view name);
  platform::sql::Database& Season();
  const std::string& DatabaseName(std::string_view pool) const;
  const std::string& SeasonDatabaseName() const;

  // Runs one statement on a pool's database; a failure fails the test.
  void Exec(std::string_view pool, const std::string& statement, std::vector<platform::sql::Value> params = {});
  // Every row of `query` on a pool's database, its columns as text ("NULL" for NULL).
  std::vector<std::vector<std::string>> Rows(std::string_view pool, const std::string& query);

  void AddGameServer(const GameServerRow& row);

  // The settings of a pool as config/mysqls.json and "game_server" carry
  // them (DBHost, DBPort, DBUser, DBPwd, DBName and the limits).
  boost::json::object PoolSettings(std::string_view pool) const;
  boost::json::object SeasonPoolSettings() const;
  // {"Season": <season pool settings>}: a DBConfigs value pointing at the
  // season database.
  std::string SeasonDBConfigs() const;

  // The files of a process's working directory (relative path → contents).
  std::map<std::string, std::string> GameFiles(const GameFileOptions& options = {}) const;
  // Writes GameFiles into `dir`.
  void WriteGameFiles(const std::string& dir, const GameFileOptions& options = {}) const;

 private:
  ScratchDatabase& scratch(std::string_view pool) const;
  boost::json::object settings_of(const std::string& database) const;

  std::map<std::string, std::unique_ptr<ScratchDatabase>, std::less<>> pools_;
  std::unique_ptr<ScratchDatabase> season_;
};

}  // namespace testsupport
