// What one LTV matrix rebuild costs as the days since the first
// registration day grow: generated events (about 200 new users a day, each
// with logins on the days after and some with payments) on the test MongoDB,
// the first 30 days of them rebuilt at "now" 30 days after the start, then
// with the next 30 days added at 60 days. Work that grows with the days
// gives a ratio near 2, work that grows with their square near 4.
// Also the rebuild against one plain read of the stored matrix.
//   eval "$(scripts/services start)"; build/bench/ltv/ltv_bench [runs]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/dao/ltv.h"
#include "app/admin/game/state/state.h"
#include "util/clock.h"

namespace {

// The game state this benchmark reads, made once for the process.
app::admin::game::State& bench_game() {
  static app::admin::game::State& state = *new app::admin::game::State;
  return state;
}

namespace dao = app::admin::game::dao;
namespace ltv = dao::globalAccountDao;
using platform::mongo::Document;
using Seconds = std::chrono::duration<double>;

constexpr int kDays = 60;
constexpr int kUsersPerDay = 200;

std::string MongoUrl() {
  const char* url = std::getenv("BRANDEL_MONGO_URL");
  return url && *url ? url : "mongodb://127.0.0.1:17017/?serverSelectionTimeoutMS=2000";
}

Document LogLine(const char* name, int64_t user, int64_t time, int64_t amount) {
  std::string message = std::string(R"({"EventName":")") + name + R"(","ArgMap":{"userid":)" + std::to_string(user) +
                        R"(,"timestamp":)" + std::to_string(time) + R"(,"serverid":)" + std::to_string(1 + user % 5);
  if (amount > 0) message += R"(,"amount":)" + std::to_string(amount);
  message += "}}";
  Document doc;
  doc.Text("message", message);
  return doc;
}

// Every event of the registrations of days [from, to).
std::vector<Document> Events(int from, int to) {
  std::mt19937 random(7 + from);
  std::vector<Document> events;
  int64_t user = int64_t{from} * kUsersPerDay;
  for (int day = from; day < to; ++day) {
    for (int n = 0; n < kUsersPerDay; ++n, ++user) {
      const int64_t created = ltv::kLTVStart + day * ltv::kLTVDay + random() % ltv::kLTVDay;
      events.push_back(LogLine("rolecreate", user, created, 0));
      // Logins on some of the next ten days, fewer the later.
      for (int after = 1; after <= 10; ++after)
        if (random() % (after + 1) == 0)
          events.push_back(LogLine("rolelogin", user, created + after * ltv::kLTVDay, 0));
      if (random() % 5 == 0)
        for (int pay = 0, times = 1 + random() % 3; pay < times; ++pay)
          events.push_back(LogLine("payorder", user, created + (random() % 8) * ltv::kLTVDay, 100 + random() % 5000));
    }
  }
  return events;
}

// Standard output goes nowhere for the life of the object: the progress
// lines of a rebuild would drown the figures.
class Quiet {
 public:
  Quiet() : saved_(dup(1)) {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Quiet() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  int saved_;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double TimeRebuild(int64_t now, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    util::clock::Fixed fixed(std::chrono::system_clock::from_time_t(now));
    platform::Result<> r;
    const auto started = std::chrono::steady_clock::now();
    {
      Quiet quiet;
      r = ltv::GenerateLTVData(app::admin::game::GlobalOf(bench_game()), bench_game().ltvRebuilds);
    }
    const double took = Seconds(std::chrono::steady_clock::now() - started).count();
    if (!r) {
      std::fprintf(stderr, "rebuild failed: %s\n", r.error().text.c_str());
      std::exit(1);
    }
    times.push_back(took);
  }
  return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  bench_game().globalClient = dao::initDb(MongoUrl());
  if (!bench_game().globalClient) {
    std::fprintf(stderr, "the test MongoDB does not answer at %s\n", MongoUrl().c_str());
    return 1;
  }
  bench_game().GameConf.GlobalDb = "ltv_bench_" + std::to_string(getpid());
  const std::string& db = bench_game().GameConf.GlobalDb;

  size_t seeded = 0;
  const auto seed = [&](int from, int to) {
    const auto events = Events(from, to);
    seeded += events.size();
    for (size_t at = 0; at < events.size(); at += 5000) {
      std::vector<Document> chunk(events.begin() + at, events.begin() + std::min(events.size(), at + 5000));
      if (auto r = bench_game().globalClient->Insert(db, "local_logs", chunk, std::chrono::seconds(60)); !r) {
        std::fprintf(stderr, "seeding failed: %s\n", r.error().text.c_str());
        std::exit(1);
      }
    }
  };

  const int64_t noon = ltv::kLTVDay / 2;
  seed(0, kDays / 2);
  const size_t events_at30 = seeded;
  const double at30 = TimeRebuild(ltv::kLTVStart + (kDays / 2) * ltv::kLTVDay + noon, runs);
  seed(kDays / 2, kDays);
  const double at60 = TimeRebuild(ltv::kLTVStart + kDays * ltv::kLTVDay + noon, runs);

  std::vector<double> reads;
  int64_t rows = 0;
  for (int i = 0; i < runs; ++i) {
    platform::Result<ltv::LTVPage> page;
    const auto started = std::chrono::steady_clock::now();
    {
      Quiet quiet;
      page = ltv::GetLTVData(app::admin::game::GlobalOf(bench_game()));
    }
    reads.push_back(Seconds(std::chrono::steady_clock::now() - started).count());
    if (!page) {
      std::fprintf(stderr, "read failed: %s\n", page.error().text.c_str());
      return 1;
    }
    rows = page->total;
  }
  const double read = Median(reads);

  Document drop;
  drop.Int32("dropDatabase", 1);
  (void)bench_game().globalClient->RunCommand(db, drop, std::chrono::seconds(30));

  std::printf("events %zu at day 30, %zu at day 60, median of %d runs\n", events_at30, seeded, runs);
  std::printf("rebuild at day 30: %.3f s\n", at30);
  std::printf("rebuild at day 60: %.3f s (%lld rows)\n", at60, static_cast<long long>(rows));
  std::printf("plain read of the matrix: %.3f s\n", read);
  std::printf("ratio day 60 / day 30: %.2f (near 2: grows with the days; near 4: with their square)\n", at60 / at30);
  std::printf("ratio rebuild at day 60 / plain read: %.1f\n", at60 / read);
  return 0;
}
