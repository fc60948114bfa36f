/*
 * Checks how daily dashboard records are computed, stored, listed and answered. Plain tests pin
 * the exact documents sent to MongoDB and the arithmetic of rates, changes and weekdays. The
 * DashboardStore tests seed events and records, fix the clock to a chosen day, run a request or
 * the daily job, and then read the collection back through a separate client, which works even
 * while the client under test is null or behind a stopped proxy. Seeding and fixing the clock must
 * come before the run, since the run takes its date from the clock and its figures from what is
 * stored.
 */
#include "app/admin/game/dao/dashboard_dao.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "app/admin/game/areas/dashboard_service.h"
#include "app/admin/game/dao/records.h"
#include "dashboard_fixture.h"
#include "util/clock.h"
#include "wait.h"

namespace app::admin::game::dao {
namespace {

using boost::json::object;
using platform::mongo::Document;

// Noon of `date`, local time: the clock of a dashboard request on that day.
util::clock::TimePoint NoonOf(const char* date) {
  // Twelve hours after midnight is noon by the wall clock except on days when the clocks change;
  // even then it stays within `date`.
  return std::chrono::system_clock::from_time_t(static_cast<std::time_t>(Midnight(date) + 12 * kHour));
}

// Sets one figure and leaves the others at their defaults, which the tests expect to be 0.
ServerDailyDashBoard Record(const char* date, int64_t server, int64_t created) {
  ServerDailyDashBoard r;
  r.Date = date;
  r.ServerID = server;
  r.NewUserNumber = created;
  return r;
}

class DashboardStore : public GameMongo {
 protected:
  void SetUp() override {
    testsupport::OutsideTheDayChange();  // the seeds and the dashboards are of today
    GameMongo::SetUp();
  }
  void Seed(std::vector<Document> events) { Insert(state.GameConf.GlobalDb, "local_logs", std::move(events)); }
  // Inserts the records as they are, without looking for their keys, so a test can store one key
  // twice. That works as long as the database has no unique index yet.
  void Store(const std::vector<ServerDailyDashBoard>& records) {
    std::vector<Document> docs;
    for (const auto& r : records) docs.push_back(WriteRecord(r));
    Insert(state.GameConf.GlobalDb, "dashboard", std::move(docs));
  }
  // Every stored document, as plain JSON.
  std::vector<object> Stored() {
    // Connects straight to the server and not through state.globalClient, so stored records can be
    // checked after a test has cut off or cleared that client.
    auto client = platform::mongo::Client::Open(TestMongoUrl());
    std::vector<object> out;
    // If the client can't be opened, && stops before the dereference; the expectation fails and
    // the caller gets an empty list.
    EXPECT_TRUE(client && (*client)->Find(state.GameConf.GlobalDb, "dashboard", Document{}, {}, kTestLimit,
                                          [&](const Document& d) -> std::expected<void, std::string> {
                                            out.push_back(d.ToJson());
                                            return {};
                                          }));
    return out;
  }
  // Gives the first record that matches, or nullopt if there is none. A test that cares about
  // duplicates has to check the size of Stored() as well.
  std::optional<object> StoredAt(const std::string& date, int64_t server) {
    for (auto& d : Stored())
      if (d.at("date") == date.c_str() && d.at("serverid").to_number<int64_t>() == server) return d;
    return std::nullopt;
  }
  // Makes n different users, one second apart, so n creations give n new and n active users. With
  // n = 150 the ids run from 1000 to 1149 and the last event is 149 s after `at`, so `at` must
  // leave that much room before midnight.
  static std::vector<Document> Creations(int n, int64_t server, int64_t at) {
    std::vector<Document> out;
    for (int i = 0; i < n; ++i)
      out.push_back(Event("rolecreate", object{{"userid", 1000 + i}, {"serverid", server}, {"timestamp", at + i}}));
    return out;
  }
};

TEST(DashboardDocuments, AWriteSetsTheFiguresOfItsKeyInTheNarrowestTypes) {
  // 3000000000 is above 2147483647, the largest 32-bit integer, so this figure must be written as
  // a $numberLong while the small ones stay $numberInt.
  ServerDailyDashBoard r = Record("2025-01-12", -1, 3000000000);
  r.ActiveUserNumber = 4;
  r.RechargeUserNumber = 1;
  r.RechargeNumber = 30;
  r.Ltv = 9;  // never written by an update
  ApplyRates(r);
  EXPECT_EQ(DashboardKey(r).CanonicalJson(), R"({ "dashboardtype" : { "$numberInt" : "1" }, "date" : "2025-01-12", )"
                                             R"("serverid" : { "$numberInt" : "-1" } })");
  // The key's fields are missing from the update on purpose: on an insert MongoDB copies them from
  // the equality filter. ltv sits under $setOnInsert with 0.0 and not the record's 9, so a new
  // record gets the field and an existing one keeps its value. The rates follow from the figures:
  // 1/4 = 0.25, 30/4 = 7.5 and 30/1 = 30.
  EXPECT_EQ(DashboardUpdate(r).CanonicalJson(),
            R"({ "$set" : { "newusernumber" : { "$numberLong" : "3000000000" }, )"
            R"("activeusernumber" : { "$numberInt" : "4" }, "rechargeusernumber" : { "$numberInt" : "1" }, )"
            R"("rechargenumber" : { "$numberInt" : "30" }, "conversionrate" : { "$numberDouble" : "0.25" }, )"
            R"("newconversionusernum" : { "$numberInt" : "0" }, "newconversionrate" : { "$numberDouble" : "0.0" }, )"
            R"("newrechargenumber" : { "$numberInt" : "0" }, "arpu" : { "$numberDouble" : "7.5" }, )"
            R"("arppu" : { "$numberDouble" : "30.0" } }, "$setOnInsert" : { "ltv" : { "$numberDouble" : "0.0" } } })");
}

TEST(DashboardDocuments, ThePipelineParsesThenMatchesTheDayOutsideTheGameServers) {
  // The window is half open, $gte start and $lt end, so an event at midnight belongs to one day.
  // $nin also matches events that have no serverid, which keeps them in the count. Grouping on a
  // null _id puts the whole day into one set, and $addToSet holds a user who pays twice once.
  const auto pipeline = CountPipeline(Figure::kRechargeUsers, Spread::kAllServers, {1736118000, 1736204400});
  // The script is serialized as a JSON string so that its quotes and line breaks are escaped as in
  // the pipeline's own output.
  const std::string parse = platform::json::serialize(boost::json::string(kParseMessage));
  EXPECT_EQ(
      pipeline.CanonicalJson(),
      R"({ "0" : { "$addFields" : { "Parsed" : { "$function" : { "body" : )" + parse +
          R"(, "args" : [ "$message" ], "lang" : "js" } } } }, )"
          R"("1" : { "$match" : { "Parsed.EventName" : "payorder", )"
          R"("Parsed.ArgMap.timestamp" : { "$gte" : { "$numberLong" : "1736118000" }, )"
          R"("$lt" : { "$numberLong" : "1736204400" } }, )"
          R"("Parsed.ArgMap.serverid" : { "$nin" : [ { "$numberInt" : "16382" }, { "$numberInt" : "16383" } ] } } }, )"
          R"("2" : { "$group" : { "_id" : null, "rechargeUsers" : { "$addToSet" : "$Parsed.ArgMap.userid" } } }, )"
          R"("3" : { "$project" : { "total" : { "$size" : "$rechargeUsers" } } } })");
}

// A zero divisor gives 0: with no active users, 2 paying and 30 or 10 of revenue can't yield a
// conversion rate or arpu, but 10/2 still gives an arppu of 5. Changes are whole percentages cut
// toward zero, so 1 against 3 is -200/3 = -66, and an old value of zero or less gives 0.
TEST(DashboardParts, RatesChangesAndWeekdays) {
  struct Rates {
    int64_t active, paying, revenue;
    double conversion, arpu, arppu;
  } rates[] = {{4, 1, 30, 0.25, 7.5, 30}, {3, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 2, 10, 0, 0, 5}};
  for (const auto& c : rates) {
    ServerDailyDashBoard r;
    r.ActiveUserNumber = c.active;
    r.RechargeUserNumber = c.paying;
    r.RechargeNumber = c.revenue;
    ApplyRates(r);
    EXPECT_EQ(r.ConversionRate, c.conversion) << c.active << "/" << c.paying;
    EXPECT_EQ(r.Arpu, c.arpu) << c.active << "/" << c.paying;
    EXPECT_EQ(r.Arppu, c.arppu) << c.active << "/" << c.paying;
  }
  struct Changes {
    int64_t today, old, change;
  } changes[] = {{150, 100, 50}, {50, 100, -50}, {1, 3, -66}, {5, 0, 0}, {0, 7, -100}, {5, -2, 0}};
  for (const auto& c : changes) EXPECT_EQ(Change(c.today, c.old), c.change) << c.today << " against " << c.old;
  struct Days {
    const char* date;
    const char* weekday;
  } days[] = {{"2025-02-02", "日"}, {"2025-02-03", "一"}, {"2025-02-05", "三"}, {"2025-02-08", "六"}};
  for (const auto& c : days) EXPECT_EQ(WeekDayOf(Midnight(c.date)), c.weekday) << c.date;
}

TEST_F(DashboardStore, AnUpsertCreatesTheWholeRecordOnceAndThenSetsOnlyItsFigures) {
  ServerDailyDashBoard r = Record("2025-01-12", 5, 3);
  // A point in time and not a duration: the upserts of this test share these three seconds.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  ASSERT_TRUE(UpsertServerDailyDashBoard(CurrentGlobal(), r, limit));
  auto created = Stored();
  ASSERT_EQ(created.size(), 1u);
  const std::vector<std::string> keys = {"dashboardtype",
                                         "newusernumber",
                                         "activeusernumber",
                                         "rechargeusernumber",
                                         "rechargenumber",
                                         "conversionrate",
                                         "newconversionusernum",
                                         "newconversionrate",
                                         "newrechargenumber",
                                         "arpu",
                                         "arppu",
                                         "ltv",
                                         "date",
                                         "serverid"};
  for (const auto& key : keys) EXPECT_TRUE(created[0].contains(key)) << key;
  // Fourteen named fields and _id make 15. The loop above finds a missing field; this finds an
  // extra one.
  EXPECT_EQ(created[0].size(), keys.size() + 1) << "the store's own id besides";

  // Another writer filled ltv; a rewrite keeps it and the key.
  auto client = platform::mongo::Client::Open(TestMongoUrl());
  ASSERT_TRUE(client);
  Document set_ltv, ltv;
  ltv.Double("ltv", 2.5);
  set_ltv.Doc("$set", ltv);
  ASSERT_TRUE((*client)->UpdateOne(state.GameConf.GlobalDb, "dashboard", DashboardKey(r), set_ltv, false, kTestLimit));
  r.NewUserNumber = 9;
  ASSERT_TRUE(UpsertServerDailyDashBoard(CurrentGlobal(), r, limit));
  auto updated = Stored();
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0].at("newusernumber").to_number<int64_t>(), 9);
  EXPECT_EQ(updated[0].at("ltv").to_number<double>(), 2.5);
  // The same _id shows that the record was updated in place and not replaced by a new one.
  EXPECT_EQ(updated[0].at("_id"), created[0].at("_id"));

  state.globalClient = nullptr;
  EXPECT_EQ(UpsertServerDailyDashBoard(CurrentGlobal(), r, limit).error().text, "no global MongoDB client");
}

// The writers carry different figures and any of them may come last, so the test leaves the
// surviving value open. It demands that each writer reports success and that one record remains.
TEST_F(DashboardStore, WritersOfOneKeyAtOnceLeaveOneRecord) {
  std::vector<std::future<bool>> writers;
  for (int i = 0; i < 8; ++i)
    writers.push_back(std::async(std::launch::async, [this, i] {
      return UpsertServerDailyDashBoard(CurrentGlobal(), Record("2025-01-12", -1, i),
                                        std::chrono::steady_clock::now() + std::chrono::seconds(3))
          .has_value();
    }));
  for (auto& w : writers) EXPECT_TRUE(w.get());
  EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(DashboardStore, TheUniqueIndexIsMadeUnlessDuplicatesAreStored) {
  EnsureDashboardIndex(CurrentGlobal());
  // The second call meets the index made by the first and must do no harm.
  EnsureDashboardIndex(CurrentGlobal());
  Store({Record("2025-01-12", 5, 1)});
  auto client = platform::mongo::Client::Open(TestMongoUrl());
  ASSERT_TRUE(client);
  auto twice =
      (*client)->Insert(state.GameConf.GlobalDb, "dashboard", {WriteRecord(Record("2025-01-12", 5, 2))}, kTestLimit);
  // Fatal, because error() may not be read from a result that holds a value.
  ASSERT_FALSE(twice);
  EXPECT_TRUE(platform::mongo::IsDuplicateKey(twice.error().text)) << twice.error().text;

  // A store that already holds a key twice keeps working without the index.
  const std::string other = "d_" + prefix;
  // Another database, since the first one now has the index and would refuse the duplicates. The
  // later CurrentGlobal() calls and Store work on this one.
  state.GameConf.GlobalDb = other;
  // The duplicates go in before the index is attempted, so that building it fails.
  Store({Record("2025-01-12", 5, 1), Record("2025-01-12", 5, 2)});
  Output out;
  EnsureDashboardIndex(CurrentGlobal());
  const auto lines = out.Lines();
  ASSERT_EQ(lines.size(), 1u) << out.Text();
  EXPECT_NE(lines[0].find("[error] dashboard createUniqueIndex err:"), std::string::npos) << lines[0];
  EXPECT_TRUE(UpsertServerDailyDashBoard(CurrentGlobal(), Record("2025-01-13", 5, 1),
                                         std::chrono::steady_clock::now() + std::chrono::seconds(3)));
  Drop(other);
}

// The first Sunday's 150 against 100 the day before is +50, and against a stored 0 a week earlier
// it is 0. The second Sunday's 50 against 100 is -50, and against 150 it is -100 * 100 / 150 =
// -66. The second request therefore depends on the record that the first one wrote.
TEST_F(DashboardStore, TodaysDashboardComparesWithYesterdayAndLastWeek) {
  const int64_t first = Midnight("2025-01-12"), second = Midnight("2025-01-19");
  auto events = Creations(150, 6, first + kHour);
  for (auto& e : Creations(50, 6, second + kHour)) events.push_back(std::move(e));
  Seed(std::move(events));
  Store({Record("2025-01-11", -1, 100), Record("2025-01-05", -1, 0), Record("2025-01-18", -1, 100)});

  const game::areas::DashboardService service(CurrentGlobal());
  SimpleDailyDashBoard a, b;
  {
    // The fixed clock lasts for this block, so the first day's clock is gone before the second one
    // is set.
    util::clock::Fixed at(NoonOf("2025-01-12"));
    a = service.GetSimpleDailyDashBoard("");
  }
  {
    util::clock::Fixed at(NoonOf("2025-01-19"));
    b = service.GetSimpleDailyDashBoard("");
  }
  EXPECT_EQ(a.Date, "2025-01-12");
  EXPECT_EQ(a.WeekDay, "日");
  EXPECT_EQ(a.UpdateTime, Midnight("2025-01-12") + 12 * kHour);
  EXPECT_EQ(a.NewUserNumber, 150);
  EXPECT_EQ(a.ActiveUserNumber, 150);
  EXPECT_EQ(a.NewUserDailyCompare, 50);
  EXPECT_EQ(a.NewUserWeeklyCompare, 0);  // against a stored 0
  EXPECT_EQ(a.ActiveUserDailyCompare, 0);
  EXPECT_EQ(b.NewUserNumber, 50);
  EXPECT_EQ(b.NewUserDailyCompare, -50);
  EXPECT_EQ(b.NewUserWeeklyCompare, -66);  // against the 150 that the first day stored
  // Stored, listed and rewritten in place: each day's record for all and for server 6.
  ASSERT_EQ(b.DailyServerDashboards.size(), 7u);
  EXPECT_EQ(Stored().size(), 7u);
  {
    // A repeated request for the same day must find its own records and overwrite them, leaving
    // the number at 7.
    util::clock::Fixed at(NoonOf("2025-01-19"));
    (void)service.GetSimpleDailyDashBoard("");
  }
  EXPECT_EQ(Stored().size(), 7u);
  auto server = StoredAt("2025-01-19", 6);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->at("newusernumber").to_number<int64_t>(), 50);
}

TEST_F(DashboardStore, RatesAreStoredAndAnsweredInShortForm) {
  const int64_t day = Midnight("2025-01-20");
  std::vector<Document> events;
  for (int user = 1; user <= 4; ++user)
    events.push_back(Event("rolelogin", object{{"userid", user}, {"serverid", 7}, {"timestamp", day + user}}));
  // 3000 hundredths are a revenue of 30. The payer is one of the four users who logged in, so the
  // rates are 1/4, 30/4 and 30/1, the same for server 7 and for all servers because no other
  // server has events.
  events.push_back(Event("payorder", object{{"userid", 1}, {"serverid", 7}, {"timestamp", day + 9}, {"amount", 3000}}));
  Seed(std::move(events));
  util::clock::Fixed at(NoonOf("2025-01-20"));
  const auto dashboard = game::areas::DashboardService(CurrentGlobal()).GetSimpleDailyDashBoard("");
  for (int64_t server : {-1, 7}) {
    auto stored = StoredAt("2025-01-20", server);
    ASSERT_TRUE(stored) << server;
    EXPECT_EQ(stored->at("conversionrate").to_number<double>(), 0.25) << server;
    EXPECT_EQ(stored->at("arpu").to_number<double>(), 7.5) << server;
    EXPECT_EQ(stored->at("arppu").to_number<double>(), 30) << server;
  }
  // The answer's text is checked because equal numbers can be written in different ways: 30 and 0
  // must appear without a fraction or an exponent.
  const std::string text = platform::json::serialize(platform::record::to_json(dashboard));
  EXPECT_NE(text.find(R"("conversionrate":0.25,"newconversionusernum":0,"newconversionrate":0,)"
                      R"("newrechargenumber":0,"arpu":7.5,"arppu":30,"ltv":0,"date":"2025-01-20","serverid":-1})"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("E-"), std::string::npos) << text;
}

TEST_F(DashboardStore, TheListIsOneRecordPerKeyInDateThenServerOrder) {
  // Stored out of order and with the key of 2025-02-01 and server 7 twice, so both the sorting and
  // the merging have work to do. Server -1, which stands for all servers, sorts before 5.
  Store({Record("2025-02-02", 5, 1), Record("2025-02-01", 7, 2), Record("2025-02-02", -1, 3),
         Record("2025-02-01", 7, 4)});
  util::clock::Fixed at(NoonOf("2025-02-02"));
  const auto dashboard = GetTodaySimpleDailyDashboard(CurrentGlobal());
  EXPECT_EQ(dashboard.WeekDay, "日");
  std::vector<std::pair<std::string, int64_t>> listed;
  for (const auto& r : dashboard.DailyServerDashboards) listed.emplace_back(r.Date, r.ServerID);
  const std::vector<std::pair<std::string, int64_t>> want = {{"2025-02-01", 7}, {"2025-02-02", -1}, {"2025-02-02", 5}};
  EXPECT_EQ(listed, want);
  // Of a key stored twice, the one read last stays; today's for all servers is the live one.
  EXPECT_EQ(dashboard.DailyServerDashboards[0].NewUserNumber, 4);
  // No events are seeded, so today's live count is 0 and takes the place of the stored 3.
  EXPECT_EQ(dashboard.DailyServerDashboards[1].NewUserNumber, 0);
}

TEST_F(DashboardStore, AnEmptyStoreGetsTodaysRecordsAndTwoMissingDayLines) {
  Seed(Creations(3, 8, Midnight("2025-02-02") + kHour));
  util::clock::Fixed at(NoonOf("2025-02-02"));
  Output out;
  const auto dashboard = game::areas::DashboardService(CurrentGlobal()).GetSimpleDailyDashBoard("");
  out.Lines();
  // With the clock at 2025-02-02, yesterday is 2025-02-01 and the same weekday a week earlier is
  // 2025-01-26. Each missing record leaves a line, and its comparison is 0.
  EXPECT_EQ(out.Count("[error] GetSimpleDailyDashboard date:2025-02-01 GetAccount err:"), 1u) << out.Text();
  EXPECT_EQ(out.Count("[error] GetSimpleDailyDashboard date:2025-01-26 GetAccount err:"), 1u) << out.Text();
  EXPECT_EQ(out.Lines().size(), 2u) << out.Text();
  EXPECT_EQ(dashboard.NewUserNumber, 3);
  EXPECT_EQ(dashboard.NewUserDailyCompare, 0);
  EXPECT_EQ(dashboard.NewUserWeeklyCompare, 0);
  ASSERT_EQ(dashboard.DailyServerDashboards.size(), 2u);
  EXPECT_EQ(dashboard.DailyServerDashboards[1].ServerID, 8);
  EXPECT_EQ(Stored().size(), 2u);
}

TEST_F(DashboardStore, WithoutTheStoreTheDashboardIsTodaysZerosAlone) {
  state.globalClient = nullptr;
  util::clock::Fixed at(NoonOf("2025-02-02"));
  Output out;
  const auto dashboard = game::areas::DashboardService(CurrentGlobal()).GetSimpleDailyDashBoard("");
  out.Lines();
  EXPECT_EQ(dashboard.NewUserNumber, 0);
  // The list can't be read, so this one record comes from the live figures. The per-server counts
  // failed too and add none.
  ASSERT_EQ(dashboard.DailyServerDashboards.size(), 1u);
  EXPECT_EQ(dashboard.DailyServerDashboards[0].ServerID, -1);
  EXPECT_EQ(dashboard.DailyServerDashboards[0].Date, "2025-02-02");
  // Eight counts, two stored days and the list; nothing is written.
  EXPECT_EQ(out.Count("[error] "), 11u) << out.Text();
  EXPECT_EQ(out.Count("QueryAllServerDailyDashBoards collection.Find err:no global MongoDB client"), 1u);
}

TEST_F(DashboardStore, TheJobRewritesYesterdayAndNamesItsDay) {
  const int64_t yesterday = Midnight("2025-02-01");
  Seed(Creations(2, 3, yesterday + kHour));
  Store({Record("2025-02-01", -1, 100)});
  // The job works on the day before this clock, which is where the two creations were seeded.
  util::clock::Fixed at(NoonOf("2025-02-02"));
  Output out;
  const auto done = GetYesterdayDailyDashboard(CurrentGlobal());
  out.Lines();
  EXPECT_TRUE(done) << done.error().text;
  EXPECT_EQ(out.Count(" [INFO]GetDailyDashBoard job count date:2025-02-01"), 1u) << out.Text();
  // The stored 100 is replaced by the recount of 2 and not added to it. Server 3 had no record, so
  // the job creates one.
  EXPECT_EQ(StoredAt("2025-02-01", -1)->at("newusernumber").to_number<int64_t>(), 2);
  EXPECT_EQ(StoredAt("2025-02-01", 3)->at("newusernumber").to_number<int64_t>(), 2);
  EXPECT_EQ(Stored().size(), 2u);
}

TEST_F(DashboardStore, FailedCountsLeaveTheStoredDayAsItWas) {
  // No events are seeded, so a failure mistaken for a count of zero would overwrite 100 and 60
  // with 0 and be noticed below.
  Store({Record("2025-02-01", -1, 100), Record("2025-02-01", 3, 60)});
  testsupport::TcpProxy proxy(TestMongoPort());
  state.globalClient = initDb(TestMongoUrlVia(proxy));
  ASSERT_TRUE(state.globalClient);
  util::clock::Fixed at(NoonOf("2025-02-02"));
  proxy.Stop();
  Output out;
  const auto done = GetYesterdayDailyDashboard(CurrentGlobal());
  out.Lines();
  proxy.Resume();
  ASSERT_FALSE(done);
  // The job hands back the failure of its first count, with the day in it.
  EXPECT_TRUE(done.error().text.starts_with("CountTodayNewUserNum date:2025-02-01 Aggregate err:"))
      << done.error().text;
  EXPECT_EQ(out.Count(" [INFO]GetDailyDashBoard job count date:2025-02-01"), 1u) << out.Text();
  // The all-server failure ends the job before the per-server recount, so that step leaves no line
  // of its own.
  EXPECT_EQ(out.Count("RecalServerDailyDashBoardByDateAndServerID error:"), 0u) << out.Text();
  EXPECT_EQ(StoredAt("2025-02-01", -1)->at("newusernumber").to_number<int64_t>(), 100);
  EXPECT_EQ(StoredAt("2025-02-01", 3)->at("newusernumber").to_number<int64_t>(), 60);

  // Per-server counts that fail write nothing either, and say so.
  proxy.Stop();
  // Called directly, because the job above never gets as far as this step when its first counts
  // fail.
  const auto per_server = RecalServerDailyDashBoardByDateAndServerID(CurrentGlobal(), "2025-02-01");
  proxy.Resume();
  ASSERT_FALSE(per_server);
  EXPECT_EQ(StoredAt("2025-02-01", 3)->at("newusernumber").to_number<int64_t>(), 60);
  state.globalClient = nullptr;
}

// A store that stops answering under a request or a job run: the first
// count waits its limit, every later read and write of the same run fails at
// once, and each still leaves its line. A run after that tries again.
TEST_F(DashboardStore, AStoreThatStopsAnsweringCostsARunOneCountsLimit) {
  testsupport::TcpProxy proxy(TestMongoPort());
  state.globalClient = initDb(TestMongoUrlVia(proxy));
  ASSERT_TRUE(state.globalClient);
  util::clock::Fixed at(NoonOf("2025-02-02"));
  struct Run {
    const char* name;
    std::function<void()> run;
    // The error lines it leaves: every count and read of the run.
    size_t errors;
  };
  // A request makes eight counts and three reads, so 11 lines. The two runs share one client, so
  // the second also shows that the first one's failure isn't carried over into it.
  const Run runs[] = {
      {"the dashboard request", [this] { (void)areas::DashboardService(CurrentGlobal()).GetSimpleDailyDashBoard(""); },
       11},
      // The four all-server counts; their failure skips the writes.
      {"the dashboard job", [this] { EXPECT_FALSE(GetYesterdayDailyDashboard(CurrentGlobal())); }, 4},
  };
  for (const auto& run : runs) {
    proxy.Stop();
    Output out;
    const auto started = std::chrono::steady_clock::now();
    run.run();
    const auto took = std::chrono::steady_clock::now() - started;
    out.Lines();
    proxy.Resume();
    // One count's 3 s and the time to give up a connection; each count
    // waiting its own limit took 8 x 3 s.
    EXPECT_LT(took, std::chrono::milliseconds(4500)) << run.name;
    EXPECT_EQ(out.Count("[error] "), run.errors) << run.name << "\n" << out.Text();
    // The first call is the one that waits and fails by itself; the others are refused without
    // being sent, which makes 10 of the request's 11 lines and 3 of the job's 4.
    EXPECT_EQ(out.Count("not sent, the server failed an earlier call: "), run.errors - 1) << run.name;
  }

  // With the store back, a new request reads and writes it.
  bool stored = false;
  // The client may need a few requests to find the server again, so up to 20 are allowed. Neither
  // failed run wrote anything, so a record for today can only come from this loop.
  for (int i = 0; i < 20 && !stored; ++i) {
    (void)areas::DashboardService(CurrentGlobal()).GetSimpleDailyDashBoard("");
    stored = StoredAt("2025-02-02", -1).has_value();
  }
  EXPECT_TRUE(stored);
  // The client is released here, while the proxy it connects through still exists.
  state.globalClient = nullptr;
}

}  // namespace
}  // namespace app::admin::game::dao
