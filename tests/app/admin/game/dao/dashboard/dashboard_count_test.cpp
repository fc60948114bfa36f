/*
 * Runs the eight daily counts over the game's event log (new, active and paying users and revenue,
 * each as a total and by server) against a MongoDB server and compares them with figures worked
 * out by hand. The fixture stores events of several days before each of its tests, and CountDay
 * gathers one day's counts into a Figures that is compared and printed as a whole. The failure
 * tests take the same eight counts from kOperations and reduce their two result types to an
 * Outcome, so that one loop covers a malformed date, a silent server and a missing client.
 * DayWindowOf is tested without the fixture.
 */
#include "app/admin/game/dao/dashboard_count.h"

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <ostream>

#include "dashboard_fixture.h"

namespace app::admin::game::dao {
namespace {

using boost::json::object;
using PerServer = std::map<int64_t, int64_t>;

// The eight counts of one day.
struct Figures {
  // Zero and empty defaults let an expectation name just the figures that aren't nothing. Totals
  // stand beside the per-server maps because they need not be their sums: a user who pays on
  // servers 4 and 5 is 1 paying user in total and 1 on each server.
  int64_t created = 0, active = 0, paying = 0, revenue = 0;
  PerServer created_by, active_by, paying_by, revenue_by;
  bool operator==(const Figures&) const = default;
};

// Must stay above the printer of Figures. PerServer is an alias of std::map, so argument-dependent
// lookup searches std and not this namespace; the printer below finds this operator because it is
// already declared there.
std::ostream& operator<<(std::ostream& o, const PerServer& m) {
  o << "{";
  for (const auto& [server, n] : m) o << " " << server << ":" << n;
  return o << " }";
}
std::ostream& operator<<(std::ostream& o, const Figures& f) {
  return o << "new " << f.created << " " << f.created_by << ", active " << f.active << " " << f.active_by << ", paying "
           << f.paying << " " << f.paying_by << ", revenue " << f.revenue << " " << f.revenue_by;
}

// Turns the rows into a map, so the order in which the servers come back can't affect a
// comparison. A failed count is reported without ending the test, and whatever rows came with it
// are still converted.
PerServer ByServer(const DailyNums& rows) {
  EXPECT_FALSE(rows.failed()) << rows.failure;
  PerServer out;
  for (const auto& row : rows.value) {
    // Checked before the assignment, since the map would silently keep the last of two rows for
    // one server.
    EXPECT_EQ(out.count(row.ServerID), 0u) << "server " << row.ServerID << " listed twice";
    out[row.ServerID] = row.Number;
  }
  return out;
}

int64_t All(const DailyNum& n) {
  EXPECT_FALSE(n.failed()) << n.failure;
  return n.value;
}

Figures CountDay(const GameDb& global, std::string_view date) {
  // Designators have to follow the order in which Figures declares its members. The initializers
  // also run in that order, so the four totals are counted before the four lists.
  return {.created = All(CountTodayNewUserNum(global, date)),
          .active = All(CountTodayActiveUserNum(global, date)),
          .paying = All(CountTodayRechargeUserNum(global, date)),
          .revenue = All(CountTodayRechargeTotalNum(global, date)),
          .created_by = ByServer(CountTodayNewUserNumGroupByServerID(global, date)),
          .active_by = ByServer(CountTodayActiveUserNumByServerID(global, date)),
          .paying_by = ByServer(CountTodayRechargeUserNumByServerID(global, date)),
          .revenue_by = ByServer(CountTodayRechargeTotalNumByServerID(global, date))};
}

object Args(int64_t user, int64_t server, int64_t at) {
  return {{"userid", user}, {"serverid", server}, {"timestamp", at}};
}
object Paid(int64_t user, int64_t server, int64_t at, int64_t amount) {
  object a = Args(user, server, at);
  a["amount"] = amount;
  return a;
}

class DashboardCounts : public GameMongo {
 protected:
  void SetUp() override {
    GameMongo::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone. Without this check the
    // inserts would go on with a fixture that isn't ready.
    if (HasFatalFailure()) return;
    // Epoch seconds of local midnights; multiples of kHour place events within the day. Scenarios
    // sit on dates of their own so that one can't change the figures expected of another.
    const int64_t d1 = Midnight("2025-01-06"), d2 = Midnight("2025-01-07"), d3 = Midnight("2025-01-08"),
                  d4 = Midnight("2025-01-09"), d5 = Midnight("2025-01-10"), d6 = Midnight("2025-01-11"),
                  d7 = Midnight("2025-01-12"), spring = Midnight("2025-03-30"), autumn = Midnight("2025-10-26");
    // Expected under server 0 on 2025-01-09: a missing serverid still counts as a new user.
    object no_server{{"userid", 41}, {"timestamp", d4 + kHour}};
    // Three documents that yield no event: text that isn't JSON, no message field, and JSON that
    // is a number and not an object. The counts must pass over them, because an exception while
    // parsing a message would fail the whole aggregation.
    platform::mongo::Document not_json, no_message, a_number;
    not_json.Text("message", "{EventName: rolecreate");
    no_message.Int32("other", 1);
    a_number.Text("message", "5");
    // User 44's creation has no timestamp, so it lies in no day's window and shows up in no
    // expectation.
    Insert(state.GameConf.GlobalDb, "local_logs",
           {// One user's creation and two logins on one server.
            Event("rolecreate", Args(11, 1, d1 + kHour)), Event("rolelogin", Args(11, 1, d1 + 2 * kHour)),
            Event("rolelogin", Args(11, 1, d1 + 3 * kHour)),
            // Payments in hundredths: 1999 + 1 is 20.
            Event("payorder", Paid(21, 2, d2 + kHour, 1999)), Event("payorder", Paid(21, 2, d2 + 2 * kHour, 1)),
            // 199 is 1; a payment without an amount still makes its user paying.
            Event("payorder", Paid(31, 3, d3 + kHour, 199)), Event("payorder", Args(32, 3, d3 + 2 * kHour)),
            // Servers the game keeps for itself, an event without a server, and messages that say nothing.
            Event("rolecreate", Args(42, 16382, d4 + kHour)), Event("payorder", Paid(43, 16383, d4 + kHour, 500)),
            Event("rolecreate", no_server), not_json, no_message, a_number,
            Event("rolecreate", object{{"userid", 44}, {"serverid", 1}}),
            // Midnight starts a day and ends the one before.
            Event("rolecreate", Args(51, 5, d5)), Event("rolecreate", Args(52, 5, d6)),
            // One user on two servers; 150 on each is 1 each and 3 for all.
            Event("rolelogin", Args(71, 4, d7 + kHour)), Event("rolelogin", Args(71, 5, d7 + kHour)),
            Event("payorder", Paid(71, 4, d7 + 2 * kHour, 150)), Event("payorder", Paid(71, 5, d7 + 2 * kHour, 150)),
            // Two creations of one user are two new users.
            Event("rolecreate", Args(72, 4, d7 + 3 * kHour)), Event("rolecreate", Args(72, 4, d7 + 4 * kHour)),
            // Days of 23 and 25 hours.
            Event("rolecreate", Args(81, 1, spring + 23 * kHour - 1)),
            Event("rolecreate", Args(82, 1, spring + 23 * kHour)),
            Event("rolecreate", Args(83, 1, autumn + 25 * kHour - 1))});
  }
};

// A creation makes its user active without a login, as on 2025-01-10. On 2025-01-12 the active
// total is 3, which is 2 on server 4 (users 71 and 72) plus 1 on server 5 (user 71 again), while
// the paying total is 1, because user 71 pays on both servers and is counted once.
TEST_F(DashboardCounts, EachDayCountsItsOwnEvents) {
  struct Case {
    const char* date;
    Figures want;
  } cases[] = {
      {"2025-01-06", {.created = 1, .active = 1, .created_by = {{1, 1}}, .active_by = {{1, 1}}}},
      {"2025-01-07", {.paying = 1, .revenue = 20, .paying_by = {{2, 1}}, .revenue_by = {{2, 20}}}},
      {"2025-01-08", {.paying = 2, .revenue = 1, .paying_by = {{3, 2}}, .revenue_by = {{3, 1}}}},
      {"2025-01-09", {.created = 1, .active = 1, .created_by = {{0, 1}}, .active_by = {{0, 1}}}},
      {"2025-01-10", {.created = 1, .active = 1, .created_by = {{5, 1}}, .active_by = {{5, 1}}}},
      {"2025-01-11", {.created = 1, .active = 1, .created_by = {{5, 1}}, .active_by = {{5, 1}}}},
      {"2025-01-12",
       {.created = 2,
        .active = 3,
        .paying = 1,
        .revenue = 3,
        .created_by = {{4, 2}},
        .active_by = {{4, 2}, {5, 1}},
        .paying_by = {{4, 1}, {5, 1}},
        .revenue_by = {{4, 1}, {5, 1}}}},
      {"2025-03-30", {.created = 1, .active = 1, .created_by = {{1, 1}}, .active_by = {{1, 1}}}},
      {"2025-03-31", {.created = 1, .active = 1, .created_by = {{1, 1}}, .active_by = {{1, 1}}}},
      {"2025-10-26", {.created = 1, .active = 1, .created_by = {{1, 1}}, .active_by = {{1, 1}}}},
      {"2025-02-01", {}},
  };
  std::vector<Figures> got;
  Output out;
  for (const auto& c : cases) got.push_back(CountDay(CurrentGlobal(), c.date));
  // Days counted, events skipped and days without events leave no line.
  EXPECT_EQ(out.Text(), "");
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(got[i], cases[i].want) << cases[i].date;
}

// The expected starts tie the test to one local zone: 1736118000 is 23:00 UTC on 2025-01-05, so
// local time is an hour ahead in winter. The end has to be the next local midnight and not start
// plus 86400; for 2025-03-30 it is 1743289200 + 23 * 3600 = 1743372000.
TEST(DashboardDayWindow, RunsFromLocalMidnightToTheNext) {
  struct Case {
    const char* date;
    int64_t start, hours;
  } cases[] = {{"2025-01-06", 1736118000, 24},
               {"2025-03-30", 1743289200, 23},
               {"2025-10-26", 1761429600, 25},
               {"2024-12-31", 1735599600, 24}};
  for (const auto& c : cases) {
    auto w = DayWindowOf(c.date);
    ASSERT_TRUE(w) << c.date;
    EXPECT_EQ(w->start, c.start) << c.date;
    EXPECT_EQ(w->end - w->start, c.hours * kHour) << c.date;
  }
  EXPECT_FALSE(DayWindowOf("2025/01/02"));
}

// Whether a count gave nothing, and its failure.
struct Outcome {
  bool nothing;
  std::string failure;
};
template <class T>
Outcome Of(const Counted<T>& c) {
  // The branch that doesn't fit T is discarded at compile time. An ordinary if would not compile,
  // since an integer has no empty().
  if constexpr (std::is_integral_v<T>)
    return {c.value == 0, c.failure};
  else
    return {c.value.empty(), c.failure};
}

// The label is what the count writes in its lines, which isn't always the function's name: the
// per-server counts of new, active and paying users share the label of their total, while
// per-server revenue has its own.
struct Operation {
  const char* label;  // of its lines
  std::function<Outcome(const GameDb& global, std::string_view day)> run;
};

// Tests match results to entries by index and take the expected number of error lines from the
// size of this array, so both follow when an entry is added.
const Operation kOperations[] = {
    {"CountTodayNewUserNum", [](const GameDb& g, auto d) { return Of(CountTodayNewUserNum(g, d)); }},
    {"CountTodayNewUserNum", [](const GameDb& g, auto d) { return Of(CountTodayNewUserNumGroupByServerID(g, d)); }},
    {"CountTodayActiveUserNum", [](const GameDb& g, auto d) { return Of(CountTodayActiveUserNum(g, d)); }},
    {"CountTodayActiveUserNum", [](const GameDb& g, auto d) { return Of(CountTodayActiveUserNumByServerID(g, d)); }},
    {"CountTodayRechargeUserNum", [](const GameDb& g, auto d) { return Of(CountTodayRechargeUserNum(g, d)); }},
    {"CountTodayRechargeUserNum",
     [](const GameDb& g, auto d) { return Of(CountTodayRechargeUserNumByServerID(g, d)); }},
    {"CountTodayRechargeTotalNum", [](const GameDb& g, auto d) { return Of(CountTodayRechargeTotalNum(g, d)); }},
    {"CountTodayRechargeTotalNumByServerID",
     [](const GameDb& g, auto d) { return Of(CountTodayRechargeTotalNumByServerID(g, d)); }},
};

TEST_F(DashboardCounts, ADateThatIsNoDayCountsNothingWithOneErrorLine) {
  for (const auto& op : kOperations) {
    // A new capture for each count, so that exactly one line can be demanded of it.
    Output out;
    const Outcome got = op.run(CurrentGlobal(), "2025/01/02");
    out.Lines();
    EXPECT_TRUE(got.nothing) << op.label;
    const std::string line = std::string(op.label) + " date:2025/01/02 time.Parse err:";
    EXPECT_TRUE(got.failure.starts_with(line)) << got.failure;
    ASSERT_EQ(out.Lines().size(), 1u) << out.Text();
    EXPECT_NE(out.Lines()[0].find("[error] " + line), std::string::npos) << out.Text();
  }
}

TEST_F(DashboardCounts, AServerThatStopsAnsweringEndsEachCountWithinItsLimit) {
  testsupport::TcpProxy proxy(TestMongoPort());
  state.globalClient = initDb(TestMongoUrlVia(proxy));
  ASSERT_TRUE(state.globalClient);
  // One count has to succeed through the proxy first. Otherwise the failures below could come from
  // a bad connection and not from the stop.
  ASSERT_EQ(All(CountTodayNewUserNum(CurrentGlobal(), "2025-01-06")), 1);
  proxy.Stop();
  Output out;
  // The counts run at the same time, so the test waits for about one limit and not for eight in a
  // row. Each thread measures its own call, and the futures are read before the body ends, which
  // keeps the captured `this` valid.
  std::vector<std::future<std::pair<Outcome, std::chrono::steady_clock::duration>>> runs;
  for (const auto& op : kOperations) {
    runs.push_back(std::async(std::launch::async, [this, &op] {
      const auto started = std::chrono::steady_clock::now();
      Outcome got = op.run(CurrentGlobal(), "2025-01-06");
      return std::pair{std::move(got), std::chrono::steady_clock::now() - started};
    }));
  }
  // Collected in launch order, whichever count finishes first, so results[i] belongs to
  // kOperations[i].
  std::vector<std::pair<Outcome, std::chrono::steady_clock::duration>> results;
  for (auto& run : runs) results.push_back(run.get());
  out.Lines();
  for (size_t i = 0; i < results.size(); ++i) {
    const auto& op = kOperations[i];
    const auto& [got, took] = results[i];
    EXPECT_TRUE(got.nothing) << op.label;
    EXPECT_TRUE(got.failure.starts_with(std::string(op.label) + " date:2025-01-06 Aggregate err:")) << got.failure;
    // The limit plus room for a loaded machine; a retried call would take 5 s
    // and more.
    EXPECT_LT(took, std::chrono::milliseconds(4500)) << op.label;
  }
  EXPECT_EQ(out.Count("[error] "), std::size(kOperations)) << out.Text();
  EXPECT_EQ(out.Count(" Aggregate err:"), std::size(kOperations)) << out.Text();
  // The client in `state` outlives this body but the proxy doesn't, so the client is given up
  // while the proxy still exists.
  proxy.Resume();
  state.globalClient = nullptr;
}

TEST_F(DashboardCounts, WithoutAGlobalClientEveryCountFails) {
  state.globalClient = nullptr;
  Output out;
  std::vector<Outcome> got;
  for (const auto& op : kOperations) got.push_back(op.run(CurrentGlobal(), "2025-01-06"));
  out.Lines();
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(got[i].nothing) << kOperations[i].label;
    // Compared in full, unlike the failures of a stopped server, because no driver text follows
    // the prefix here.
    EXPECT_EQ(got[i].failure,
              std::string(kOperations[i].label) + " date:2025-01-06 Aggregate err:no global MongoDB client");
  }
  EXPECT_EQ(out.Count(" Aggregate err:no global MongoDB client"), std::size(kOperations)) << out.Text();
}

}  // namespace
}  // namespace app::admin::game::dao
