#include "common/database/database.h"

#include "common/global/driver.h"
#include "common/global/runtime.h"
#include "platform/log/log.h"
#include "platform/sql/data_source.h"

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

namespace {

// Step 6, the access-policy engine, comes with the role check. It is built
// exactly once in the life of the process, over the handle of the FIRST host
// ever set up, and that same engine is then registered under every host
// (right after the host's handle), also after a reload: a reload must not
// rebuild it over the new handle. Until it exists there is nothing to attach.
void attachAccessPolicyEngine(const std::string& host, const std::shared_ptr<sql::Database>& first_or_current) {
  (void)host;
  (void)first_or_current;
}

std::vector<sql::ResolverEntry> resolver_of(const common::global::Database& c) {
  std::vector<sql::ResolverEntry> out;
  if (!c.Registers) return out;
  for (const auto& r : *c.Registers) out.push_back({r.Sources, r.Replicas, r.Policy, r.Tables});
  return out;
}

std::chrono::seconds seconds(int64_t n) { return std::chrono::seconds(n > 0 ? n : 0); }

}  // namespace

void setupSimpleDatabase(const std::string& host, const common::global::Database& c) {
  common::global::SetDriverIfEmpty(c.Driver);
  const plog::Logger& log = plog::Default();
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
  o.log_level = sql::LogLevelFor(plog::CurrentLevel());
  o.slow_threshold = std::chrono::seconds(1);

  const auto& table = DriverTable();
  auto opener = table.find(c.Driver);
  if (opener == table.end()) log.Fatal(plog::Red(c.Driver + " connect error :") + "unknown database driver");
  auto db = opener->second(o);
  if (!db) log.Fatal(plog::Red(c.Driver + " connect error :") + db.error().message);
  log.Info(plog::Green(c.Driver + " connect success !"));

  attachAccessPolicyEngine(host, *db);
  common::global::Runtime::Instance().SetDb(host, *db);
}

void Setup() {
  // A snapshot of its own: a reload swapping the settings meanwhile does not
  // change what this run sets up.
  const auto settings = common::global::CurrentSettings();
  for (const auto& [host, record] : settings->Databases) setupSimpleDatabase(host, record);
}

}  // namespace common::database
