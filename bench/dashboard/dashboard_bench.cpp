// What one request of today's dashboard costs: its eight counts, three
// reads and the writes of today's records, over a generated event log of
// about 100,000 events on 30 servers and 8 days in the test MongoDB,
// against reading the same documents once and computing the four
// all-server figures here. Prints both times and their ratio.
//   eval "$(scripts/services start)"; build/bench/dashboard/dashboard_bench
// Knobs: BENCH_EVENTS (100000), BENCH_ROUNDS (3).
#include <unistd.h>

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/admin/game/areas/dashboard_service.h"
#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/state/state.h"
#include "platform/json/json.h"
#include "platform/mongo/client.h"
#include "util/clock.h"
#include "util/date.h"

namespace {

// The game state this benchmark reads, made once for the process.
app::admin::game::State& bench_game() {
  // The object is allocated and never deleted, so no destructor of it runs at exit, when other
  // statics may already be gone.
  static app::admin::game::State& state = *new app::admin::game::State;
  return state;
}

namespace dao = app::admin::game::dao;
using platform::mongo::Document;
using Clock = std::chrono::steady_clock;

// Servers are numbered 1 to 30 by the generator, clear of the two ids that CountHere leaves out.
constexpr int kServers = 30;
constexpr int kDays = 8;
constexpr int kUsers = 20000;

// An unset or empty variable gives the fallback. Text that is not a number gives 0 through atoi,
// which main raises to 1 for the rounds; 0 events seeds nothing.
int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// The defaulted comparison covers all four figures, so main's final check fails if a single one
// differs.
struct Figures {
  int64_t created = 0, active = 0, paying = 0, revenue = 0;
  bool operator==(const Figures&) const = default;
};

// The day's four all-server figures from every event, computed here.
Figures CountHere(const std::vector<boost::json::object>& docs, int64_t start, int64_t end) {
  Figures f;
  // Active counts pairs of user and server, paying counts users alone: user 5 logging in and
  // paying on servers 1 and 2 adds two to active and one to paying.
  std::set<std::pair<int64_t, int64_t>> active;
  std::set<int64_t> paying;
  int64_t amount = 0;
  for (const auto& doc : docs) {
    const auto* message = doc.if_contains("message");
    // An entry without a readable message, event name or argument map is passed over and does not
    // stop the count.
    if (!message || !message->is_string()) continue;
    boost::system::error_code ec;
    const auto parsed = boost::json::parse(message->get_string(), ec);
    if (ec || !parsed.is_object()) continue;
    const auto* args = parsed.get_object().if_contains("ArgMap");
    const auto* name = parsed.get_object().if_contains("EventName");
    if (!args || !args->is_object() || !name || !name->is_string()) continue;
    const auto& a = args->get_object();
    // at() throws when the key is absent, so every event with an argument map must carry
    // timestamp, serverid and userid, as the generated ones do.
    const int64_t at = a.at("timestamp").to_number<int64_t>();
    const int64_t server = a.at("serverid").to_number<int64_t>();
    // The day is half open: an event at exactly start counts, one at exactly end belongs to the
    // next day.
    if (at < start || at >= end || server == 16382 || server == 16383) continue;
    const int64_t user = a.at("userid").to_number<int64_t>();
    // Counts events, not distinct users: two rolecreate events of one user add two.
    if (*name == "rolecreate") ++f.created;
    if (*name == "rolecreate" || *name == "rolelogin") active.insert({user, server});
    if (*name == "payorder") {
      paying.insert(user);
      if (const auto* paid = a.if_contains("amount")) amount += paid->to_number<int64_t>();
    }
  }
  f.active = static_cast<int64_t>(active.size());
  f.paying = static_cast<int64_t>(paying.size());
  // Divided once, after the sum, so the remainders add up first: 150 and 150 give 3, where
  // dividing each would give 2.
  f.revenue = amount / 100;
  return f;
}

// Takes its own copy to sort. With an even number of values it returns the upper of the middle
// two, so 1, 2, 3, 4 gives 3. The list must not be empty, which main ensures with at least one
// round.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const std::string url = [] {
    const char* v = std::getenv("BRANDEL_MONGO_URL");
    return std::string(v && *v ? v : "mongodb://127.0.0.1:17017/?serverSelectionTimeoutMS=2000");
  }();
  const int events = EnvInt("BENCH_EVENTS", 100000);
  const int rounds = std::max(1, EnvInt("BENCH_ROUNDS", 3));
  // The process id keeps the databases of two runs at the same time apart.
  const std::string db = "dashboard_bench_" + std::to_string(getpid());
  // A reference into the shared state, so the URL and database name set here are in place before
  // the service is built from that state.
  auto& conf = bench_game().GameConf;
  conf.GlobalMongoDBUrl = url;
  conf.GlobalDb = db;
  bench_game().globalClient = dao::initDb(url);
  if (!bench_game().globalClient) {
    std::fprintf(stderr, "the test MongoDB does not answer at %s\n", url.c_str());
    return 1;
  }
  auto& mongo = *bench_game().globalClient;

  // Today is the last of the eight days; the clock stands at its noon.
  const std::string today = "2025-01-12";
  // The end of today is the start of the following day, to match the half-open range in CountHere.
  const int64_t today_start = util::GetDateFromStr(today)->unix_seconds();
  const int64_t today_end = util::GetDateFromStr(util::GetDayText(today_start, 1))->unix_seconds();
  // The offset is 1 - 8 = -7 days, so the log runs from 2025-01-05 to 2025-01-12, eight days with
  // today included.
  const int64_t first_day = util::GetDateFromStr(util::GetDayText(today_start, 1 - kDays))->unix_seconds();
  // 43,200 seconds is twelve hours. The object has to live through all the rounds, because the
  // service takes its idea of today from this clock.
  util::clock::Fixed noon(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(today_start + 43200)));

  // A fixed seed makes each run with the same BENCH_EVENTS generate the same events, so times of
  // different runs can be compared.
  std::mt19937_64 random(42);
  std::vector<Document> batch;
  for (int i = 0; i < events; ++i) {
    // Of the values 0 to 99, the first 25 are creations, the next 60 logins and the last 15
    // payments.
    const int kind = static_cast<int>(random() % 100);
    const char* name = kind < 25 ? "rolecreate" : kind < 85 ? "rolelogin" : "payorder";
    // The braces evaluate the three draws from left to right, which keeps the generated sequence
    // fixed. Times spread over all eight days, so about one event in eight falls on today: some
    // 12,500 of 100,000.
    boost::json::object args{{"userid", static_cast<int64_t>(random() % kUsers)},
                             {"serverid", static_cast<int64_t>(1 + random() % kServers)},
                             {"timestamp", first_day + static_cast<int64_t>(random() % (today_end - first_day))}};
    // Only payments carry an amount, from 100 to 10,099.
    if (kind >= 85) args["amount"] = static_cast<int64_t>(100 + random() % 10000);
    Document d;
    // The event is stored as JSON text in a single string field, so CountHere has to parse it a
    // second time after reading the document.
    d.Text("message", platform::json::serialize(boost::json::object{{"EventName", name}, {"ArgMap", args}}));
    batch.push_back(std::move(d));
    // Sends full batches of 1,000 and whatever remains at the last event: 2,500 events go out as
    // 1,000, 1,000 and 500.
    if (batch.size() == 1000 || i + 1 == events) {
      if (auto r = mongo.Insert(db, "local_logs", batch, std::chrono::seconds(60)); !r) {
        std::fprintf(stderr, "seeding failed: %s\n", r.error().text.c_str());
        return 1;
      }
      batch.clear();
    }
  }

  const app::admin::game::areas::DashboardService service(app::admin::game::GlobalOf(bench_game()));
  std::vector<double> dashboard_ms, here_ms;
  Figures served, here;
  // Both ways run once in each round, so a slow spell of the machine is likelier to touch both.
  // The figures are overwritten each time, and the final check compares those of the last round.
  for (int round = 0; round < rounds; ++round) {
    auto started = Clock::now();
    const auto answer = service.GetSimpleDailyDashBoard("");
    dashboard_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    served = {answer.NewUserNumber, answer.ActiveUserNumber, answer.RechargeUserNumber, answer.RechargeNumber};

    started = Clock::now();
    // The time measured from here covers the transfer of all events, not just today's, their
    // conversion to JSON objects and the counting. Freeing the documents falls after the clock has
    // been read.
    std::vector<boost::json::object> docs;
    auto read = mongo.Find(db, "local_logs", Document{}, {}, std::chrono::seconds(60),
                           [&](const Document& d) -> std::expected<void, std::string> {
                             docs.push_back(d.ToJson());
                             return {};
                           });
    if (!read) {
      std::fprintf(stderr, "reading the events failed: %s\n", read.error().text.c_str());
      return 1;
    }
    here = CountHere(docs, today_start, today_end);
    here_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }

  // Dropped before the figures are compared, so the database is also removed when the run ends
  // with a mismatch.
  Document drop;
  drop.Int32("dropDatabase", 1);
  (void)mongo.RunCommand(db, drop, std::chrono::seconds(30));

  std::printf("events %d, servers %d, days %d, rounds %d (medians)\n", events, kServers, kDays, rounds);
  std::printf("today: new %lld, active %lld, paying %lld, revenue %lld\n", static_cast<long long>(served.created),
              static_cast<long long>(served.active), static_cast<long long>(served.paying),
              static_cast<long long>(served.revenue));
  std::printf("dashboard request: %.1f ms\n", Median(dashboard_ms));
  std::printf("one read + figures here: %.1f ms\n", Median(here_ms));
  // Above 1 the dashboard request is the slower way, below 1 the faster.
  std::printf("ratio: %.2f\n", Median(dashboard_ms) / Median(here_ms));
  // The times are printed before this check; the exit code tells whether they belong to matching
  // figures.
  if (!(served == here)) {
    // A count that ran out of its 3 seconds gives 0: the time above is then that of failures.
    std::fprintf(stderr,
                 "the dashboard's figures differ from the ones computed here: new %lld, active %lld, "
                 "paying %lld, revenue %lld\n",
                 static_cast<long long>(here.created), static_cast<long long>(here.active),
                 static_cast<long long>(here.paying), static_cast<long long>(here.revenue));
    return 1;
  }
  return 0;
}
