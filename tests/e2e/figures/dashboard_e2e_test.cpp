// GET /game-log/querySimpleDailyDashboard as the seeded admin, with the
// game's event log and dashboard store on the test MongoDB, and without it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "console.h"
#include "game_conf.h"
#include "platform/mongo/client.h"

namespace {

using platform::mongo::Document;
using namespace std::chrono_literals;

constexpr const char* kRoute = "/api/v1/game-log/querySimpleDailyDashboard";

// The process id keeps runs at the same time apart on the shared test MongoDB. TearDown drops the
// database of this name.
const std::string kDashboardDb = "dashboard_e2e_" + std::to_string(getpid());

// Only the first address varies. The second one stays the working test MongoDB, so a test can take
// the event log and dashboard store away and leave the rest reachable.
std::string DashboardGameJson(const std::string& global_url) {
  return e2e::GameConf(global_url, kDashboardDb, testsupport::TestMongoUrl(), kDashboardDb + "_st");
}

using e2e::Today;

// Both tests expect 0 in each of these, since neither has an earlier day to compare today with.
const char* const kChanges[] = {"newUserDailyCompare",     "newUserWeeklyCompare",     "activeUserDailyCompare",
                                "activeUserWeeklyCompare", "rechargeUserDailyCompare", "rechargeUserWeeklyCompare",
                                "rechargeDailyCompare",    "rechargeWeeklyCompare"};

class Dashboard : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, but TearDown still runs. The member is
  // set only after the ping succeeds, so a test body never meets a null client.
  void SetUp() override {
    testsupport::OutsideTheDayChange();  // the events are of today, as the test and the server read it
    auto client = platform::mongo::Client::Open(testsupport::TestMongoUrl());
    ASSERT_TRUE(client && (*client)->Ping(5s)) << "the test MongoDB does not answer at " << testsupport::TestMongoUrl();
    mongo = *client;
  }
  // The client is null when SetUp failed before setting it. The result of the drop is discarded,
  // so a failed cleanup does not fail the test.
  void TearDown() override {
    Document drop;
    drop.Int32("dropDatabase", 1);
    if (mongo) (void)mongo->RunCommand(kDashboardDb, drop, 5s);
  }
  // The empty filter matches every record. A failed count is reported and gives -1, which no
  // expected count equals.
  int64_t StoredCount() {
    auto n = mongo->Count(kDashboardDb, "dashboard", Document{}, 5s);
    EXPECT_TRUE(n) << n.error().text;
    return n ? *n : -1;
  }
  std::shared_ptr<platform::mongo::Client> mongo;
};

TEST_F(Dashboard, AnEmptyStoreAnswersTodaysRecordsOnlyAndTheSecondRequestAddsNone) {
  // Two users of server 3 today, one of them paying 12.34.
  const int64_t now = std::time(nullptr);
  // The event is JSON text in a single field, not a nested document. The extra text lands just
  // before the closing braces, so it must be empty or begin with a comma: the payment ends in
  // "timestamp":...,"amount":1234}}.
  auto event = [&](const char* name, int user, const char* extra) {
    Document d;
    d.Text("message", std::string(R"({"EventName":")") + name + R"(","ArgMap":{"userid":)" + std::to_string(user) +
                          R"(,"serverid":3,"timestamp":)" + std::to_string(now) + extra + "}}");
    return d;
  };
  // User 1 has only a rolecreate event, yet 2 active users are expected below, so creating a role
  // must count as activity.
  ASSERT_TRUE(mongo->Insert(
      kDashboardDb, "local_logs",
      {event("rolecreate", 1, ""), event("rolelogin", 2, ""), event("payorder", 2, R"(,"amount":1234)")}, 5s));
  e2e::Console console("mysql", {}, {{"config/game.json", DashboardGameJson(testsupport::TestMongoUrl())}});
  ASSERT_TRUE(console.ok());

  auto answer = console.Exchange("GET", kRoute);
  ASSERT_EQ(answer.status, 200) << answer.body;
  const auto a = boost::json::parse(answer.body);
  EXPECT_EQ(a.at("code"), 200) << a;
  EXPECT_EQ(a.at("msg"), "查询成功");
  const auto& data = a.at("data").as_object();
  EXPECT_EQ(data.at("date"), Today().c_str());
  EXPECT_EQ(data.at("newUserNumber"), 1);
  EXPECT_EQ(data.at("activeUserNumber"), 2);
  EXPECT_EQ(data.at("rechargeUserNumber"), 1);
  // The amount 1234 is in hundredths, and 12.34 is answered as the whole number 12. The averages
  // follow from that 12: 12 / 2 active users is 6, and 12 / 1 paying user is 12.
  EXPECT_EQ(data.at("rechargeNumber"), 12);
  for (const char* change : kChanges) EXPECT_EQ(data.at(change), 0) << change;
  const auto& list = data.at("dailyServerDashboards").as_array();
  // Fatal, because the records are read by index next. The record with serverid -1 comes first,
  // then the one server that has events.
  ASSERT_EQ(list.size(), 2u) << a;
  EXPECT_EQ(list[0].at("serverid"), -1);
  EXPECT_EQ(list[1].at("serverid"), 3);
  for (const auto& r : list) EXPECT_EQ(r.at("date"), Today().c_str());
  // Rates in the shortest form: 1 of 2 users paid 12.
  EXPECT_NE(answer.body.find(R"("conversionrate":0.5,"newconversionusernum":0,"newconversionrate":0,)"
                             R"("newrechargenumber":0,"arpu":6,"arppu":12,"ltv":0)"),
            std::string::npos)
      << answer.body;

  // The daily and the weekly comparison each look up an earlier day that the empty store lacks,
  // and each lookup leaves one line.
  const std::regex missing_day(R"(GetSimpleDailyDashboard date:\d{4}-\d{2}-\d{2} GetAccount err:)");
  const std::string out = console.server().Out();
  EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), missing_day), std::sregex_iterator()), 2) << out;
  // The first request has stored the two records it listed.
  EXPECT_EQ(StoredCount(), 2);

  EXPECT_EQ(console.Call("GET", kRoute).at("code"), 200);
  EXPECT_EQ(StoredCount(), 2);

  // The group's token and role checks.
  EXPECT_EQ(console.CallAs("", "GET", kRoute).at("code"), 401);
  // A missing token is refused with 401. This token is valid but its role is not allowed, hence
  // 403.
  EXPECT_EQ(console.CallAs(console.TokenOfRole("editor"), "GET", kRoute).at("code"), 403);
}

TEST_F(Dashboard, WithoutMongoDBItStillAnswersTodaysZeros) {
  // The server must start even though this address never answers.
  e2e::Console console("mysql", {}, {{"config/game.json", DashboardGameJson(testsupport::kUnreachableMongoUrl)}});
  ASSERT_TRUE(console.ok());
  auto a = console.Call("GET", kRoute);
  ASSERT_EQ(a.at("code"), 200) << a;
  EXPECT_EQ(a.at("msg"), "查询成功");
  const auto& data = a.at("data").as_object();
  for (const char* figure : {"newUserNumber", "activeUserNumber", "rechargeUserNumber", "rechargeNumber"})
    EXPECT_EQ(data.at(figure), 0) << figure;
  for (const char* change : kChanges) EXPECT_EQ(data.at(change), 0) << change;
  const auto& list = data.at("dailyServerDashboards").as_array();
  // With no events to read, no server is known, and only the -1 record is left.
  ASSERT_EQ(list.size(), 1u) << a;
  EXPECT_EQ(list[0].at("serverid"), -1);
  EXPECT_EQ(list[0].at("date"), Today().c_str());
  EXPECT_EQ(list[0].at("newusernumber"), 0);
  // The answer does not show the outage, so the log line is the proof that the store was tried and
  // failed.
  EXPECT_NE(console.server().Out().find("QueryAllServerDailyDashBoards collection.Find err:"), std::string::npos);
}

}  // namespace
