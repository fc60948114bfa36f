// What the login checks cost per request: one GET through the router with
// no check, with the token check, and with the token and role checks for a
// role that is not "admin" (2,000 policies over 200 role keys loaded); the
// token check on a console database whose user and role it asks (a read
// kept 2 s, so nearly every request goes by what was read); and the
// operation log's row insert on MariaDB against the same GET without it.
//   build/bench/auth/auth_bench                        (checks only)
//   eval "$(scripts/services start)"; build/bench/auth/auth_bench   (with the insert)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

#include "common/global/runtime.h"
#include "common/global/settings.h"
#include "common/middleware/auth/auth.h"
#include "common/middleware/auth/permission.h"
#include "common/middleware/middleware.h"
#include "platform/http/router.h"
#include "platform/jwt/jwt.h"
#include "platform/log/log.h"
#include "platform/sql/database.h"

namespace {

namespace http = platform::http;
namespace mw = common::middleware;

// Holds the policies in memory, so building and loading the policy engine needs no database.
// LoadAll answers with the rules as they stand at the call, so they have to be filled in before
// LoadPolicy; the two writing methods report success and change nothing.
class HeldStore : public platform::policy::Store {
 public:
  std::vector<platform::policy::Rule> rules;
  platform::Result<std::vector<platform::policy::Rule>> LoadAll() override { return rules; }
  platform::Result<void> AddAll(const std::vector<platform::policy::Rule>&) override { return {}; }
  platform::Result<void> RemoveBySubject(const std::string&) override { return {}; }
};

// Used twice: as the secret in the settings and to sign the token. The two must stay equal, or the
// routes with a token check would refuse the benchmark's requests.
constexpr const char* kKey = "bench-signing-key";

// Everything the benchmarks share, built in full by the constructor. The handlers keep references
// to runtime and the this pointer, so a World must stay where it was built; world() sees to that
// with a static.
struct World {
  common::global::Runtime runtime;
  http::Engine router{http::Mode::kRelease};
  std::string token;
  // Null when BRANDEL_MYSQL_SOURCE is unset or the open fails. The /logged and /unlogged routes
  // exist only when it is set, which is why their benchmarks test it first.
  std::shared_ptr<platform::sql::Database> db;
  std::shared_ptr<platform::sql::Database> console;  // of the token's user and role

  // Leaves console null when the source has no ")/" or the second open fails; the constructor then
  // registers no /standing route.
  void open_console(const std::string& source);

  // The order matters: settings with the signing key go into the runtime before AuthInit gets it,
  // the rules go into the store before the engine loads them, and the routes come last because
  // they take the finished handlers.
  World() {
    auto s = std::make_shared<common::global::Settings>();
    s->Jwt.Secret = kKey;
    s->Logger.Level = "warn";
    runtime.SwapSettings(s);
    (void)runtime.LogOutput().Setup({"", "", "warn", "", 0});
    auto store = std::make_shared<HeldStore>();
    // 200 roles times 10 areas gives the 2,000 policies. The paths carry the /roled prefix because
    // the request's own path has it: the request for /roled/api/v1/area9/7 by role150 is met by
    // that role's rule for /roled/api/v1/area9/:id.
    for (int role = 0; role < 200; ++role)
      for (int p = 0; p < 10; ++p)
        store->rules.push_back(
            {"role" + std::to_string(role), "/roled/api/v1/area" + std::to_string(p) + "/:id", "GET"});
    auto engine = std::make_shared<platform::policy::Engine>(store, runtime.Log());
    (void)engine->LoadPolicy();
    runtime.SetCasbin("*", engine);

    auto auth = mw::AuthInit(runtime);
    // The expiry lies 86,400 seconds, one day, after this moment, so the token stays valid for the
    // whole run.
    const auto now = static_cast<int64_t>(std::time(nullptr));
    // User 9 and role 150 are the rows that open_console writes, and role150 is one of the role
    // keys loaded above. Changing one of these places means changing the others.
    token = platform::jwt::SignHS256({{"identity", 9},
                                      {"roleid", 150},
                                      {"rolekey", "role150"},
                                      {"nice", "bench"},
                                      {"exp", now + 86400},
                                      {"orig_iat", now}},
                                     kKey);
    // The body "ok" is what serve() looks for to tell an answered request from a refused one.
    auto ok = [](http::Context& c) { c.String(200, "text/plain", "ok"); };
    // Each group ends in this same path and handler, so the difference between two benchmarks
    // comes from the checks in front of it.
    router.GET("/api/v1/area9/:id", ok);
    router.Group("/checked", (*auth)->MiddlewareFunc).GET("/api/v1/area9/:id", ok);
    router
        .Group("/roled", (*auth)->MiddlewareFunc,
               // the server's chain hands the host's policy engine on before the role check
               http::Handler("WithContextDb", [this](http::Context& c) { mw::WithContextDb(runtime, c); }),
               mw::AuthCheckRole())
        .GET("/api/v1/area9/:id", ok);
    // Without the variable the constructor ends here, and only the three routes that need no
    // database are there.
    if (const char* source = std::getenv("BRANDEL_MYSQL_SOURCE")) {
      platform::sql::OpenOptions o;
      o.source = source;
      o.log = runtime.Log();
      // A failed open is not reported here; db stays null and the benchmarks that need it skip
      // themselves with a message.
      if (auto opened = platform::sql::Database::Open(o)) {
        db = *opened;
        (void)db->Exec(
            {"CREATE TABLE IF NOT EXISTS operate_logs (uid INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY "
             "KEY, `OperateRole` VARCHAR(128), `OperateIP` VARCHAR(128), `ReqUrl` VARCHAR(1024), "
             "`OperateTime` BIGINT, `StatusCode` INT, `Content` LONGTEXT)"});
        // The handler holds its own copies of the database pointer and the logger. It has to come
        // before LoggerToFile, which finds both already stored in the context when its turn comes.
        router
            .Group("/logged",
                   http::Handler("db",
                                 [d = db, log = runtime.Log()](http::Context& c) {
                                   // The server's chain has stored the request's logger by now.
                                   c.Set(std::string(mw::kDbKey), d);
                                   c.Set(std::string(http::Context::kLoggerKey), log);
                                 }),
                   mw::LoggerToFile(runtime))
            .GET("/api/v1/area9/:id", ok);
        // The same first handler as in /logged, without LoggerToFile after it, so that subtracting
        // the two times leaves the cost of the operation log alone.
        router
            .Group("/unlogged", http::Handler("db",
                                              [d = db, log = runtime.Log()](http::Context& c) {
                                                // The server's chain has stored the request's logger by now.
                                                c.Set(std::string(mw::kDbKey), d);
                                                c.Set(std::string(http::Context::kLoggerKey), log);
                                              }))
            .GET("/api/v1/area9/:id", ok);
        // Runs only with db open, since the second database is created through that connection.
        open_console(source);
        // The console database is put into the context ahead of the token check, so that the check
        // can ask it about the user and role.
        if (console)
          router
              .Group("/standing",
                     http::Handler("db", [d = console](http::Context& c) { c.Set(std::string(mw::kDbKey), d); }),
                     (*auth)->MiddlewareFunc)
              .GET("/api/v1/area9/:id", ok);
      }
    }
  }
};

// A database of its own beside the source's, holding the token's user 9 of
// role 150.
void World::open_console(const std::string& source) {
  (void)db->Exec({"CREATE DATABASE IF NOT EXISTS brandel_auth_bench"});
  // Puts another database name into the source and keeps the rest: "u@tcp(host)/app?x=1" is cut
  // after ")/" and becomes "u@tcp(host)/brandel_auth_bench?x=1". Without a "?" nothing is
  // appended.
  const auto slash = source.find(")/");
  const auto query = source.find('?', slash);
  if (slash == std::string::npos) return;
  platform::sql::OpenOptions o;
  o.source = source.substr(0, slash + 2) + "brandel_auth_bench" +
             (query == std::string::npos ? std::string() : source.substr(query));
  auto opened = platform::sql::Database::Open(o);
  if (!opened) return;
  console = *opened;
  // The tables are created only if missing and the rows are replaced by primary key, so a repeated
  // run ends with the same one user and one role.
  for (const char* statement :
       {"CREATE TABLE IF NOT EXISTS sys_user (user_id BIGINT PRIMARY KEY, status VARCHAR(4), role_id BIGINT, "
        "deleted_at DATETIME NULL)",
        "CREATE TABLE IF NOT EXISTS sys_role (role_id BIGINT PRIMARY KEY, role_key VARCHAR(128), status VARCHAR(4), "
        "deleted_at DATETIME NULL)",
        "REPLACE INTO sys_user VALUES (9, '2', 150, NULL)", "REPLACE INTO sys_role VALUES (150, 'role150', '2', NULL)"})
    (void)console->Exec({statement});
}

// The static is built on the first call, and the language makes other threads wait until it is
// complete; the benchmark with eight threads relies on this.
World& world() {
  static World w;
  return w;
}

// Sends one GET per iteration straight into the router, with no socket between. world() is called
// before the loop, so the setup is not part of the measured time.
void serve(benchmark::State& state, const std::string& prefix, bool with_token) {
  auto& w = world();
  for (auto _ : state) {
    // The context takes the request by move, so each iteration builds a new one. That work is
    // inside the measured time of every benchmark here and cancels out when two are compared.
    http::Request r;
    r.method = "GET";
    r.target = prefix + "/api/v1/area9/7";
    r.headers = {{"Host", "bench.test"}};
    if (with_token) r.headers.emplace_back("Authorization", "Bearer " + w.token);
    http::Context c(std::move(r));
    w.router.ServeHTTP(c);
    // A refusal ends early and would look like a fast check, so an answer other than "ok" turns
    // the result into an error.
    if (c.GetResponse().body != "ok") state.SkipWithError("the request was refused");
  }
}

// Sends the token although its route has no check, so that the request is as large as in the
// checked cases.
void BM_Unchecked(benchmark::State& s) { serve(s, "", true); }
void BM_TokenChecked(benchmark::State& s) { serve(s, "/checked", true); }
void BM_TokenAndRoleChecked(benchmark::State& s) { serve(s, "/roled", true); }
void BM_TokenCheckedOnTheConsole(benchmark::State& s) {
  if (!world().console) return s.SkipWithError("BRANDEL_MYSQL_SOURCE is not set or unreachable");
  serve(s, "/standing", true);
}
// No token is sent, as neither this route nor /logged has a token check.
void BM_WithoutOperationLog(benchmark::State& s) {
  if (!world().db) return s.SkipWithError("BRANDEL_MYSQL_SOURCE is not set or unreachable");
  serve(s, "/unlogged", false);
}
void BM_WithOperationLog(benchmark::State& s) {
  if (!world().db) return s.SkipWithError("BRANDEL_MYSQL_SOURCE is not set or unreachable");
  serve(s, "/logged", false);
}

BENCHMARK(BM_Unchecked);
BENCHMARK(BM_TokenChecked);
BENCHMARK(BM_TokenAndRoleChecked);
BENCHMARK(BM_TokenCheckedOnTheConsole);
// Eight threads share one router and one console database, which shows what the check costs under
// contention.
BENCHMARK(BM_TokenCheckedOnTheConsole)->Threads(8);
BENCHMARK(BM_WithoutOperationLog);
BENCHMARK(BM_WithOperationLog);

}  // namespace

BENCHMARK_MAIN();
