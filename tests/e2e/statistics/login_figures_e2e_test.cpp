// The login figures over HTTP: "/sys-statics" (dau, rention), "/business",
// "/channel" and the user series of "/sys-user-data", read from statistics
// that the test writes into the test MongoDB of scripts/services. The server
// runs at UTC+8 (Asia/Shanghai, no daylight saving), so a day is 24 hours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "console.h"
#include "game_conf.h"
#include "platform/json/json.h"
#include "platform/mongo/client.h"

namespace {

using platform::mongo::Document;
using namespace std::chrono_literals;

// The zone of this process is the server's: it inherits the environment.
const bool kZoneSet = [] {
  // Runs during static initialization, before main and so before a test starts a server that
  // inherits the variable.
  setenv("TZ", "Asia/Shanghai", 1);
  // localtime_r is not required to read TZ by itself, so the change is made known here;
  // ThisMonthAndOneDay depends on it.
  tzset();
  return true;
}();

constexpr int64_t kDay = 86400;

// Local midnight (UTC+8) of "YYYY-MM-DD", `n` days on.
int64_t Day(const std::string& text, int n = 0) {
  std::tm tm{};
  tm.tm_year = std::stoi(text.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(text.substr(5, 2)) - 1;
  // The sum may run past the end of the month, because timegm normalizes it: Day("2025-06-01", 44)
  // asks for June 45 and gets July 15.
  tm.tm_mday = std::stoi(text.substr(8, 2)) + n;
  // timegm reads the fields as UTC, and local midnight comes 8 hours earlier: 2025-03-10 at UTC+8
  // begins at 16:00 UTC on 2025-03-09.
  return static_cast<int64_t>(timegm(&tm)) - 8 * 3600;
}

std::string Text(int64_t midnight) {
  // The inverse of Day: with the 8 hours added back, the UTC fields are the local date, whatever
  // TZ says.
  const std::time_t t = static_cast<std::time_t>(midnight + 8 * 3600);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

Document Login(int64_t account, int64_t day, int32_t channel) {
  Document d;
  // The day must be a local midnight as Day returns it. The online time is a fixed filler that no
  // test here looks at.
  d.Int64("accountid", account).Int32("onlinetime", 30).Int64("staticstime", day).Int32("channelid", channel);
  return d;
}

Document NewAccount(int64_t account, int64_t day, int32_t channel) {
  Document d;
  // The creation time is a minute into the day, so it differs from the midnight in "date" but
  // falls on the same day.
  d.Int64("date", day).Int64("accountid", account).Int32("channelid", channel).Int64("createtime", day + 60);
  return d;
}

std::string GameJson(const std::string& stem) {
  // The suffixes "_g" and "_st" are repeated in Channels, Statics and the destructor, so a change
  // here has to be made there too.
  return e2e::GameConf(testsupport::TestMongoUrl(), stem + "_g", testsupport::TestMongoUrl(), stem + "_st");
}

// A console whose game configuration names databases of its own on the
// test MongoDB, dropped with the object.
class FiguresConsole {
 public:
  // The process id in the stem keeps test runs going on at the same time out of each other's
  // databases.
  explicit FiguresConsole(const std::string& name) : stem_(name + "_" + std::to_string(getpid())) {
    auto client = platform::mongo::Client::Open(testsupport::TestMongoUrl());
    // GoogleTest's fatal assertions cannot be used in a constructor, so a failure is only recorded
    // here and the caller has to ask ok().
    EXPECT_TRUE(client && (*client)->Ping(5s)) << "the test MongoDB does not answer at " << testsupport::TestMongoUrl();
    if (client) mongo_ = *client;
    console_ = std::make_unique<e2e::Console>(
        "mysql", std::string{}, std::map<std::string, std::string>{{"config/game.json", GameJson(stem_)}});
  }
  ~FiguresConsole() {
    Document drop;
    // The drop runs for both databases with its result ignored, as cleanup has no say in the
    // test's outcome. Without a client it is skipped.
    drop.Int32("dropDatabase", 1);
    if (mongo_)
      for (const auto& db : {stem_ + "_g", stem_ + "_st"}) (void)mongo_->RunCommand(db, drop, 5s);
  }
  // Check this before Statics or Channels: both dereference the client without a test of their
  // own.
  bool ok() const { return mongo_ && console_->ok(); }
  void Statics(const std::string& collection, const std::vector<Document>& docs) {
    auto r = mongo_->Insert(stem_ + "_st", collection, docs, 10s);
    ASSERT_TRUE(r) << r.error().text;
  }
  void Channels(const std::vector<Document>& docs) {
    auto r = mongo_->Insert(stem_ + "_g", "channel", docs, 10s);
    ASSERT_TRUE(r) << r.error().text;
  }
  boost::json::value Get(const std::string& target) { return console_->Call("GET", "/api/v1" + target); }
  e2e::Console& console() { return *console_; }

 private:
  std::string stem_;
  std::shared_ptr<platform::mongo::Client> mongo_;
  std::unique_ptr<e2e::Console> console_;
};

// The statistics of every test of the suite, in ranges of days of their own;
// the "channel" collection stays empty.
class LoginFiguresOverHttp : public ::testing::Test {
 protected:
  // One server and one set of records serve the whole suite. The tests only read them, so they can
  // run in any order; a test that wrote would change the figures of the others.
  static void SetUpTestSuite() {
    figures = new FiguresConsole("figures");
    ASSERT_TRUE(figures->ok());
    // Retention: a base of 3 accounts on 2025-03-10, one back the next day.
    // Daily report: accounts made in channels 3, 4 and 0 on 2025-01-05.
    // Series: account 100 of channel 1, made on 2025-06-01, back 44 and 59
    // days later.
    figures->Statics("statics_login",
                     {Login(1, Day("2025-03-10"), 7), Login(2, Day("2025-03-10"), 7), Login(3, Day("2025-03-10"), 7),
                      Login(1, Day("2025-03-11"), 7), Login(30, Day("2025-01-05"), 3), Login(40, Day("2025-01-05"), 4),
                      Login(30, Day("2025-01-06"), 4),  // back, through another channel
                      Login(40, Day("2025-01-06"), 4), Login(100, Day("2025-06-01"), 1),
                      Login(100, Day("2025-06-01", 44), 1), Login(100, Day("2025-06-01", 59), 1)});
    // Accounts 1, 2 and 3 have no record here, yet the retention test expects newUserNum 3 for
    // their day, so that figure comes from the logins. Account 50 has no login at all and shows up
    // only as a new account of channel 0.
    figures->Statics("statics_dnu", {NewAccount(30, Day("2025-01-05"), 3), NewAccount(40, Day("2025-01-05"), 4),
                                     NewAccount(50, Day("2025-01-05"), 0), NewAccount(100, Day("2025-06-01"), 1)});
  }
  static void TearDownTestSuite() {
    // Deleting the object also drops its databases, through the destructor.
    delete figures;
    figures = nullptr;
  }
  static boost::json::value Get(const std::string& target) { return figures->Get(target); }

  static inline FiguresConsole* figures = nullptr;
};

// The days from the first of this month through the first of the next.
std::vector<std::string> ThisMonthAndOneDay() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char first[32];
  std::snprintf(first, sizeof first, "%04d-%02d-01", tm.tm_year + 1900, tm.tm_mon + 1);
  std::vector<std::string> days;
  // The empty check comes first because back() needs an element. The loop ends once a day of
  // another month has been added, so a month of 30 days gives 31 entries.
  for (int n = 0; days.empty() || days.back().substr(0, 7) == days.front().substr(0, 7); ++n)
    days.push_back(Text(Day(first, n)));
  return days;
}

TEST_F(LoginFiguresOverHttp, DauShowsEveryDayOfTheMonthAndTheFirstOfTheNext) {
  // The list is taken before and after the call, and either may match, in case the month changes
  // while the request is under way.
  const auto before = ThisMonthAndOneDay();
  auto a = Get("/sys-statics/dau");
  const auto after = ThisMonthAndOneDay();
  ASSERT_EQ(a.at("code"), 200) << a;
  EXPECT_EQ(a.at("msg"), "查询成功");
  std::vector<std::string> days;
  for (const auto& point : a.at("data").as_array()) {
    days.push_back(std::string(point.at("x").as_string()));
    // The suite's logins lie on fixed days from January to July 2025, so the current month has
    // none, and days without logins are still listed with 0.
    EXPECT_EQ(point.at("y"), 0) << point;
  }
  EXPECT_TRUE(days == before || days == after) << a;
  EXPECT_EQ(days.back().substr(8), "01");
}

TEST_F(LoginFiguresOverHttp, RentionWithoutAQueryIsTheLastSevenDaysAndToday) {
  auto a = Get("/sys-statics/rention");
  ASSERT_EQ(a.at("code"), 200) << a;
  const auto& rows = a.at("data").as_array();
  ASSERT_EQ(rows.size(), 8u);
  boost::json::array zeros, texts;
  // Each row has 30 entries, as a number and as "count|percent". With no base accounts the rate
  // reads 0%.
  for (int i = 0; i < 30; ++i) zeros.push_back(0), texts.push_back("0|0%");
  for (const auto& row : rows) {
    EXPECT_EQ(row.at("newUserNum"), 0);
    EXPECT_EQ(row.at("rentions"), zeros);
    EXPECT_EQ(row.at("rentionRate"), texts);
  }
  // The last day is compared with the first and not with today's date, so the test holds even if
  // midnight passes during the call.
  EXPECT_EQ(rows.back().at("day").as_string(), Text(Day(std::string(rows.front().at("day").as_string()), 7)));
}

TEST_F(LoginFiguresOverHttp, RentionRanges) {
  // The row count includes both end days: January 1 to April 1 is 31 + 28 + 31 + 1 = 91 rows for a
  // distance of 90 days, and one day more is refused. A trailing comma counts as a third, empty
  // part.
  struct Case {
    std::string query;
    int code;
    std::string msg;
    size_t rows;
  } cases[] = {
      {"2025-01-01,2025-04-01", 200, "查询成功", 91},  // exactly 90 days
      {"2025-01-01,2025-04-02", 500, "查询时间超过3个月", 0},
      {"2025-01-01", 500, "invalide date", 0},
      {"2025-01-01,2025-01-02,2025-01-03", 500, "invalide date", 0},
      {"2025-01-01,2025-01-02,", 500, "invalide date", 0},
      {"2025-01-02,2025-01-01", 500, "invalide date", 0},
      {"2025-02-30,2025-03-01", 500, R"(parsing day "2025-02-30": day out of range)", 0},
      {"2025-03-10,2025-03-10", 200, "查询成功", 1},
  };
  for (const auto& c : cases) {
    auto a = Get("/sys-statics/rention?query=" + c.query);
    EXPECT_EQ(a.at("code"), c.code) << c.query << " -> " << a;
    EXPECT_EQ(e2e::Msg(a), c.msg) << c.query;
    // The row count of a refused case is not looked at, since only a successful answer is expected
    // to carry rows.
    if (c.code == 200) {
      EXPECT_EQ(a.at("data").as_array().size(), c.rows) << c.query;
    }
  }
}

TEST_F(LoginFiguresOverHttp, RentionCountsTheBaseAccountsBackOnLaterDays) {
  auto a = Get("/sys-statics/rention?query=2025-03-10,2025-03-10");
  ASSERT_EQ(a.at("code"), 200) << a;
  const auto& row = a.at("data").at(0);
  EXPECT_EQ(row.at("day"), "2025-03-10");
  EXPECT_EQ(row.at("newUserNum"), 3);
  // Entry 0 is the day after the base day. Of accounts 1, 2 and 3 only account 1 logged in on
  // 2025-03-11, and 1 of 3 is 33.33%; entry 1, for 2025-03-12, has nobody.
  EXPECT_EQ(row.at("rentions").at(0), 1);
  EXPECT_EQ(row.at("rentionRate").at(0), "1|33.33%");
  EXPECT_EQ(row.at("rentionRate").at(1), "0|0%");
}

TEST_F(LoginFiguresOverHttp, TheDailyReportIsPerDayAndChannelForAtMostAMonth) {
  auto a = Get("/business/listDailyReport?channelId=3&timerange[]=2025-01-01&timerange[]=2025-01-31");
  ASSERT_EQ(a.at("code"), 200) << a;
  EXPECT_EQ(a.at("msg"), "查询成功");
  const auto& rows = a.at("data").as_array();
  ASSERT_EQ(rows.size(), 31u);
  EXPECT_EQ(rows[0].at("Date"), "2025-01-01");
  EXPECT_EQ(rows[30].at("Date"), "2025-01-31");
  // Account 30 of channel 3 came back through channel 4: no retention for 3.
  EXPECT_EQ(platform::json::serialize(rows[4]),
            R"({"Date":"2025-01-05","ChannelId":3,"DNU":1,"DAU":1,"Retention2":0,"Retention3":0,)"
            R"("Retention7":0,"Retention15":0,"Retention30":0})");
  auto four = Get("/business/listDailyReport?channelId=4&timerange[]=2025-01-05&timerange[]=2025-01-05");
  ASSERT_EQ(four.at("code"), 200) << four;
  // Account 40 was made in channel 4 and came back through it the next day. Account 30 also logged
  // in through channel 4 that day but was made in channel 3, so the figure is 1 and not 2.
  EXPECT_EQ(four.at("data").at(0).at("Retention2"), 1);

  // No channel is channel 0; the series' key is not the report's.
  auto zero = Get("/business/listDailyReport?timerange[]=2025-01-05&timerange[]=2025-01-06");
  ASSERT_EQ(zero.at("code"), 200) << zero;
  EXPECT_EQ(zero.at("data").at(0).at("ChannelId"), 0);
  EXPECT_EQ(zero.at("data").at(0).at("DNU"), 1);
  // The first case ends 31 days after its start, one more than the accepted January range above.
  // An empty msg means that only the code is checked.
  struct Case {
    std::string query, msg;
  } refused[] = {
      {"timerange[]=2025-01-01&timerange[]=2025-02-01", "超过一个月无法查询"},
      {"timeRange[]=2025-01-01&timeRange[]=2025-01-02", "请选择开始日期和结束日期"},
      {"timerange[]=2025-01-01", "请选择开始日期和结束日期"},
      {"timerange[]=2025-01-01&timerange[]=2025-13-01", R"(parsing day "2025-13-01": month out of range)"},
      {"channelId=three&timerange[]=2025-01-01&timerange[]=2025-01-02", ""},
  };
  for (const auto& c : refused) {
    auto r = Get("/business/listDailyReport?" + c.query);
    EXPECT_EQ(r.at("code"), 500) << c.query << " -> " << r;
    if (!c.msg.empty()) {
      EXPECT_EQ(e2e::Msg(r), c.msg) << c.query;
    }
  }
}

TEST_F(LoginFiguresOverHttp, EveryChannelWithoutChannelsListed) {
  // The series read "timeRange[]" and the daily report "timerange[]", so this string cannot be
  // reused for the report call below.
  const std::string range = "?channelId=-1&timeRange[]=2025-06-01&timeRange[]=2025-06-02";
  auto report = Get("/business/listDailyReport?channelId=-1&timerange[]=2025-06-01&timerange[]=2025-06-02");
  ASSERT_EQ(report.at("code"), 200) << report;
  // With channelId=-1 the channels come from the "channel" collection, which is empty in this
  // suite; the answer is then null and not an empty array.
  EXPECT_TRUE(report.at("data").is_null()) << report;
  auto active = Get("/sys-user-data/listActiveDau" + range);
  ASSERT_EQ(active.at("code"), 200) << active;
  EXPECT_TRUE(active.at("data").is_null()) << active;

  // The new-user series shows channel 1; its 30th entry is 44 days after
  // the day, its 31st 59 days after.
  auto fresh = Get("/sys-user-data/listNewDau" + range);
  ASSERT_EQ(fresh.at("code"), 200) << fresh;
  const auto& rows = fresh.at("data").as_array();
  ASSERT_EQ(rows.size(), 2u) << fresh;
  // The parentheses matter: they make 31 zeros, while braces would make an array of the two values
  // 31 and 0.
  boost::json::array series(31, 0);
  series[29] = 1;
  series[30] = 1;
  EXPECT_EQ(rows[0], (boost::json::object{{"Date", "2025-06-01"}, {"ChannelId", 1}, {"Dnu", 1}, {"Dau", series}}));
  // A day without new accounts has null for its series, not a list of zeros.
  EXPECT_EQ(rows[1], (boost::json::object{{"Date", "2025-06-02"}, {"ChannelId", 1}, {"Dnu", 0}, {"Dau", nullptr}}));

  auto one = Get("/sys-user-data/listActiveDau?channelId=1&timeRange[]=2025-06-01&timeRange[]=2025-06-01");
  ASSERT_EQ(one.at("code"), 200) << one;
  // Account 100 is both the only new and the only active account of that day, so the two routes
  // share the series; here the list is called DauList and Dau is the count.
  EXPECT_EQ(one.at("data").at(0),
            (boost::json::object{{"Date", "2025-06-01"}, {"ChannelId", 1}, {"Dau", 1}, {"DauList", series}}));
}

TEST_F(LoginFiguresOverHttp, TheSeriesRefuseARangeWithoutBothDays) {
  // The first query has both days but under the report's key, the second has the right key but one
  // day; both get the same message.
  for (const char* route : {"/sys-user-data/listNewDau", "/sys-user-data/listActiveDau"}) {
    for (const std::string query : {"?timerange[]=2025-06-01&timerange[]=2025-06-02", "?timeRange[]=2025-06-01"}) {
      auto a = Get(route + query);
      EXPECT_EQ(a.at("code"), 500) << route << query << " -> " << a;
      EXPECT_EQ(e2e::Msg(a), "请选择开始日期和结束日期") << route << query;
    }
  }
}

TEST_F(LoginFiguresOverHttp, EveryRouteNeedsAToken) {
  // No query is sent, and listDailyReport would refuse that with 500 for its missing dates, so 401
  // shows that the token is checked first.
  for (const char* target : {"/sys-statics/dau", "/sys-statics/rention", "/business/listDailyReport",
                             "/channel/listAllChannel", "/sys-user-data/listNewDau", "/sys-user-data/listActiveDau"})
    EXPECT_EQ(figures->console().CallAs("", "GET", std::string("/api/v1") + target).at("code"), 401) << target;
}

TEST(LoginFiguresOverHttpOfListedChannels, TheChannelsCutEveryChannelsReport) {
  // A console and databases of its own, because channel records in the shared suite would undo the
  // null answers expected there.
  FiguresConsole figures("channels");
  ASSERT_TRUE(figures.ok());
  Document seven, three, broken;
  seven.Int32("channelid", 7).Text("name", "seven").Int64("updatetime", 10).Text("strupdatetime", "t");
  // An id stored as a double is read as 3, and the fields left out come back as an empty text or
  // 0.
  three.Double("channelid", 3.0).Text("name", "three");
  broken.Text("channelid", "nine");
  // The record with a text id stands in the middle, so channel 3 appearing in the list shows that
  // reading goes on after it is passed over.
  figures.Channels({seven, broken, three});
  figures.Statics("statics_dnu", {NewAccount(1, Day("2025-02-01"), 3)});

  auto list = figures.Get("/channel/listAllChannel");
  ASSERT_EQ(list.at("code"), 200) << list;
  EXPECT_EQ(list.at("msg"), "查询成功");
  // Channel 7 comes before 3, in the order of insertion and not sorted by id.
  EXPECT_EQ(platform::json::serialize(list.at("data")),
            R"([{"channelId":7,"name":"seven","remark":"","updateTime":10,"strUpdateTime":"t"},)"
            R"({"channelId":3,"name":"three","remark":"","updateTime":0,"strUpdateTime":""}])");

  auto report = figures.Get("/business/listDailyReport?channelId=-1&timerange[]=2025-02-01&timerange[]=2025-02-02");
  ASSERT_EQ(report.at("code"), 200) << report;
  std::vector<std::string> cut;
  for (const auto& row : report.at("data").as_array())
    cut.push_back(std::string(row.at("Date").as_string()) + "/" + std::to_string(row.at("ChannelId").as_int64()) + "/" +
                  std::to_string(row.at("DNU").as_int64()));
  // Days form the outer order and channels the inner one: 2 days by 2 channels make 4 rows. The
  // one new account shows as 1 for channel 3 on the first day, and the other pairs are listed with
  // 0.
  EXPECT_EQ(cut, (std::vector<std::string>{"2025-02-01/7/0", "2025-02-01/3/1", "2025-02-02/7/0", "2025-02-02/3/0"}));
  auto fresh = figures.Get("/sys-user-data/listNewDau?channelId=-1&timeRange[]=2025-02-01&timeRange[]=2025-02-01");
  ASSERT_EQ(fresh.at("code"), 200) << fresh;
  EXPECT_EQ(fresh.at("data").as_array().size(), 2u) << "channels 7 and 3, not the stand-in channel 1";
}

}  // namespace
