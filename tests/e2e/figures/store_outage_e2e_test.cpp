// The game figures while their MongoDB fails under a request: frozen
// (SIGSTOP: connections stay open, nothing answers) or stopped (connections
// closed, new ones refused). The MongoDB is a test MongoDB of the test's
// own; the shared one is never touched. A request of a dozen reads answers
// within about one read's limit, with the answer a failed store has always
// given, and every failed read still leaves its line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "console.h"
#include "own_services.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kOutageStem = "outage_" + std::to_string(getpid());

std::string OutageGameJson(const std::string& url) {
  return e2e::GameConf(url, kOutageStem + "_g", url, kOutageStem + "_st");
}

using e2e::Today;

// The answer as sent, with what changes from request to request (today's
// date, weekday and clock, the request id) put aside.
std::string Steady(std::string body) {
  for (const auto& [pattern, as] : {std::pair<std::string, std::string>{"\"" + Today() + "\"", R"("*")"},
                                    {R"("weekDay":"[^"]*")", R"("weekDay":"*")"},
                                    {R"("updateTime":\d+)", R"("updateTime":"*")"},
                                    {R"("requestId":"[^"]*")", R"("requestId":"*")"}})
    body = std::regex_replace(body, std::regex(pattern), as);
  return body;
}

struct Route {
  const char* target;
  // The answer of a store that fails, as the routes have always given it.
  const char* failed;
  // The line every failed read of the request leaves, and how many there are.
  const char* line;
  int lines;
};

const Route kRoutes[] = {
    {"/api/v1/game-log/querySimpleDailyDashboard",
     R"({"requestId":"*","code":200,"msg":"查询成功","data":{"newUserNumber":0,"newUserDailyCompare":0,)"
     R"("newUserWeeklyCompare":0,"activeUserNumber":0,"activeUserDailyCompare":0,"activeUserWeeklyCompare":0,)"
     R"("rechargeUserNumber":0,"rechargeUserDailyCompare":0,"rechargeUserWeeklyCompare":0,"rechargeNumber":0,)"
     R"("rechargeDailyCompare":0,"rechargeWeeklyCompare":0,"updateTime":"*","date":"*","weekDay":"*",)"
     R"("dailyServerDashboards":[{"dashboardtype":1,"newusernumber":0,"activeusernumber":0,"rechargeusernumber":0,)"
     R"("rechargenumber":0,"conversionrate":0,"newconversionusernum":0,"newconversionrate":0,"newrechargenumber":0,)"
     R"("arpu":0,"arppu":0,"ltv":0,"date":"*","serverid":-1}]}})",
     // Eight counts, two stored days and the list of stored records.
     R"(\[error\] \w+ (date:\S+ )?[\w.]+ err:)", 11},
    // The channels and the action events, whose failures are silent (the
    // jobs' own lines, "[ERROR] ...", may come at any time).
    {"/api/v1/sys-action-analysis/listActionCount?actionType=103&channelId=-1"
     "&timeRange%5B%5D=2025-02-01&timeRange%5B%5D=2025-02-03",
     R"({"requestId":"*","code":200,"msg":"查询成功","data":null})", R"(\[error\][^\n]*err:)", 0},
    // The channels (silent) and the new users of each of the days.
    {"/api/v1/sys-user-data/listNewDau?channelId=-1&timeRange%5B%5D=2025-02-01&timeRange%5B%5D=2025-02-03",
     R"({"requestId":"*","code":200,"msg":"查询成功","data":[{"Date":"2025-02-01","ChannelId":1,"Dnu":0,"Dau":null},)"
     R"({"Date":"2025-02-02","ChannelId":1,"Dnu":0,"Dau":null},{"Date":"2025-02-03","ChannelId":1,"Dnu":0,"Dau":null}]})",
     R"(\[error\] GetLoginData err:)", 4},
    {"/api/v1/game-server/getLTVData",
     R"({"requestId":"*","code":500,"msg":"获取 LTV 数据失败","status":"error","data":null})",
     R"(\[error\] GetLTVData CountDocuments err: )", 1},
};

enum class Failure { kFrozen, kStopped };

class StoreOutage : public ::testing::TestWithParam<Failure> {
 protected:
  void SetUp() override {
    testsupport::OutsideTheDayChange();  // today's date is put aside as the test reads it
    ASSERT_TRUE(mongo.Start()) << "the test's own MongoDB did not start";
    console = std::make_unique<e2e::Console>(
        "mysql", "", std::map<std::string, std::string>{{"config/game.json", OutageGameJson(mongo.Url())}});
    ASSERT_TRUE(console->ok());
  }

  void Fail() {
    if (GetParam() == Failure::kFrozen)
      mongo.Freeze();
    else
      mongo.Stop();
  }

  // The answer to GET `target` and how long it took, waiting far longer
  // than the client of the console would.
  std::pair<e2e::HttpResponse, Clock::duration> Timed(const std::string& target) {
    e2e::Connection c(console->server().port());
    const auto start = Clock::now();
    const bool sent = c.Send(e2e::RequestText(
        "GET", target, {{"Authorization", "Bearer " + console->admin_token()}, {"Connection", "close"}}));
    EXPECT_TRUE(sent) << target;
    auto answer = c.Read(60s);
    const auto took = Clock::now() - start;
    EXPECT_TRUE(answer) << target << ": no answer";
    return {answer.value_or(e2e::HttpResponse{}), took};
  }

  testsupport::OwnMongo mongo;
  std::unique_ptr<e2e::Console> console;
};

std::string Seconds(Clock::duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 1000.0) + " s";
}

int Matches(const std::string& text, const char* pattern) {
  const std::regex re(pattern);
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

TEST_P(StoreOutage, EachRouteAnswersWithinOneReadsLimitAsAFailedStoreAlwaysAnswered) {
  Fail();
  for (const Route& route : kRoutes) {
    const size_t logged_before = console->server().Out().size();
    auto [answer, took] = Timed(route.target);
    std::printf("%s: %s\n", route.target, Seconds(took).c_str());
    EXPECT_LT(took, 5s) << route.target;
    EXPECT_EQ(answer.status, 200) << route.target;
    EXPECT_EQ(Steady(answer.body), route.failed) << route.target;
    // The server's output of this request alone.
    const std::string out = console->server().Out().substr(logged_before);
    EXPECT_EQ(Matches(out, route.line), route.lines) << route.target << "\n" << out;
  }
}

// What each line of `pattern` in `text` says after the pattern: the
// failure it reports.
std::set<std::string> Reported(const std::string& text, const char* pattern) {
  std::set<std::string> out;
  const std::regex re(std::string(pattern) + "([^\n]*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.insert((*it)[it->size() - 1].str());
  return out;
}

// The handler records are made once, when the routes are mounted, but the
// failures a request met stay its own: once the store answers again, each
// route reads it again instead of failing at once with the failure that an
// earlier request met. (A store that answers may still report days it does
// not hold.)
TEST_P(StoreOutage, EachRouteReadsTheStoreAgainOnceItAnswers) {
  Fail();
  std::map<std::string, std::set<std::string>> failures;
  for (const Route& route : kRoutes) {
    const size_t logged_before = console->server().Out().size();
    EXPECT_EQ(Steady(Timed(route.target).first.body), route.failed) << route.target;
    failures[route.target] = Reported(console->server().Out().substr(logged_before), route.line);
  }
  if (GetParam() == Failure::kFrozen)
    mongo.Thaw();
  else
    ASSERT_TRUE(mongo.Start()) << "the test's own MongoDB did not start again";
  for (const Route& route : kRoutes) {
    if (route.lines == 0) continue;  // its failures leave no line to tell them by
    ASSERT_FALSE(failures[route.target].empty()) << route.target;
    // The client finds the store again within a few of its server checks.
    const auto limit = Clock::now() + 30s;
    std::set<std::string> reported;
    while (true) {
      const size_t logged_before = console->server().Out().size();
      EXPECT_EQ(Timed(route.target).first.status, 200) << route.target;
      reported = Reported(console->server().Out().substr(logged_before), route.line);
      std::erase_if(reported, [&](const std::string& r) { return !failures[route.target].contains(r); });
      if (reported.empty() || Clock::now() > limit) break;
      std::this_thread::sleep_for(200ms);  // between two tries, not waiting for the event itself
    }
    EXPECT_TRUE(reported.empty()) << route.target << " still fails with " << *reported.begin();
  }
}

INSTANTIATE_TEST_SUITE_P(Figures, StoreOutage, ::testing::Values(Failure::kFrozen, Failure::kStopped),
                         [](const auto& info) { return info.param == Failure::kFrozen ? "Frozen" : "Stopped"; });

}  // namespace
