// The action funnel, the user actions, the loss tables and the online chart
// against the test MongoDB of scripts/services, seeded by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "console.h"
#include "game_conf.h"
#include "platform/json/json.h"
#include "platform/mongo/client.h"

namespace {

using platform::mongo::Document;
using namespace std::chrono_literals;

// The refusal when a range lacks one of its two ends. The online chart answers with it too,
// although its range is made of times.
constexpr const char* kNeedBothDays = "请选择开始日期和结束日期";

// The process id keeps test processes that run at once on one MongoDB out of each other's
// databases. kStem must stay above the two names built from it, since globals of one file are
// initialized in order of declaration.
const std::string kStem = "figures_" + std::to_string(getpid());
const std::string kGlobalDb = kStem + "_g";
const std::string kStaticsDb = kStem + "_st";

// The statistics default to the test MongoDB; the test without clients passes an unreachable
// address for both stores. No game servers are listed.
std::string GameJson(const std::string& global_url, const std::string& statics_url = testsupport::TestMongoUrl()) {
  return e2e::GameConf(global_url, kGlobalDb, statics_url, kStaticsDb);
}

// Local midnight of "YYYY-MM-DD", as the server reads it (same zone).
int64_t Midnight(const std::string& day) {
  // Zeroing the struct sets the hour, minute and second to midnight. The tm fields count years
  // from 1900 and months from 0, so "2025-01-05" becomes 125, 0 and 5.
  std::tm tm{};
  tm.tm_year = std::stoi(day.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(day.substr(5, 2)) - 1;
  tm.tm_mday = std::stoi(day.substr(8, 2));
  // A negative value lets mktime work out whether daylight saving time applies on that day.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::tm LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}
int64_t TodayMidnight() {
  std::tm tm = LocalToday();
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  // The flag copied from the current time may be wrong for midnight on a day when the clocks
  // change, so mktime has to decide again.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}
// Today as eight digits without dashes, the form of the online records' date and of staticsTime in
// the user action answers.
std::string TodayText() {
  const std::tm tm = LocalToday();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

// The account is stored as text here but as a 64-bit number in NewAccount, so the funnel has to
// match "101" with 101. The time is in seconds, and the seeds give it as midnight plus an offset
// that stays within the day.
Document Event(int32_t action, const std::string& account, int32_t channel, const std::string& dev, int64_t at,
               const std::string& paras = "") {
  Document d;
  d.Int32("actionid", action)
      .Text("accountid", account)
      .Int32("channelid", channel)
      .Text("paras", paras)
      .Text("ip", "10.0.0.1")
      .Text("devid", dev)
      .Int64("updatetime", at);
  return d;
}

// The date is the day's midnight, the value that groups accounts by registration day; the creation
// time lies a minute later.
Document NewAccount(int64_t account, int32_t channel, int64_t day) {
  Document d;
  d.Int64("date", day).Int64("accountid", account).Int32("channelid", channel).Int64("createtime", day + 60);
  return d;
}

// One account's record of one day, with its actions in the order given. Action i gets the time
// midnight + 100 + i, and the expected texts of the user action test are built from the same sum.
Document DailyActions(int64_t account, int64_t day, const std::vector<std::pair<int32_t, std::string>>& actions) {
  Document list;
  for (size_t i = 0; i < actions.size(); ++i) {
    Document a;
    a.Int32("id", actions[i].first).Text("params", actions[i].second).Int64("updatetime", day + 100 + int64_t(i));
    // BSON stores an array as a document whose keys are the indexes "0", "1" and so on, so the
    // list is built that way before Array() takes it.
    list.Doc(std::to_string(i), a);
  }
  Document d;
  d.Int64("accountid", account).Int64("staticstime", day).Array("actions", list);
  return d;
}

// The key names the field that holds the progress: "level" for loss_level, "missionid" for
// loss_mission.
Document Reached(const char* key, int64_t account, int64_t day, int32_t value) {
  Document d;
  d.Int64("date", day).Int64("accountid", account).Int32(key, value);
  return d;
}

// One server's record of one minute, with a count for each channel. The minute is counted from
// midnight, so 480 is 08:00.
Document Online(const std::string& date, int32_t server, int32_t minute,
                const std::vector<std::pair<int32_t, int32_t>>& channels) {
  Document data;
  for (size_t i = 0; i < channels.size(); ++i) {
    Document c;
    c.Int32("channelid", channels[i].first).Int32("count", channels[i].second);
    data.Doc(std::to_string(i), c);
  }
  Document d;
  d.Text("date", date).Int32("serverid", server).Int32("minute", minute).Array("data", data);
  return d;
}

// Seeds the data and starts the console once for the whole suite. The tests share both and only
// read, so they can run in any order; a test that writes would change what the others see.
class FigureViews : public ::testing::Test {
 protected:
  // Failures here are kept for SetUp, so that every test fails on them
  // rather than being skipped with its suite.
  static void SetUpTestSuite() {
    testsupport::OutsideTheDayChange();  // the seeds and the answers are of today
    auto client = platform::mongo::Client::Open(testsupport::TestMongoUrl());
    // The ping makes sure that the server answers before anything is seeded. mongo is set only
    // after it, so the tear-down has nothing to drop when this fails.
    if (!client || !(*client)->Ping(5s)) {
      setup_error = "the test MongoDB does not answer at " + testsupport::TestMongoUrl();
      return;
    }
    mongo = *client;
    SeedFunnel();
    SeedUserActions();
    SeedLoss();
    SeedOnline();
    console = new e2e::Console("mysql", {}, {{"config/game.json", GameJson(testsupport::TestMongoUrl())}});
  }
  // The seeding error is checked first so that its text is what a failing test shows, not just a
  // console that was never made.
  void SetUp() override {
    ASSERT_EQ(setup_error, "");
    ASSERT_TRUE(console && console->ok());
  }
  static void TearDownTestSuite() {
    // The console goes first, so that its server is gone before the databases it reads are
    // dropped.
    delete console;
    console = nullptr;
    Document drop;
    drop.Int32("dropDatabase", 1);
    // The result is ignored on purpose, since a failed drop should not turn a finished suite into
    // a failure.
    if (mongo)
      for (const auto& db : {kGlobalDb, kStaticsDb}) (void)mongo->RunCommand(db, drop, 5s);
  }

  // Keeps the first error and goes on seeding; SetUp then fails each test with it. The text names
  // the collection that could not be written.
  static void Insert(const std::string& db, const std::string& collection, const std::vector<Document>& docs) {
    if (auto r = mongo->Insert(db, collection, docs, 5s); !r && setup_error.empty())
      setup_error = collection + ": " + r.error().text;
  }

  // Two channels and two days are enough to tell the rules apart: channel 7 has new accounts,
  // while channel 9 has nothing but an old account's event. Each action is seeded with events that
  // must count and events that must not.
  static void SeedFunnel() {
    Document seven, nine;
    seven.Int32("channelid", 7).Text("name", "seven");
    nine.Int32("channelid", 9).Text("name", "nine");
    Insert(kGlobalDb, "channel", {seven, nine});
    const int64_t d1 = Midnight("2025-01-05"), d2 = Midnight("2025-01-06");
    // New accounts: 101 and 102 on the first day, 201 on the second; 500 is old.
    Insert(kStaticsDb, "statics_dnu", {NewAccount(101, 7, d1), NewAccount(102, 7, d1), NewAccount(201, 7, d2)});
    Insert(kStaticsDb, "statics_action",
           {
               // Action 103 counts devices: two new accounts on devA count
               // once; the old account's devB is no new account's device.
               Event(103, "101", 7, "devA", d1 + 300),
               Event(103, "102", 7, "devA", d1 + 200),
               Event(103, "500", 7, "devB", d1 + 400),
               Event(304, "101", 7, "devA", d1 + 10),
               Event(304, "102", 7, "devA", d1 + 20),
               // On the second day a new account's device event carries devC,
               // so the old account's action there counts.
               Event(103, "500", 7, "devC", d2 + 500),
               Event(304, "201", 7, "devC", d2 + 30),
               // Action 200 counts distinct new accounts.
               Event(200, "101", 7, "devA", d1 + 1000),
               Event(200, "101", 7, "devA", d1 + 1100),
               Event(200, "500", 7, "devB", d1 + 1200),
               // The guide action: steps of new accounts; the old account's is left out.
               Event(400, "101", 7, "devA", d1 + 2000, "1.10"),
               Event(400, "101", 7, "devA", d1 + 2001, "1.2"),
               Event(400, "102", 7, "devA", d1 + 2002, "1.9"),
               Event(400, "102", 7, "devA", d1 + 2003, "1.2"),
               Event(400, "500", 7, "devB", d1 + 2004, "1.5"),
               // A channel whose guide events are all old accounts' has no row.
               Event(400, "500", 9, "devB", d1 + 2005, "1.1"),
           });
  }

  // Account 1 repeats 304 with "a" to show that repeats do not add up per account. Account 3 lies
  // on another day and must stay out of the answers for January 5. Account 4 is dated today, for
  // the request without a query.
  static void SeedUserActions() {
    const int64_t day = Midnight("2025-01-05");
    Insert(kStaticsDb, "daily_action",
           {
               DailyActions(1, day, {{304, "a"}, {304, "a"}, {304, "b"}, {304, ""}}),
               DailyActions(2, day, {{304, "a"}}),
               DailyActions(3, Midnight("2025-01-04"), {{7, "lv10"}}),
               DailyActions(4, TodayMidnight(), {{5, "x"}}),
           });
  }

  // The level accounts register in March and the mission accounts in April because both tables
  // read their new accounts from statics_dnu; overlapping days would mix the counts. The funnel's
  // January accounts stay outside both ranges as well.
  static void SeedLoss() {
    const int64_t l1 = Midnight("2025-03-01"), l3 = Midnight("2025-03-03");
    const int64_t m1 = Midnight("2025-04-01"), m2 = Midnight("2025-04-02");
    std::vector<Document> dnu{NewAccount(1001, 1, l1), NewAccount(1002, 1, l1),
                              NewAccount(1003, 1, Midnight("2025-03-02"))};
    // Ten accounts on the first day and four on the second, both bounds included. They give the
    // "10" and "4" of the dnu row in the mission test.
    for (int64_t a = 2001; a <= 2010; ++a) dnu.push_back(NewAccount(a, 1, m1));
    for (int64_t a = 2011; a <= 2014; ++a) dnu.push_back(NewAccount(a, 1, m2));
    Insert(kStaticsDb, "statics_dnu", dnu);
    // 1001 reaches level 3 on its first day and 5 on the third; 1002 has no
    // record (level 1); 1003's level is beyond the table.
    Insert(kStaticsDb, "loss_level",
           {Reached("level", 1001, l1, 3), Reached("level", 1001, l3, 5),
            Reached("level", 1003, Midnight("2025-03-02"), 150)});
    std::vector<Document> missions;
    // Six of the ten accounts reach mission 2. The other four, and all four of the second day,
    // have no record and so fall into the row of mission 0.
    for (int64_t a = 2001; a <= 2006; ++a) missions.push_back(Reached("missionid", a, m1, 2));
    Insert(kStaticsDb, "loss_mission", missions);
  }

  // Minute 482 is inserted before 480, so the order of the chart cannot come from the order of the
  // records. Minute 481 exists only on a day in 1999: a chart that ignored the date would show 100
  // there instead of 0.
  static void SeedOnline() {
    const std::string today = TodayText();
    Insert(kStaticsDb, "statics_online",
           {
               Online(today, 1, 482, {{2, 4}}),
               Online(today, 1, 480, {{1, 5}, {2, 3}}),
               Online(today, 2, 480, {{1, 2}}),
               Online(today, 1, 485, {{1, 6}}),
               Online("19991231", 1, 481, {{1, 100}}),
           });
    Document a, b;
    a.Int32("serverid", 1)
        .Text("servername", "one")
        .Int32("registnum", 10)
        .Int32("limitnum", 100)
        .Int32("onlinenum", 3)
        .Text("strstatus", "open");
    // This server has just an id and a name, so the server list has to fill the other fields with
    // 0 and empty text.
    b.Int32("serverid", 2).Text("servername", "two");
    Insert(kGlobalDb, "serverInfo", {a, b});
  }

  static boost::json::value Get(const std::string& target) { return console->Call("GET", "/api/v1" + target); }
  // Comparing the data as text also checks the order of rows and keys, and tells a number from a
  // string.
  static std::string Data(const boost::json::value& answer) { return platform::json::serialize(answer.at("data")); }

  struct Case {
    std::string target;
    std::string data;  // the answer's data as JSON text
  };
  // Each target answers success with that data.
  static void ExpectData(const std::vector<Case>& cases) {
    // The ASSERT leaves this helper at the first answer that is not a success, because such an
    // answer may have no data to read. The later cases are then not tried, but the calling test
    // goes on.
    for (const auto& c : cases) {
      auto a = Get(c.target);
      ASSERT_EQ(a.at("code"), 200) << c.target << " -> " << a;
      EXPECT_EQ(a.at("msg"), "查询成功") << c.target;
      EXPECT_EQ(Data(a), c.data) << c.target;
    }
  }
  // Each target is refused with code 500 and that message.
  static void ExpectRefused(const std::vector<std::pair<std::string, std::string>>& cases) {
    // These checks are EXPECTs, so one wrong refusal does not hide the others.
    for (const auto& [target, msg] : cases) {
      auto a = Get(target);
      EXPECT_EQ(a.at("code"), 500) << target << " -> " << a;
      EXPECT_EQ(e2e::Msg(a), msg) << target;
    }
  }

  // Empty as long as set-up succeeds. The static members are inline so that they can be defined
  // inside the class.
  static inline std::string setup_error;
  static inline e2e::Console* console = nullptr;
  static inline std::shared_ptr<platform::mongo::Client> mongo;
};

// The guide steps show the order: 1.2, 1.9, 1.10 compares the parts as numbers, where plain text
// order would put 1.10 first. Step 1.2 totals 2 because accounts 101 and 102 both reached it. The
// February case writes the brackets percent-encoded, so both spellings of timeRange[] are covered,
// and finding nothing gives null rather than an empty list.
TEST_F(FigureViews, TheFunnelCountsTheDaysNewAccountsPerChannel) {
  const std::string days = "&timeRange[]=2025-01-05&timeRange[]=2025-01-06";
  ExpectData({
      // Every channel of the list: a channel without events of the day has
      // Total 0; devices count once, an old account's only on a new
      // account's device.
      {"/sys-action-analysis/listActionCount?actionType=103&channelId=-1" + days,
       R"([{"Date":"2025-01-05","ChannelId":7,"Para":"","Total":1},{"Date":"2025-01-05","ChannelId":9,"Para":"","Total":0},)"
       R"({"Date":"2025-01-06","ChannelId":7,"Para":"","Total":1},{"Date":"2025-01-06","ChannelId":9,"Para":"","Total":0}])"},
      // Accounts count once, old ones not at all; a day without events has no row.
      {"/sys-action-analysis/listActionCount?actionType=200&channelId=7" + days,
       R"([{"Date":"2025-01-05","ChannelId":7,"Para":"","Total":1}])"},
      {"/sys-action-analysis/"
       "listActionCount?actionType=200&channelId=-1&timeRange%5B%5D=2025-02-01&timeRange%5B%5D=2025-02-02",
       "null"},
      // The guide steps in dotted-version order.
      {"/sys-action-analysis/listActionCount?actionType=400&channelId=7" + days,
       R"([{"Date":"2025-01-05","ChannelId":7,"Para":"1.2","Total":2},{"Date":"2025-01-05","ChannelId":7,"Para":"1.9","Total":1},)"
       R"({"Date":"2025-01-05","ChannelId":7,"Para":"1.10","Total":1}])"},
      {"/sys-action-analysis/listActionCount?actionType=400&channelId=-1" + days,
       R"([{"Date":"2025-01-05","ChannelId":7,"Para":"1.2","Total":2},{"Date":"2025-01-05","ChannelId":7,"Para":"1.9","Total":1},)"
       R"({"Date":"2025-01-05","ChannelId":7,"Para":"1.10","Total":1}])"},
  });
}

// One day or none gives the same message. A day without leading zeros is refused too, and the
// message quotes the text as it was sent.
TEST_F(FigureViews, FunnelRefusals) {
  ExpectRefused({
      {"/sys-action-analysis/listActionCount?actionType=103&channelId=-1&timeRange[]=2025-01-05", kNeedBothDays},
      {"/sys-action-analysis/listActionCount?actionType=103&channelId=-1", kNeedBothDays},
      {"/sys-action-analysis/listActionCount?actionType=103&timeRange[]=2025-01-05&timeRange[]=2025-1-6",
       R"(parsing day "2025-1-6": want YYYY-MM-DD)"},
  });
  auto a = Get("/sys-action-analysis/listActionCount?actionType=abc&timeRange[]=2025-01-05&timeRange[]=2025-01-06");
  EXPECT_EQ(a.at("code"), 500) << a;
  // Just the parameter's name is looked for, so the wording of the number error may change without
  // breaking the test.
  EXPECT_NE(e2e::Msg(a).find("actionType"), std::string::npos) << a;
}

TEST_F(FigureViews, GetUserActionAnswersAnEmptyBody) {
  // Exchange is used because Call would turn the empty body into null and lose the status.
  auto r = console->Exchange("GET", "/api/v1/sys-action-analysis/getUserAction");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "");
  // It still passes the token check.
  EXPECT_EQ(console->CallAs("", "GET", "/api/v1/sys-action-analysis/getUserAction").at("code"), 401);
}

// Each action reads as id, time and parameter, such as "304, <midnight + 100>, a". The times are
// computed here because midnight in seconds depends on the time zone. In the statistics "304,a"
// counts 2, for accounts 1 and 2, although account 1 did it twice.
TEST_F(FigureViews, UserActionsOfTheQueriedDaysOrOfToday) {
  ExpectData({
      {"/sys-statics/listUserAction?query=2025-01-05,2025-01-05",
       R"([{"userId":1,"staticsTime":"20250105","actions":[)"
       R"("304, )" +
           std::to_string(Midnight("2025-01-05") + 100) + R"(, a","304, )" +
           std::to_string(Midnight("2025-01-05") + 101) + R"(, a","304, )" +
           std::to_string(Midnight("2025-01-05") + 102) + R"(, b","304, )" +
           std::to_string(Midnight("2025-01-05") + 103) +
           R"(, "]},)"
           R"({"userId":2,"staticsTime":"20250105","actions":["304, )" +
           std::to_string(Midnight("2025-01-05") + 100) + R"(, a"]}])"},
      // An account counts once per column; an empty parameter is the bare id.
      {"/sys-statics/listUserActionStatics?query=2025-01-05,2025-01-05",
       R"([{"staticsTime":"20250105","data":[{"action":"304","num":1},{"action":"304,a","num":2},{"action":"304,b","num":1}]}])"},
      {"/sys-statics/listUserActionStatics?query=2025-01-04,2025-01-04",
       R"([{"staticsTime":"20250104","data":[{"action":"7,lv10","num":1}]}])"},
      {"/sys-statics/listUserActionStatics",
       R"([{"staticsTime":")" + TodayText() + R"(","data":[{"action":"5,x","num":1}]}])"},
      {"/sys-statics/listUserAction?query=2025-02-01,2025-02-03", "null"},
  });
  // A single day is refused: the query needs both ends, separated by a comma, even when they are
  // equal.
  ExpectRefused({{"/sys-statics/listUserActionStatics?query=2025-01-05", kNeedBothDays},
                 {"/sys-statics/listUserAction?query=2025-01-05", kNeedBothDays}});
}

// Account 1001 ends at level 5, 1002 at level 1, and 1003 at 150, which the table does not show.
// The second day therefore has one new account in the dnu row but 0 in the level rows checked
// here.
TEST_F(FigureViews, TheLevelTable) {
  auto a = Get("/sys-loss-analysis/listLossData?lossType=1&timeRange[]=2025-03-01&timeRange[]=2025-03-03");
  ASSERT_EQ(a.at("code"), 200) << a;
  const auto& data = a.at("data");
  EXPECT_EQ(platform::json::serialize(data.at("LabelList")), R"(["等级分布","2025-03-01","2025-03-02","2025-03-03"])");
  const auto& rows = data.at("LevelData").as_array();
  // One dnu row and the levels 1 to 100, so rows[n] is level n. Each row holds its label and one
  // cell for each of the three days.
  ASSERT_EQ(rows.size(), 101u);
  for (const auto& r : rows) EXPECT_EQ(r.as_array().size(), 4u);
  EXPECT_EQ(platform::json::serialize(rows[0]), R"(["dnu","2","1","0"])");
  // The highest level anywhere in the range counts, on the registration
  // day; no record is level 1; levels above 100 are in no row.
  EXPECT_EQ(platform::json::serialize(rows[1]), R"(["level_1","1","0","0"])");
  EXPECT_EQ(platform::json::serialize(rows[5]), R"(["level_5","1","0","0"])");
  // Level 3 would show 1 if the first day's record of account 1001 counted next to its later level
  // 5. Level 100 checks the last row of the table.
  for (size_t level : {2u, 3u, 100u})
    EXPECT_EQ(platform::json::serialize(rows[level]),
              R"([")" + std::string("level_") + std::to_string(level) + R"(","0","0","0"])");
}

// Each day's column adds up to its new accounts: 6 + 4 = 10 on the first day and 0 + 4 = 4 on the
// second. A range without new accounts has null for its rows, unlike the level table, whose rows
// are fixed.
TEST_F(FigureViews, TheMissionTable) {
  ExpectData({
      {"/sys-loss-analysis/listLossData?lossType=2&timeRange[]=2025-04-01&timeRange[]=2025-04-02",
       R"({"LabelList":["关卡分布","2025-04-01","2025-04-02"],"LevelData":[["dnu","10","4"],["2","6","0"],["0","4","4"]]})"},
      // Any other type is the mission table with the days alone as labels.
      {"/sys-loss-analysis/listLossData?lossType=3&timeRange[]=2025-04-01&timeRange[]=2025-04-02",
       R"({"LabelList":["2025-04-01","2025-04-02"],"LevelData":[["dnu","10","4"],["2","6","0"],["0","4","4"]]})"},
      {"/sys-loss-analysis/listLossData?lossType=2&timeRange[]=2025-05-01&timeRange[]=2025-05-01",
       R"({"LabelList":["关卡分布","2025-05-01"],"LevelData":null})"},
  });
  ExpectRefused({{"/sys-loss-analysis/listLossData?lossType=2&timeRange[]=2025-04-01", kNeedBothDays},
                 {"/sys-loss-analysis/listLossData?lossType=2&timeRange[]=x&timeRange[]=2025-04-01",
                  R"(parsing day "x": want YYYY-MM-DD)"}});
}

// At 08:00 the servers and channels give 5 + 3 + 2 = 10; channel 1 alone gives 5 + 2 = 7, and
// server 1 alone 5 + 3 = 8. Times need no leading zeros, so 8:5 is minute 485, and an hour that is
// not a number counts as 0. A range that runs backwards gives null for both lists.
TEST_F(FigureViews, TheOnlineChartOfToday) {
  const std::string q = "/online/getOnlineCount?serverId=-1&channelId=-1";
  ExpectData({
      // Servers add up, minutes without records are 0, other days are not read.
      {q + "&timeRange[]=08:00&timeRange[]=08:02", R"({"xData":[480,481,482],"yData":[10,0,4]})"},
      {"/online/getOnlineCount?serverId=-1&channelId=1&timeRange[]=08:00&timeRange[]=08:02",
       R"({"xData":[480,481,482],"yData":[7,0,0]})"},
      {"/online/getOnlineCount?serverId=1&channelId=-1&timeRange[]=08:00&timeRange[]=08:02",
       R"({"xData":[480,481,482],"yData":[8,0,4]})"},
      {q + "&timeRange[]=8:5&timeRange[]=8:5", R"({"xData":[485],"yData":[6]})"},
      {q + "&timeRange[]=ab:10&timeRange[]=0:10", R"({"xData":[10],"yData":[0]})"},
      {q + "&timeRange[]=23:59&timeRange[]=23:59", R"({"xData":[1439],"yData":[0]})"},
      {q + "&timeRange[]=08:02&timeRange[]=08:00", R"({"xData":null,"yData":null})"},
  });
  // The last valid minute is 23:59, or 1439. An hour too large for a 64-bit number must be refused
  // like 24:00 and not wrap into the range. A time without a colon has its own message.
  ExpectRefused({
      {q + "&timeRange[]=00:00&timeRange[]=24:00", "时间须在 00:00 到 23:59 之间"},
      {q + "&timeRange[]=00:00&timeRange[]=99999:00", "时间须在 00:00 到 23:59 之间"},
      {q + "&timeRange[]=00:00&timeRange[]=99999999999999999999999:00", "时间须在 00:00 到 23:59 之间"},
      {q + "&timeRange[]=-1:30&timeRange[]=08:00", "时间须在 00:00 到 23:59 之间"},
      {q + "&timeRange[]=0800&timeRange[]=08:02", "时间格式须为 时:分"},
      {q + "&timeRange[]=08:00&timeRange[]=0802", "时间格式须为 时:分"},
      {q + "&timeRange[]=08:00", kNeedBothDays},
  });
}

// The seed's lower-case field names come back in the answer's own spelling, for instance strstatus
// as StrStatus.
TEST_F(FigureViews, TheServerList) {
  ExpectData({{"/online/listServer",
               R"([{"ServerId":1,"ServerName":"one","Registnum":10,"Limitnum":100,"OnlineNum":3,"StrStatus":"open"},)"
               R"({"ServerId":2,"ServerName":"two","Registnum":0,"Limitnum":0,"OnlineNum":0,"StrStatus":""}])"}});
}

// Without the clients every read fails: the server list says so, the
// figures answer success with nothing counted.
TEST(FigureViewsWithoutClients, TheServerListIsNoDataAndTheFiguresAreEmpty) {
  // A plain TEST with its own console, so it does not depend on the suite's seeds or on a MongoDB
  // that answers.
  e2e::Console console(
      "mysql", {},
      {{"config/game.json", GameJson(testsupport::kUnreachableMongoUrl, testsupport::kUnreachableMongoUrl)}});
  ASSERT_TRUE(console.ok());
  auto servers = console.Call("GET", "/api/v1/online/listServer");
  EXPECT_EQ(servers.at("code"), 500) << servers;
  EXPECT_EQ(e2e::Msg(servers), "no data");
  // Most of these requests are ones that found seeded data above, so an empty result here comes
  // from the unreachable stores. The chart still lists its minutes, because they follow from the
  // requested range and not from records.
  struct Case {
    std::string target, data;
  } cases[] = {
      {"/sys-action-analysis/listActionCount?actionType=103&channelId=7&timeRange[]=2025-01-05&timeRange[]=2025-01-06",
       "null"},
      {"/sys-statics/listUserActionStatics?query=2025-01-05,2025-01-05", "null"},
      {"/sys-loss-analysis/listLossData?lossType=2&timeRange[]=2025-04-01&timeRange[]=2025-04-02",
       R"({"LabelList":["关卡分布","2025-04-01","2025-04-02"],"LevelData":null})"},
      {"/online/getOnlineCount?serverId=-1&channelId=-1&timeRange[]=08:00&timeRange[]=08:01",
       R"({"xData":[480,481],"yData":[0,0]})"},
  };
  for (const auto& c : cases) {
    auto a = console.Call("GET", "/api/v1" + c.target);
    ASSERT_EQ(a.at("code"), 200) << c.target << " -> " << a;
    EXPECT_EQ(platform::json::serialize(a.at("data")), c.data) << c.target;
  }
  auto levels = console.Call(
      "GET", "/api/v1/sys-loss-analysis/listLossData?lossType=1&timeRange[]=2025-03-01&timeRange[]=2025-03-01");
  // The level table keeps its 101 rows even with nothing read. With a single day the last cell of
  // a row is its only count, so checking back() covers the whole table, the dnu row included.
  ASSERT_EQ(levels.at("data").at("LevelData").as_array().size(), 101u) << levels;
  for (const auto& r : levels.at("data").at("LevelData").as_array()) EXPECT_EQ(r.as_array().back(), "0");
}

}  // namespace
