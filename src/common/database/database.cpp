#include "common/database/database.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/global/runtime.h"
#include "common/storage/storage.h"
#include "platform/log/log.h"
#include "platform/policy/sql_store.h"
#include "platform/redis/subscriber.h"
#include "platform/result/result.h"
#include "platform/sql/data_source.h"
#include "platform/uuid/uuid.h"

namespace common::database {

namespace sql = platform::sql;
namespace plog = platform::log;

const std::map<std::string, Opener>& DriverTable() {
  static const std::map<std::string, Opener> table = [] {
    std::map<std::string, Opener> t;
    for (auto d : {sql::Dialect::kMysql, sql::Dialect::kPostgres, sql::Dialect::kSqlServer}) {
      t.emplace(std::string(sql::DriverName(d)), [d](const sql::OpenOptions& o) {
        sql::OpenOptions with = o;
        with.dialect = d;
        return sql::Database::Open(with);
      });
    }
    return t;
  }();
  return table;
}

platform::Result<std::shared_ptr<platform::policy::Engine>> BuildPolicyEngine(
    std::shared_ptr<sql::Database> db, const common::global::Settings& settings, const plog::Logger& log,
    std::shared_ptr<common::global::AccessGeneration> access) {
  return platform::policy::SqlStore::Open(std::move(db)).and_then([&](auto store) {
    auto engine = std::make_shared<platform::policy::Engine>(std::move(store), log);
    return engine->LoadPolicy().transform([&] {
      WatchPolicyChanges(engine, settings, log, std::move(access));
      return engine;
    });
  });
}

namespace {

// Reloads on a task of its own, so that the subscription goes on reading
// (and logging) notices while a reload fails and waits to be tried again.
// Requests that come meanwhile are served by the next try.
class PolicyReloader {
 public:
  static std::shared_ptr<PolicyReloader> Start(std::shared_ptr<platform::policy::Engine> engine, plog::Logger log) {
    auto r = std::shared_ptr<PolicyReloader>(new PolicyReloader(std::move(engine), std::move(log)));
    std::thread([r] { r->run(); }).detach();
    return r;
  }

  void Request() {
    {
      std::lock_guard lock(mu_);
      wanted_ = true;
    }
    wanted_cv_.notify_one();
  }

 private:
  PolicyReloader(std::shared_ptr<platform::policy::Engine> engine, plog::Logger log)
      : engine_(std::move(engine)), log_(std::move(log)) {}

  void run() {
    for (;;) {
      {
        std::unique_lock lock(mu_);
        wanted_cv_.wait(lock, [&] { return wanted_; });
        wanted_ = false;
      }
      reload_until_loaded();
    }
  }

  void reload_until_loaded() {
    for (;;) {
      auto r = engine_->LoadPolicy();
      if (r) return;
      log_.Error("casbin LoadPolicy err: " + r.error().text);
      std::this_thread::sleep_for(kPolicyReloadRetry);
      std::lock_guard lock(mu_);
      wanted_ = false;  // the next try serves what was asked meanwhile
    }
  }

  std::shared_ptr<platform::policy::Engine> engine_;
  const plog::Logger log_;
  std::mutex mu_;
  std::condition_variable wanted_cv_;
  bool wanted_ = false;
};

}  // namespace

void WatchPolicyChanges(std::shared_ptr<platform::policy::Engine> engine, const common::global::Settings& settings,
                        const plog::Logger& log, std::shared_ptr<common::global::AccessGeneration> access) {
  if (!settings.Cache.Redis) return;
  auto reloader = PolicyReloader::Start(std::move(engine), log);
  platform::redis::Subscribe(
      common::storage::RedisOptions(*settings.Cache.Redis), std::string(kPolicyChannel),
      [reloader, access, log](std::string_view message) {
        log.Info("casbin updateCallback msg: " + std::string(message));
        access->Moved();
        reloader->Request();
      },
      // Notices sent while it was not listening are lost.
      [reloader, access] {
        access->Moved();
        reloader->Request();
      },
      log);
}

void AnnouncePolicyChange(const std::shared_ptr<platform::policy::Engine>& engine,
                          const std::shared_ptr<common::global::AccessGeneration>& access, const plog::Logger& log) {
  if (access) access->Moved();
  if (engine) engine->NoticeChange(log);
}

namespace {

// The notice of the registry's engine: a message on "/casbin" of the
// `cache.redis` server in force.
void publish_policy_change(const common::global::Runtime& runtime, const std::string& id, const plog::Logger& log) {
  if (!runtime.SettingsInForce()->Cache.Redis) return;
  // The cache's client: the cache is set up from the same `cache.redis`
  // keys as the subscriptions, before anything can change a role.
  const auto client = runtime.RedisClient();
  if (!client) return log.Error("casbin publish err: no Redis client");
  if (auto r = client->Do({"PUBLISH", kPolicyChannel, id}); !r) log.Error("casbin publish err: " + r.error().message);
}

}  // namespace

namespace {

// The access-policy engine is built exactly once in the life of the
// registry, over the handle of the FIRST host ever set up, and that same
// engine is then registered under every host, also after a reload: a reload
// must not rebuild it over the new handle. A failure to build it ends start-up.
void attachAccessPolicyEngine(common::global::Runtime& runtime, const std::string& host,
                              const std::shared_ptr<sql::Database>& first_or_current) {
  auto engine = runtime.AccessPolicy([&]() -> common::global::Made<platform::policy::Engine> {
    auto built = BuildPolicyEngine(first_or_current, *runtime.SettingsInForce(), runtime.Log(), runtime.Access());
    if (built)
      (*built)->SetChangeNotice([&runtime, id = platform::uuid::NewRandom()](const plog::Logger& log) {
        publish_policy_change(runtime, id, log);
      });
    return built;
  });
  if (!engine) runtime.Log().Fatal("casbin setup error, " + engine.error().text);
  runtime.SetCasbin(host, *engine);
}

std::vector<sql::ResolverEntry> resolver_of(const common::global::Database& c) {
  std::vector<sql::ResolverEntry> out;
  if (!c.Registers) return out;
  for (const auto& r : *c.Registers) out.push_back({r.Sources, r.Replicas, r.Policy, r.Tables});
  return out;
}

std::chrono::seconds seconds(int64_t n) { return std::chrono::seconds(n > 0 ? n : 0); }

}  // namespace

void setupSimpleDatabase(common::global::Runtime& runtime, const std::string& host, const common::global::Database& c) {
  const plog::Logger log = runtime.Log();
  log.Info(host + " => " + plog::Green(sql::MaskDataSource(c.Source)));

  sql::OpenOptions o;
  o.source = c.Source;
  // With no `registers` item every statement goes to `source`: one empty
  // resolver entry routes nothing elsewhere.
  o.resolver = resolver_of(c);
  o.limits.max_open = c.MaxOpenConns;
  o.limits.max_idle = c.MaxIdleConns;
  o.limits.max_idle_time = seconds(c.ConnMaxIdleTime);
  o.limits.max_life_time = seconds(c.ConnMaxLifeTime);
  o.log_level = sql::LogLevelFor(log.CurrentLevel());
  o.log = log;
  o.slow_threshold = std::chrono::seconds(1);

  const auto& table = DriverTable();
  auto opener = table.find(c.Driver);
  if (opener == table.end()) log.Fatal(plog::Red(c.Driver + " connect error :") + "unknown database driver");
  auto db = opener->second(o);
  if (!db) log.Fatal(plog::Red(c.Driver + " connect error :") + db.error().message);
  log.Info(plog::Green(c.Driver + " connect success !"));

  attachAccessPolicyEngine(runtime, host, *db);
  runtime.SetDb(host, *db);
}

void Setup(common::global::Runtime& runtime) {
  // A snapshot of its own: a reload swapping the settings meanwhile does not
  // change what this run sets up.
  const auto settings = runtime.SettingsInForce();
  for (const auto& [host, record] : settings->Databases) setupSimpleDatabase(runtime, host, record);
}

}  // namespace common::database
