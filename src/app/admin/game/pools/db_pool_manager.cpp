/*
 * Hands out game databases by pool name or server id, opening each on first request and sharing
 * the same object afterwards. Settings arrive through InitPools, SetEnv and SetSeasonConfig and
 * are read only when a pool is opened, so they must be in place before the first GetConn or
 * GetSeason that needs them. A failed open stores nothing, and the next request tries again.
 */
#include "app/admin/game/pools/db_pool_manager.h"

#include <algorithm>
#include <chrono>

#include "app/admin/game/pools/pool_file.h"
#include "common/service/error.h"

namespace app::admin::game::pools {

namespace {
// Without time limits a silent server would hold a request's worker for as
// long as TCP keeps trying (to connect) or for as long as it stays silent
// (to read and write). A pool given a shorter read limit connects within
// it too, so that one limit bounds each of its calls.
constexpr int kConnectTimeoutSeconds = 10;

// Zero and negative values both count as not given: 0 and -5 become 30, while 12 stays 12.
int or_default(int seconds) { return seconds > 0 ? seconds : kDefaultGameDBTimeout; }

std::string Trimmed(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = s.find_first_not_of(kSpace);
  // Text of white space alone has no first character to keep; substr would throw on npos.
  if (first == std::string_view::npos) return {};
  // Both positions are inclusive, hence the + 1: for " ab " they are 1 and 2, which gives a length
  // of 2.
  return std::string(s.substr(first, s.find_last_not_of(kSpace) - first + 1));
}
}  // namespace

common::service::Result<GameDB> OpenGameDB(const DBConfig& config, std::shared_ptr<GameDbCallers> all) {
  platform::sql::OpenOptions o;
  o.dialect = platform::sql::Dialect::kMysql;
  platform::sql::DataSource ds;
  ds.dialect = platform::sql::Dialect::kMysql;
  ds.user = Trimmed(config.DBUser);
  ds.password = Trimmed(config.DBPwd);
  ds.host = Trimmed(config.DBHost);
  ds.port = config.DBPort;
  ds.database = Trimmed(config.DBName);
  ds.charset = "utf8mb4";  // the game's texts are Chinese
  // A ReadTimeout of 4 gives 4 seconds to connect; 60, or none at all (30), gives 10.
  ds.connect_timeout_seconds = std::min(kConnectTimeoutSeconds, or_default(config.ReadTimeout));
  ds.read_timeout_seconds = or_default(config.ReadTimeout);
  ds.write_timeout_seconds = or_default(config.WriteTimeout);
  o.data_source = std::move(ds);
  // GetConn and GetSeason call the opener while holding mapLock, so a connection check here would
  // make every other look-up wait on a slow server.
  o.check_connection = false;
  o.log_level = platform::sql::LogLevel::kSilent;  // callers report their own failures
  // Despite its name, IdleTimeout limits the whole life of a connection, busy or not.
  o.limits.max_life_time = std::chrono::seconds(config.IdleTimeout > 0 ? config.IdleTimeout : 0);
  // The same number also goes to GameDatabase below, which makes callers wait for a turn before
  // they reach the pool.
  o.limits.max_open = config.MaxOpenNum > 0 ? config.MaxOpenNum : 0;
  o.limits.max_idle = config.MaxIdleNum > 0 ? config.MaxIdleNum : 0;
  auto db = platform::sql::Database::Open(o);
  if (!db) return std::unexpected(db.error().message);
  // The log lines name the database by where it is, never by who logs in.
  std::string name = o.data_source->host + ":" + std::to_string(config.DBPort) + "/" + o.data_source->database;
  return std::make_shared<GameDatabase>(std::move(*db), std::move(name), o.limits.max_open, std::move(all));
}

// The default opener copies callers_, which works only because callers_ is declared before open_
// and so is initialised first. Each pool it opens shares that one count.
DBPoolManager::DBPoolManager(GameDBOpener open)
    : open_(open ? std::move(open)
                 : GameDBOpener([callers = callers_](const DBConfig& c) { return OpenGameDB(c, callers); })) {}

common::service::Result<> DBPoolManager::InitPools(const std::string& path) {
  return ReadPoolFile<std::map<std::string, DBConfig>>(path).transform([&](const auto& file) {
    std::lock_guard lock(mapLock);
    ConfigMap.clear();
    // The copy changes the map's type: the inner maps of ConfigMap compare with std::less<>, which
    // lets GetConn search by string_view without building a string.
    for (const auto& [env, pools] : file.envs) ConfigMap[env] = {pools.begin(), pools.end()};
    // A file that names no environment leaves the current one as it was.
    if (!file.first_env.empty()) CurrentEnv = file.first_env;
  });
}

void DBPoolManager::SetEnv(const std::string& env) {
  std::lock_guard lock(mapLock);
  CurrentEnv = env;
}

void DBPoolManager::SetSeasonConfig(int32_t server_id, const DBConfig& config) {
  std::lock_guard lock(mapLock);
  SeasonConfigMap[server_id] = config;
}

common::service::Result<GameDB> DBPoolManager::GetConn(std::string_view name) {
  std::lock_guard lock(mapLock);
  // Open pools are found by name alone, before CurrentEnv is looked at, so a name opened earlier
  // keeps its pool after SetEnv.
  if (auto it = PoolMap.find(name); it != PoolMap.end()) return it->second;
  const DBConfig* config = nullptr;
  if (auto env = ConfigMap.find(CurrentEnv); env != ConfigMap.end())
    if (auto it = env->second.find(name); it != env->second.end()) config = &it->second;
  if (!config) return common::service::Fault(std::string(name) + " db pool not inited");
  return open_(*config).transform([&](const GameDB& db) {
    PoolMap.emplace(std::string(name), db);
    return db;
  });
}

common::service::Result<GameDB> DBPoolManager::GetSeason(int32_t server_id) {
  std::lock_guard lock(mapLock);
  if (auto it = SeasonMap.find(server_id); it != SeasonMap.end()) return it->second;
  auto it = SeasonConfigMap.find(server_id);
  if (it == SeasonConfigMap.end() || platform::record::is_zero(it->second))
    return common::service::Fault(std::to_string(server_id) + " season db pool not inited");
  // transform runs only on success; an error from the opener passes through and the map stays
  // unchanged.
  return open_(it->second).transform([&](const GameDB& db) {
    SeasonMap.emplace(server_id, db);
    return db;
  });
}

std::string DBPoolManager::CurrentEnvironment() const {
  std::lock_guard lock(mapLock);
  return CurrentEnv;
}

}  // namespace app::admin::game::pools
