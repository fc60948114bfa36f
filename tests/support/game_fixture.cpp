/*
 * Creates the MySQL databases that a game-side test works on, fills and reads them, and builds the
 * settings that lead a process to them. The constructor makes one scratch database for each pool
 * name and runs the statements listed for it, then does the same for the season. Access by pool
 * name goes through one lookup that throws on an unknown name. Statements run by a test report SQL
 * errors as test failures instead, and the settings take their names from the same scratch
 * databases, so a process reads the tables the test has filled.
 */
#include "game_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace sql = platform::sql;

namespace {

// The tables of each database, in the game side's column names.
const std::map<std::string, std::vector<std::string>, std::less<>>& tables() {
  // Built once, on the first call. "Season" stands beside the pool names because its tables are
  // created the same way, and std::less<> lets find() take a string_view without making a string
  // of it first.
  static const std::map<std::string, std::vector<std::string>, std::less<>> t = {
      {"Module",
       {"CREATE TABLE `game_server` (`ServerID` INT NOT NULL PRIMARY KEY, `ServerName` VARCHAR(64) NULL DEFAULT '',"
        " `ServerStatus` INT NULL DEFAULT 0, `CanCreateRole` INT NULL DEFAULT 0, `OpenTime` BIGINT NULL DEFAULT 0,"
        " `OpenShowTime` BIGINT NULL DEFAULT 0, `DBConfigs` TEXT NULL, `MemCacheConfigs` TEXT NULL,"
        " `CurrentArea` BIGINT NULL DEFAULT 0, `NextArea` BIGINT NULL DEFAULT 0,"
        " `ClientVersion` VARCHAR(64) NULL DEFAULT '')"}},
      {"Shared",
       {"CREATE TABLE `game_notice` (`NoticeID` BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
        " `StartTime` BIGINT NULL DEFAULT 0, `EndTime` BIGINT NULL DEFAULT 0, `NoticeType` INT NULL DEFAULT 0,"
        " `TagType` INT NULL DEFAULT 0, `ServerIDs` TEXT NULL, `NoticeTitle` VARCHAR(255) NULL DEFAULT '',"
        " `NoticeContent` TEXT NULL, `NoticePic` VARCHAR(255) NULL DEFAULT '', `New` INT NULL DEFAULT 0,"
        " `Top` INT NULL DEFAULT 0, `Hot` INT NULL DEFAULT 0, `Status` INT NULL DEFAULT 0)",
        "CREATE TABLE `sys_marquee` (`MarqueeID` BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
        " `CreateTime` BIGINT NULL DEFAULT 0, `Priority` BIGINT NULL DEFAULT 0, `ServerIDs` TEXT NULL,"
        " `MsgContent` TEXT NULL, `StartTime` BIGINT NULL DEFAULT 0, `EndTime` BIGINT NULL DEFAULT 0,"
        " `DelayTime` BIGINT NULL DEFAULT 0, `Status` INT NULL DEFAULT 0)",
        "CREATE TABLE `system_mail` (`MailID` BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, `ServerID` TEXT NULL,"
        " `RoleID` TEXT NULL, `Title` TEXT NULL, `SenderName` TEXT NULL, `CreateTime` BIGINT NULL DEFAULT 0,"
        " `Content` TEXT NULL, `ItemAwards` TEXT NULL, `Administrator` VARCHAR(255) NULL)",
        "CREATE TABLE `redeem_code` (`CodeUID` BIGINT UNSIGNED NOT NULL PRIMARY KEY,"
        " `Code` VARCHAR(64) NULL DEFAULT '', `CodeGroup` INT NULL DEFAULT 0, `CodeConfigID` BIGINT NULL DEFAULT 0,"
        " `UsedTimes` INT NULL DEFAULT 0, `States` INT NULL DEFAULT 0)",
        "CREATE TABLE `redeem_code_record` (`RecordUID` BIGINT UNSIGNED NOT NULL PRIMARY KEY,"
        " `RoleID` BIGINT UNSIGNED NULL DEFAULT 0, `Code` VARCHAR(64) NULL DEFAULT '',"
        " `CodeGroup` INT NULL DEFAULT 0, `Time` BIGINT NULL DEFAULT 0)",
        "CREATE TABLE `sp_mute_words` (`ID` BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
        " `MuteWord` VARCHAR(255) NULL DEFAULT '')"}},
      {"Config",
       {"CREATE TABLE `item_config` (`ItemID` BIGINT NOT NULL PRIMARY KEY, `ItemName` VARCHAR(255) NULL DEFAULT '')"}},
      {"User",
       {"CREATE TABLE `account_info` (`UID` BIGINT NOT NULL PRIMARY KEY, `CreateTime` BIGINT NULL DEFAULT 0,"
        " `LastLoginTime` BIGINT NULL DEFAULT 0, `LastLoginDeviceID` VARCHAR(128) NULL DEFAULT '',"
        " `LastLoginDevice` VARCHAR(128) NULL DEFAULT '', `LastLoginDeviceType` VARCHAR(64) NULL DEFAULT '',"
        " `LastLoginServerID` BIGINT NULL DEFAULT 0, `LastLoginRoleID` BIGINT UNSIGNED NULL DEFAULT 0,"
        " `DeviceID` VARCHAR(128) NULL DEFAULT '', `Platform` VARCHAR(64) NULL DEFAULT '',"
        " `InVaild` BIGINT NULL DEFAULT 0, `InVaildStartTime` BIGINT NULL DEFAULT 0,"
        " `RegisteredIP` VARCHAR(64) NULL DEFAULT '', `LastLoginIP` VARCHAR(64) NULL DEFAULT '')"}},
      {"Season",
       {"CREATE TABLE `season_role` (`RoleID` BIGINT UNSIGNED NOT NULL PRIMARY KEY, `UID` INT NULL DEFAULT 0,"
        " `NickName` VARCHAR(64) NULL DEFAULT '', `Lv` INT NULL DEFAULT 0, `Power` BIGINT NULL DEFAULT 0,"
        " `CreateTime` BIGINT NULL DEFAULT 0, `LastOfflineTime` BIGINT NULL DEFAULT 0)"}},
  };
  return t;
}

// Runs the statements in the order listed. `pool` must be a key of tables(), since the result of
// find() is used directly; a new pool name therefore needs an entry there too. A failed statement
// throws, which ends the GameDatabases constructor, and the databases made up to then are
// destroyed as the exception unwinds.
void create_tables(ScratchDatabase& db, std::string_view pool) {
  for (const auto& statement : tables().find(pool)->second)
    if (auto made = db.db().Exec({statement, {}}); !made)
      throw std::runtime_error("cannot create a game table in " + db.name() + ": " + made.error().message);
}

std::string lower(std::string_view s) {
  std::string out(s);
  // std::tolower is defined only for unsigned char values and EOF, so a negative char has to be
  // converted first.
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// Maps an optional column to a bound parameter: a value is converted, while nullopt becomes an
// empty sql::Value, which is written as NULL. An optional holding "" or 0 is still a value and is
// stored as such.
template <class T>
sql::Value value_of(const std::optional<T>& v) {
  return v ? sql::ToValue(*v) : sql::Value{};
}

}  // namespace

GameDatabases::GameDatabases() {
  for (const char* pool : kPoolNames) {
    // The lowered pool name goes into the scratch name, so "Module" gives "game_module".
    auto db = std::make_unique<ScratchDatabase>(sql::Dialect::kMysql, "game_" + lower(pool));
    // The tables are made before the move on the next line, which leaves db null.
    create_tables(*db, pool);
    pools_.emplace(pool, std::move(db));
  }
  // The season database stays out of pools_, so Pool("Season") throws; it is reached through
  // Season() alone.
  season_ = std::make_unique<ScratchDatabase>(sql::Dialect::kMysql, "game_season");
  create_tables(*season_, "Season");
}

GameDatabases::~GameDatabases() = default;

// Serves the const and the non-const accessors alike, as a const unique_ptr still gives a mutable
// database. The reference stays valid as long as this object lives: pools_ is filled in the
// constructor and not changed afterwards.
ScratchDatabase& GameDatabases::scratch(std::string_view pool) const {
  auto it = pools_.find(pool);
  if (it == pools_.end()) throw std::invalid_argument("no game pool " + std::string(pool));
  return *it->second;
}

sql::Database& GameDatabases::Pool(std::string_view name) { return scratch(name).db(); }
sql::Database& GameDatabases::Season() { return season_->db(); }
const std::string& GameDatabases::DatabaseName(std::string_view pool) const { return scratch(pool).name(); }
const std::string& GameDatabases::SeasonDatabaseName() const { return season_->name(); }

// An SQL error is recorded with ADD_FAILURE, which does not stop the test, so the lines after the
// call still run. An unknown pool throws instead.
void GameDatabases::Exec(std::string_view pool, const std::string& statement, std::vector<sql::Value> params) {
  if (auto done = Pool(pool).Exec({statement, std::move(params)}); !done)
    ADD_FAILURE() << statement << ": " << done.error().message;
}

// Collects the rows through the callback that Raw runs for each of them. After an error the rows
// gathered so far are still returned, next to the recorded failure. A NULL column and a column
// holding the text "NULL" look the same in the result.
std::vector<std::vector<std::string>> GameDatabases::Rows(std::string_view pool, const std::string& query) {
  std::vector<std::vector<std::string>> rows;
  auto read = Pool(pool).Raw({query, {}}, [&](const sql::Row& row) {
    std::vector<std::string> cols;
    for (size_t i = 0; i < row.size(); ++i) cols.push_back(row.IsNull(i) ? "NULL" : row.Text(i));
    rows.push_back(std::move(cols));
  });
  if (!read) ADD_FAILURE() << query << ": " << read.error().message;
  return rows;
}

// The values are bound by position, so their order must follow the column list; a new column needs
// a name, a question mark and a value at the same place. ServerID is the primary key, so adding
// the same id twice fails the test.
void GameDatabases::AddGameServer(const GameServerRow& r) {
  Exec("Module",
       "INSERT INTO `game_server` (`ServerID`, `ServerName`, `ServerStatus`, `CanCreateRole`, `OpenTime`,"
       " `OpenShowTime`, `DBConfigs`, `MemCacheConfigs`, `CurrentArea`, `NextArea`, `ClientVersion`)"
       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
       {sql::ToValue(r.ServerID), value_of(r.ServerName), value_of(r.ServerStatus), value_of(r.CanCreateRole),
        value_of(r.OpenTime), value_of(r.OpenShowTime), value_of(r.DBConfigs), value_of(r.MemCacheConfigs),
        value_of(r.CurrentArea), value_of(r.NextArea), value_of(r.ClientVersion)});
}

boost::json::object GameDatabases::settings_of(const std::string& database) const {
  return {{"MaxOpenNum", 4},
          {"MaxIdleNum", 2},
          {"IdleTimeout", 60},
          {"DBHost", ServiceEnv("BRANDEL_MYSQL_HOST")},
          {"DBPort", std::atoi(ServiceEnv("BRANDEL_MYSQL_PORT").c_str())},
          {"DBUser", ServiceEnv("BRANDEL_DB_USER")},
          {"DBPwd", ServiceEnv("BRANDEL_DB_PASSWORD")},
          {"DBName", database},
          {"QueueCap", 0}};
}

boost::json::object GameDatabases::PoolSettings(std::string_view pool) const { return settings_of(DatabaseName(pool)); }
boost::json::object GameDatabases::SeasonPoolSettings() const { return settings_of(season_->name()); }

// The DBConfigs column holds text, so the object is serialized: {"Season":{"MaxOpenNum":4, ...}},
// with DBName naming the season database.
std::string GameDatabases::SeasonDBConfigs() const {
  return boost::json::serialize(boost::json::object{{"Season", SeasonPoolSettings()}});
}

std::map<std::string, std::string> GameDatabases::GameFiles(const GameFileOptions& o) const {
  boost::json::object pools;
  // A name outside kPoolNames throws from the lookup in PoolSettings. An empty list leaves
  // "Common" as an empty object.
  for (const auto& name : o.pools) pools[name] = PoolSettings(name);

  // The remainder is 0 to 14, so the default index is 1 to 15 and database 0 is used only on
  // request. Process 4321 gets 4321 % 15 + 1 = 2. Processes whose ids differ by a multiple of 15
  // share an index.
  const int db_index = o.redis_db_index.value_or(1 + static_cast<int>(::getpid() % 15));
  boost::json::object redis{{"User",
                             {{"MaxIdle", 2},
                              {"IdleTimeout", 60},
                              {"MaxActive", 8},
                              {"Addr", ServiceEnv("BRANDEL_REDIS_ADDR")},
                              {"AuthPwd", ""},
                              {"DBIndex", db_index},
                              {"TwemProxySupport", false}}}};

  boost::json::object link{{"GameMasterUrl", o.game_master_url}, {"LoginUrl", o.login_url}};
  return {
      {"config/mysqls.json", boost::json::serialize(boost::json::object{{"Common", pools}})},
      {"config/redis.json", boost::json::serialize(boost::json::object{{"Common", redis}})},
      {"config/gameServerLink.json", boost::json::serialize(boost::json::object{{o.link ? "Common" : "Other", link}})},
      {"config/game.json", boost::json::serialize(o.game_conf)},
  };
}

void GameDatabases::WriteGameFiles(const std::string& dir, const GameFileOptions& options) const {
  for (const auto& [path, contents] : GameFiles(options)) {
    const std::string full = dir + "/" + path;
    // The paths contain a "config" folder that a new directory lacks; creating it again for the
    // later files does nothing.
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    // The temporary stream closes at the end of the statement, so each file is flushed before the
    // next one starts. A file already there is replaced.
    std::ofstream(full, std::ios::binary) << contents;
  }
}

}  // namespace testsupport
