// The new-user series against the test MongoDB: 90 days of 10 channels with
// about 5,000 login records a day (on every day the series reads, 59 past
// the range included), next to reading the same records alone. The ratio
// of the two is what the series adds to the reads.
//
// Each read ends at its 3-second limit, keeping what it read: at 5,000 a
// day the login read may be cut short on a slow server (the counters
// "records" and "expected" show it), so the run also takes 2,500 a day,
// which every read finishes.
// Needs BRANDEL_MONGO_URL (eval "$(scripts/services start)").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "app/admin/game/areas/user_data_service.h"
#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/dao/statics_dao.h"
#include "app/admin/game/state/state.h"
#include "util/date.h"

namespace {

// The game state this benchmark reads, made once for the process.
app::admin::game::State& bench_game() {
  static app::admin::game::State& state = *new app::admin::game::State;
  return state;
}

namespace dao = app::admin::game::dao;
namespace service = app::admin::game::areas;
namespace conf = app::admin::game::conf;
using namespace std::chrono_literals;
using platform::mongo::Document;

constexpr int kDays = 90;
constexpr int kChannels = 10;
constexpr int kNewPerDay = 500;

struct Fixture {
  int logins_per_day;
  std::string db;
  std::string error;
  util::Time start, end;
  std::vector<uint32_t> channels;
  bool ok() const { return error.empty(); }

  explicit Fixture(int logins) : logins_per_day(logins) {
    const char* url = std::getenv("BRANDEL_MONGO_URL");
    if (!url || !*url) {
      error = "BRANDEL_MONGO_URL is not set";
      return;
    }
    db = "bench_series_" + std::to_string(getpid()) + "_" + std::to_string(logins);
    bench_game().GameConf.StaticsDb = db;
    bench_game().staticsClient = dao::initDb(url);
    if (!bench_game().staticsClient) {
      error = "the test MongoDB does not answer";
      return;
    }
    start = *util::GetDateFromStr("2025-01-01");
    end = util::AddDays(start, kDays - 1);
    for (uint32_t c = 1; c <= kChannels; ++c) channels.push_back(c);
    seed();
  }
  ~Fixture() {
    Document drop;
    drop.Int32("dropDatabase", 1);
    if (bench_game().staticsClient) (void)bench_game().staticsClient->RunCommand(db, drop, 30s);
  }

  // Accounts are made day by day and then log in on random later days, so
  // that every count of the series meets real sets.
  void seed() {
    std::mt19937 random(7);
    const uint32_t accounts = kNewPerDay * kDays;
    std::vector<Document> batch;
    auto flush = [&](const char* collection) {
      if (batch.empty() || !error.empty()) return;
      if (auto r = bench_game().staticsClient->Insert(db, collection, batch, 120s); !r)
        error = "seeding " + std::string(collection) + ": " + r.error().text;
      batch.clear();
    };
    for (int day = 0; day < kDays; ++day) {
      const auto key = static_cast<int64_t>(util::AddDays(start, day).unix_seconds());
      for (int i = 0; i < kNewPerDay; ++i) {
        const uint32_t account = static_cast<uint32_t>(day * kNewPerDay + i);
        Document d;
        d.Int64("date", key)
            .Int64("accountid", account)
            .Int32("channelid", static_cast<int32_t>(account % kChannels + 1));
        batch.push_back(std::move(d));
      }
    }
    flush("statics_dnu");
    for (int day = 0; day < kDays + service::kSeriesAhead; ++day) {
      const auto key = static_cast<int64_t>(util::AddDays(start, day).unix_seconds());
      const uint32_t made = static_cast<uint32_t>(std::min(day + 1, kDays)) * kNewPerDay;
      std::uniform_int_distribution<uint32_t> pick(0, std::min(made, accounts) - 1);
      for (int i = 0; i < logins_per_day; ++i) {
        const uint32_t account = pick(random);
        Document d;
        d.Int64("accountid", account)
            .Int32("onlinetime", 60)
            .Int64("staticstime", key)
            .Int32("channelid", static_cast<int32_t>(account % kChannels + 1));
        batch.push_back(std::move(d));
        if (batch.size() == 10000) flush("statics_login");
      }
    }
    flush("statics_login");
  }
};

// One database per density, seeded on first use; the statistics database
// of the game configuration names the one in use.
Fixture& fixture(int logins_per_day) {
  static std::map<int, std::unique_ptr<Fixture>> seeded;
  auto& f = seeded[logins_per_day];
  if (!f) f = std::make_unique<Fixture>(logins_per_day);
  bench_game().GameConf.StaticsDb = f->db;
  return *f;
}

// The reads of the series alone: the range's new accounts and the one
// stretch of login days that its ranges merge into.
size_t read_alone(const Fixture& f) {
  const auto dnu = dao::GetDnuData(app::admin::game::StaticsOf(bench_game()), dao::kAllChannels,
                                   service::Seconds32(f.start), service::Seconds32(f.end));
  const auto logins =
      dao::GetLoginData(app::admin::game::StaticsOf(bench_game()), dao::kAllChannels, service::Seconds32(f.start),
                        service::Seconds32(util::AddDays(f.end, service::kSeriesAhead)));
  return dnu.size() + logins.size();
}

// Both in turn within each iteration, so that the machine's load weighs on
// both alike; the counters give the mean of each and their ratio.
void BM_ListNewDauRatio(benchmark::State& state) {
  auto& f = fixture(static_cast<int>(state.range(0)));
  if (!f.ok()) return state.SkipWithError(f.error.c_str());
  using Clock = std::chrono::steady_clock;
  Clock::duration series{}, reads{};
  size_t rows = 0, records = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    rows = service::UserDataService(app::admin::game::StaticsOf(bench_game()))
               .ListNewDau(dao::kAllChannels, f.start, f.end, f.channels)
               .size();
    const auto t1 = Clock::now();
    records = read_alone(f);
    const auto t2 = Clock::now();
    series += t1 - t0;
    reads += t2 - t1;
  }
  if (rows != static_cast<size_t>(kDays * kChannels)) state.SkipWithError("expected a row per day and channel");
  const size_t expected = static_cast<size_t>(kDays) * kNewPerDay +
                          static_cast<size_t>(kDays + service::kSeriesAhead) * static_cast<size_t>(f.logins_per_day);
  state.counters["records"] = static_cast<double>(records);
  state.counters["expected"] = static_cast<double>(expected);
  const double n = static_cast<double>(state.iterations());
  state.counters["series_ms"] = std::chrono::duration<double, std::milli>(series).count() / n;
  state.counters["reads_ms"] = std::chrono::duration<double, std::milli>(reads).count() / n;
  state.counters["ratio"] = std::chrono::duration<double>(series) / std::chrono::duration<double>(reads);
}
BENCHMARK(BM_ListNewDauRatio)
    ->ArgName("logins_per_day")
    ->Arg(5000)
    ->Arg(2500)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
