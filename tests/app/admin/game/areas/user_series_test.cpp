// The login figures computed from the statistics records of the test
// MongoDB, in the zone that TZ names (Europe/Berlin, see CMakeLists.txt).
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "app/admin/game/areas/business_service.h"
#include "app/admin/game/areas/statics_service.h"
#include "app/admin/game/areas/user_data_service.h"
#include "game_mongo.h"
#include "util/date.h"

namespace app::admin::game::areas {
namespace {

using dao::TestMongoUrl;
using platform::mongo::Document;

util::Time Midnight(const std::string& day) {
  auto t = util::GetDateFromStr(day);
  EXPECT_TRUE(t) << day;
  return t.value_or(util::Time{});
}

// The local midnight `n` calendar days after `day`.
uint32_t Key(const std::string& day, int n = 0) { return Seconds32(util::AddDays(Midnight(day), n)); }

Document Login(uint32_t account, uint32_t day, uint32_t channel) {
  Document d;
  d.Int64("accountid", account).Int32("onlinetime", 60).Int64("staticstime", day).Int32("channelid", channel);
  return d;
}

Document NewAccount(uint32_t account, uint32_t day, uint32_t channel) {
  Document d;
  d.Int64("date", day).Int64("accountid", account).Int32("channelid", channel).Int64("createtime", day + 5);
  return d;
}

// A series with `ones` set to 1 at the given entry indices, 0 elsewhere.
std::vector<uint32_t> Series(std::initializer_list<size_t> ones) {
  std::vector<uint32_t> counts(31, 0);
  for (size_t i : ones) counts[i] = 1;
  return counts;
}

// A daily report row as one comparable value.
struct Row {
  std::string date;
  uint32_t channel, dnu, dau, r2, r3, r7, r15, r30;
  bool operator==(const Row&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.date << " ch" << r.channel << " dnu " << r.dnu << " dau " << r.dau << " r " << r.r2 << "," << r.r3
              << "," << r.r7 << "," << r.r15 << "," << r.r30;
  }
};

std::vector<Row> RowsOf(const std::vector<records::ChannelDailyReport>& report) {
  std::vector<Row> rows;
  for (const auto& r : report)
    rows.push_back(
        {r.Date, r.ChannelId, r.DNU, r.DAU, r.Retention2, r.Retention3, r.Retention7, r.Retention15, r.Retention30});
  return rows;
}

class LoginFigures : public dao::GameMongo {
 protected:
  void SetUp() override {
    GameMongo::SetUp();
    if (HasFatalFailure()) return;
    state.staticsClient = dao::initDb(TestMongoUrl());
    ASSERT_TRUE(state.staticsClient);
  }
  void Logins(std::vector<Document> docs) { Insert(state.GameConf.StaticsDb, "statics_login", std::move(docs)); }
  void NewAccounts(std::vector<Document> docs) { Insert(state.GameConf.StaticsDb, "statics_dnu", std::move(docs)); }
};

TEST(LoginFiguresZone, RunsInAZoneWithDaylightSaving) {
  const char* tz = std::getenv("TZ");
  ASSERT_TRUE(tz && std::string(tz) == "Europe/Berlin") << "run through ctest, which sets TZ";
  // 2025-03-30 has 23 hours there; without the zone data it would have 24.
  EXPECT_EQ(Key("2025-03-31") - Key("2025-03-30"), 23u * 3600);
}

TEST_F(LoginFigures, TheTwoSteppingRulesPartAcrossADaylightSavingChange) {
  std::vector<Document> logins;
  for (int n = 0; n <= 4; ++n) logins.push_back(Login(1, Key("2025-03-28", n), 1));
  Logins(logins);
  NewAccounts({NewAccount(1, Key("2025-03-28"), 1)});
  const util::Time start = Midnight("2025-03-28"), end = Midnight("2025-04-01");

  // 24-hour steps: after the short day every instant is 01:00, which no
  // stored midnight matches, and the last day falls past the end.
  std::vector<std::string> days;
  std::vector<uint32_t> counts;
  for (const auto& p : StaticsService(CurrentStatics()).GetDau(start, end))
    days.push_back(p.Day), counts.push_back(p.Count);
  EXPECT_EQ(days, (std::vector<std::string>{"2025-03-28", "2025-03-29", "2025-03-30", "2025-03-31"}));
  EXPECT_EQ(counts, (std::vector<uint32_t>{1, 1, 1, 0}));
  const auto rention = StaticsService(CurrentStatics()).GetRention(start, end);
  ASSERT_EQ(rention.size(), 4u);
  EXPECT_EQ(rention[0].NewUserNum, 1u);
  EXPECT_EQ(std::vector<std::string>(rention[0].RetionStr.begin(), rention[0].RetionStr.begin() + 3),
            (std::vector<std::string>{"1|100.00%", "1|100.00%", "0|0%"}));
  EXPECT_EQ(rention[3].Day, "2025-03-31");
  EXPECT_EQ(rention[3].NewUserNum, 0u);

  // Calendar steps: every day of the range, each at its own midnight.
  const auto report = BusinessService(CurrentStatics()).ListDailyReport(1, start, end, {});
  ASSERT_EQ(report.size(), 5u);
  for (const auto& row : report) EXPECT_EQ(row.DAU, 1u) << row.Date;
  EXPECT_EQ(report[4].Date, "2025-04-01");
  EXPECT_EQ(report[0].DNU, 1u);
  EXPECT_EQ(report[0].Retention3, 1u) << "two calendar days on, across the short day";
  const auto active = UserDataService(CurrentStatics()).ListActiveDau(1, start, end, {});
  ASSERT_EQ(active.size(), 5u);
  EXPECT_EQ(active[1].Date, "2025-03-29");
  EXPECT_EQ(active[1].DauList, Series({0, 1, 2})) << "the days after 2025-03-29 each count";
}

TEST_F(LoginFigures, RetentionCountsTheDaysAccountsOnEachLaterDay) {
  const std::string d = "2025-01-10";
  Logins({Login(1, Key(d), 1), Login(2, Key(d), 2), Login(3, Key(d), 1), Login(3, Key(d), 1),  // base of 3
          Login(1, Key(d, 1), 1), Login(9, Key(d, 1), 1),                                      // one of them back
          Login(9, Key(d, 2), 1),   // logins, none of the base
          Login(2, Key(d, 30), 5),  // the last day the row reads
          Login(1, Key(d, 31), 1)});
  const auto rows = StaticsService(CurrentStatics()).GetRention(Midnight(d), Midnight(d));
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows[0];
  EXPECT_EQ(row.Day, d);
  EXPECT_EQ(row.NewUserNum, 3u);
  ASSERT_EQ(row.Rention.size(), 30u);
  ASSERT_EQ(row.RetionStr.size(), 30u);
  const struct {
    size_t k;
    uint32_t count;
    std::string text;
  } cases[] = {{1, 1, "1|33.33%"}, {2, 0, "0|0.00%"}, {3, 0, "0|0%"}, {30, 1, "1|33.33%"}};
  for (const auto& c : cases) {
    EXPECT_EQ(row.Rention[c.k - 1], c.count) << "day " << c.k;
    EXPECT_EQ(row.RetionStr[c.k - 1], c.text) << "day " << c.k;
  }
}

TEST_F(LoginFigures, TheDailyReportCountsEachChannelOnItsOwnLogins) {
  const std::string d = "2025-01-10";
  // Channel 3 makes accounts 10 and 11 (11 written twice), channel 4 account 20.
  NewAccounts(
      {NewAccount(10, Key(d), 3), NewAccount(11, Key(d), 3), NewAccount(11, Key(d), 3), NewAccount(20, Key(d), 4)});
  Logins({Login(10, Key(d), 3), Login(11, Key(d), 3), Login(20, Key(d), 4),
          Login(10, Key(d, 1), 4),  // account 10 comes back through another channel
          Login(11, Key(d, 1), 3), Login(20, Key(d, 2), 4), Login(10, Key(d, 6), 3), Login(11, Key(d, 14), 3),
          Login(10, Key(d, 29), 3), Login(20, Key(d, 29), 4), Login(11, Key(d, 30), 3)});

  const std::string d1 = util::GetStrDate(Key(d, 1));
  const std::vector<Row> every = {
      {d, 3, 3, 2, 1, 0, 1, 1, 1},
      {d, 4, 1, 1, 0, 1, 0, 0, 1},
      {d1, 3, 0, 1, 0, 0, 0, 0, 0},
      {d1, 4, 0, 1, 0, 0, 0, 0, 0},
  };
  EXPECT_EQ(
      RowsOf(BusinessService(CurrentStatics()).ListDailyReport(-1, Midnight(d), util::AddDays(Midnight(d), 1), {3, 4})),
      every);
  // One channel reads only its own records. An end before the start gives
  // the start's day alone, with no new accounts in the empty range read.
  EXPECT_EQ(
      RowsOf(BusinessService(CurrentStatics()).ListDailyReport(4, Midnight(d), util::AddDays(Midnight(d), 1), {3})),
      (std::vector<Row>{every[1], every[3]}));
  EXPECT_EQ(
      RowsOf(BusinessService(CurrentStatics()).ListDailyReport(3, Midnight(d), util::AddDays(Midnight(d), -5), {})),
      (std::vector<Row>{{d, 3, 0, 2, 0, 0, 0, 0, 0}}));
  EXPECT_TRUE(BusinessService(CurrentStatics()).ListDailyReport(-1, Midnight(d), Midnight(d), {}).empty());
}

TEST_F(LoginFigures, ADayWithoutAnyLoginShowsItsNewAccountsAndNothingElse) {
  const std::string d = "2025-01-10";
  // Account 30 is made on a day nobody logs in, and logs in the day after.
  NewAccounts({NewAccount(30, Key(d), 3)});
  Logins({Login(30, Key(d, 1), 3)});
  EXPECT_EQ(RowsOf(BusinessService(CurrentStatics()).ListDailyReport(3, Midnight(d), Midnight(d), {})),
            (std::vector<Row>{{d, 3, 1, 0, 0, 0, 0, 0, 0}}));
  const auto fresh = UserDataService(CurrentStatics()).ListNewDau(3, Midnight(d), Midnight(d), {});
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].Dnu, 1u);
  EXPECT_EQ(fresh[0].Dau, std::nullopt);
}

TEST_F(LoginFigures, TheSeriesCountDays1To29Then44And59) {
  const std::string d = "2025-01-10";
  // Account n+1 is made on day n and logs in that day, 44 and 59 days on;
  // account 3 also 29 days on, account 1 also 30 days on (no entry's day).
  // Account 4 is made on day 3, when nobody logs in.
  std::vector<Document> logins;
  for (int n = 0; n < 3; ++n)
    for (int later : {0, 44, 59}) logins.push_back(Login(n + 1, Key(d, n + later), 5));
  logins.push_back(Login(3, Key(d, 2 + 29), 5));
  logins.push_back(Login(1, Key(d, 30), 5));
  Logins(logins);
  NewAccounts({NewAccount(1, Key(d), 5), NewAccount(2, Key(d, 1), 5), NewAccount(3, Key(d, 2), 5),
               NewAccount(4, Key(d, 3), 5)});
  const util::Time start = Midnight(d), end = util::AddDays(start, 3);
  const std::vector<records::SeriesCounts> expected = {Series({29, 30}), Series({29, 30}), Series({28, 29, 30}),
                                                       std::nullopt};

  const auto fresh = UserDataService(CurrentStatics()).ListNewDau(5, start, end, {});
  ASSERT_EQ(fresh.size(), 4u);
  const auto active = UserDataService(CurrentStatics()).ListActiveDau(5, start, end, {});
  ASSERT_EQ(active.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(fresh[i].Date, util::GetStrDate(Key(d, static_cast<int>(i))));
    EXPECT_EQ(fresh[i].ChannelId, 5u);
    EXPECT_EQ(fresh[i].Dnu, 1u) << i;
    EXPECT_EQ(fresh[i].Dau, expected[i]) << "new accounts of day " << i;
    EXPECT_EQ(active[i].Dau, i < 3 ? 1u : 0u) << i;
    EXPECT_EQ(active[i].DauList, expected[i]) << "active accounts of day " << i;
  }
}

TEST_F(LoginFigures, TheSeriesReadTheirLaterDaysAsRangesNotDayByDay) {
  const std::string d = "2025-01-10";
  Logins({Login(1, Key(d), 5), Login(1, Key(d, 39 + 59), 5)});
  NewAccounts({NewAccount(1, Key(d, 39), 5)});
  testsupport::TcpProxy proxy(dao::TestMongoPort());
  state.staticsClient = dao::initDb(dao::TestMongoUrlVia(proxy));
  ASSERT_TRUE(state.staticsClient);
  const int before = proxy.commands();
  const auto rows = UserDataService(CurrentStatics()).ListNewDau(5, Midnight(d), util::AddDays(Midnight(d), 39), {});
  const int reads = proxy.commands() - before;
  ASSERT_EQ(rows.size(), 40u);
  EXPECT_EQ(rows[39].Dau, std::nullopt) << "nobody logged in on the account's own day";
  EXPECT_LE(reads, 6) << "40 days of series, " << reads << " commands";
  state.staticsClient = nullptr;
  proxy.Resume();
}

}  // namespace
}  // namespace app::admin::game::areas
