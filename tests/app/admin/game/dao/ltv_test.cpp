// The LTV matrix against the test MongoDB: the rebuild from "local_logs",
// its rows and lines, its faults, and the read.
#include "app/admin/game/dao/ltv.h"

#include <bson/bson.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "app/admin/game/dao/records.h"
#include "game_mongo.h"
#include "platform/json/json.h"
#include "util/clock.h"
#include "util/date.h"
#include "wait.h"

namespace app::admin::game::dao {
namespace {

namespace ltv = globalAccountDao;
using platform::mongo::Document;
using records::LTVData;
using namespace std::chrono_literals;

constexpr int64_t kDay = ltv::kLTVDay;
// 1760544000 in the log lines expected below, which is midnight at UTC+8. Day boundaries are
// counted from here in steps of 86400 seconds, whatever the process's zone is.
constexpr int64_t kStart = ltv::kLTVStart;
// Noon (UTC+8) of day `d` after the first registration day.
constexpr int64_t NoonOf(int64_t d) { return kStart + d * kDay + kDay / 2; }

// The process's zone for the life of the object: day texts are local dates.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    // The old value is copied because the pointer from getenv may no longer be valid after setenv.
    if (const char* was = std::getenv("TZ")) before_ = was;
    setenv("TZ", zone, 1);
    // Makes the C library take up the new TZ. The zone belongs to the whole process, so an object
    // of this class affects other threads too.
    tzset();
  }
  ~ScopedZone() {
    // A variable that was unset is removed again instead of being set to empty text, which is a
    // different setting.
    if (before_)
      setenv("TZ", before_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> before_;
};

// One game event in short form. An empty optional means that the key is missing from the event,
// not that it is null.
struct Event {
  const char* name;
  int64_t user;
  int64_t time;
  std::optional<int64_t> server = 1;
  // In hundredths of the unit the matrix shows: 1000 becomes "10.00". A JSON value, so that both
  // whole and fractional amounts can be written.
  std::optional<boost::json::value> amount = std::nullopt;
};

// Wraps the event as the log stores it: the whole event is JSON text in "message", which the
// rebuild has to parse before it can filter on a field.
Document LogLine(const Event& e) {
  boost::json::object args{{"userid", e.user}, {"timestamp", e.time}};
  if (e.server) args["serverid"] = *e.server;
  if (e.amount) args["amount"] = *e.amount;
  Document doc;
  doc.Text("message", platform::json::serialize(boost::json::object{{"EventName", e.name}, {"ArgMap", args}}));
  return doc;
}

// Reads MongoDB extended JSON, so {"$numberLong":"3"} gives an int64 where a plain 3 would give an
// int32. Text that does not parse fails the test and yields an empty document.
Document FromJson(const std::string& json) {
  bson_error_t error;
  bson_t* parsed = bson_new_from_json(reinterpret_cast<const uint8_t*>(json.data()), json.size(), &error);
  EXPECT_TRUE(parsed) << error.message << " in " << json;
  if (!parsed) return {};
  // The document must hold its own copy, because the parsed BSON is freed on the next line.
  Document doc = Document::Copy(parsed);
  bson_destroy(parsed);
  return doc;
}

// Rows are compared as JSON text, which covers the record's fields in one comparison and makes a
// failure readable.
std::string Row(const LTVData& r) { return platform::json::serialize(platform::record::to_json(r)); }

std::vector<std::string> Rows(const std::vector<LTVData>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(Row(r));
  return out;
}

// A test seeds "local_logs", runs the rebuild at a chosen time and compares what Stored() finds in
// the collection. Seeding and Stored() open their own connections, so they work while the client
// under test is cut off or null.
class LTVMatrix : public GameMongo {
 protected:
  void Seed(const std::vector<Event>& events) {
    std::vector<Document> docs;
    for (const auto& e : events) docs.push_back(LogLine(e));
    Insert(state.GameConf.GlobalDb, "local_logs", docs);
  }

  // The stored rows, read straight from the test MongoDB.
  std::vector<LTVData> Stored() {
    // Does not use state.globalClient, which some tests route through a proxy or set to null. No
    // sort is given, so the rows come as the collection returns them.
    auto client = platform::mongo::Client::Open(TestMongoUrl());
    std::vector<LTVData> rows;
    auto r = (*client)->Find(state.GameConf.GlobalDb, ltv::kLTVCollection, Document{}, {}, kTestLimit,
                             [&](const Document& doc) -> std::expected<void, std::string> {
                               rows.push_back(ReadRecord<LTVData>(doc).value());
                               return {};
                             });
    EXPECT_TRUE(r) << r.error().text;
    return rows;
  }

  // Runs the rebuild as if it were `now`; the clock stays fixed only until the call returns. Tests
  // that hold back the server pass a short limit to keep the wait small.
  platform::Result<> RebuildAt(int64_t now, std::chrono::milliseconds limit = ltv::kLTVRebuildLimit) {
    util::clock::Fixed fixed(std::chrono::system_clock::from_time_t(now));
    return ltv::GenerateLTVData(CurrentGlobal(), state.ltvRebuilds, limit);
  }

  // A row from long before the first registration day, which no rebuild can produce. Finding it
  // alone means that the matrix was left untouched; its absence means that the matrix was
  // replaced.
  LTVData Earlier() {
    LTVData old;
    old.RegisterDate = "2000-01-01";
    old.PayDate = "2000-01-01";
    old.NewUserCount = 9;
    old.PayRate = old.Amount = old.LTV = "9.99";
    return old;
  }
  void SeedEarlierMatrix() {
    Insert(state.GameConf.GlobalDb, std::string(ltv::kLTVCollection), {ltv::LTVRowDocument(Earlier())});
  }
};

TEST(LTVRowDocument, TextsAreStringsCohortCountsInt32ActiveCountsInt64) {
  // The values are positional and follow the order of the record's fields.
  LTVData row{"2025-10-16", "2025-10-17", 4, 1, 0, "25.00", "3.00", "4.50", 1};
  EXPECT_EQ(
      ltv::LTVRowDocument(row).CanonicalJson(),
      R"({ "register_date" : "2025-10-16", "pay_date" : "2025-10-17", "new_user_count" : { "$numberInt" : "4" }, )"
      R"("paid_user_count" : { "$numberInt" : "1" }, "active_user_count" : { "$numberLong" : "0" }, )"
      R"("pay_rate" : "25.00", "amount" : "3.00", "ltv" : "4.50", "second_day_active_count" : { "$numberLong" : "1" } })");
}

// A time exactly on midnight already belongs to the new day, so kStart itself has its end one day
// later. day_count is (end - kStart) / kDay, which is 0 on the day before the first and negative
// before that.
TEST(LTVDaysAt, TheEndIsTheNextMidnightAtUtcPlus8) {
  struct Case {
    int64_t now, end, day_count;
  } cases[] = {
      {kStart, kStart + kDay, 1},              // 2025-10-16 00:00 +8
      {kStart + kDay - 1, kStart + kDay, 1},   // its last second
      {NoonOf(1), kStart + 2 * kDay, 2},       // the next day
      {kStart - 1, kStart, 0},                 // 2025-10-15 23:59:59 +8
      {kStart - kDay - 1, kStart - kDay, -1},  // two days before
  };
  for (const auto& c : cases) {
    const auto days = ltv::LTVDaysAt(c.now);
    EXPECT_EQ(days.end, c.end) << c.now;
    EXPECT_EQ(days.day_count, c.day_count) << c.now;
  }
}

// Four users registered on the first day; two pay 1000 and 500 on it, a
// third 300 on the next, which is today.
const std::vector<Event> kWorkedCohort = {
    {"rolecreate", 1, kStart + 100},         {"rolecreate", 2, kStart + 200},
    {"rolecreate", 3, kStart + 300},         {"rolecreate", 4, kStart + 400},
    {"payorder", 1, kStart + 1000, 1, 1000}, {"payorder", 2, kStart + 2000, 1, 500},
    {"rolelogin", 3, kStart + kDay + 10},    {"payorder", 3, kStart + kDay + 20, 1, 300},
};

// The same events under two zones. Cohorts and sums must not change, because days are cut at
// UTC+8; only the date texts follow the local zone, so under UTC the first day reads 2025-10-15.
TEST_F(LTVMatrix, TheWorkedCohortInEachZone) {
  Seed(kWorkedCohort);
  struct Case {
    const char* zone;
    const char* day0;  // local dates of 2025-10-16 00:00 +8 and the two days after
    const char* day1;
    const char* day2;
  } cases[] = {{"Asia/Shanghai", "2025-10-16", "2025-10-17", "2025-10-18"},
               {"UTC", "2025-10-15", "2025-10-16", "2025-10-17"}};
  for (const auto& c : cases) {
    ScopedZone zone(c.zone);
    // The capture covers the rebuild alone and is ended before the ASSERT, which may leave the
    // function.
    testing::internal::CaptureStdout();
    auto r = RebuildAt(NoonOf(1));
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r) << r.error().text;
    const std::string d0 = c.day0, d1 = c.day1, d2 = c.day2;
    // Noon of the second day gives a day_count of 2, and the days run from 0 to 2 inclusive:
    // tomorrow is looked at as well, though it can get no rows. EndTimestamp is the coming
    // midnight, 1760544000 + 2 * 86400 = 1760716800.
    EXPECT_EQ(out, "[INFO] Processing 3 days, from " + d0 + " to " + d2 +
                       "\n"
                       "[INFO] StartTimestamp: 1760544000, EndTimestamp: 1760716800\n"
                       "[DEBUG] Processing regDate: " +
                       d0 + ", timestamp range: 1760544000 - 1760630400\n[INFO] " + d0 +
                       ": 4 new users\n"
                       "[DEBUG] Processing regDate: " +
                       d1 + ", timestamp range: 1760630400 - 1760716800\n[INFO] " + d1 +
                       ": no new users found\n"
                       "[DEBUG] Processing regDate: " +
                       d2 + ", timestamp range: 1760716800 - 1760803200\n[INFO] " + d2 +
                       ": no new users found\n"
                       "[INFO] Cleared payment_retention_matrix\n"
                       "[INFO] GenerateLTVData finished successfully.\n")
        << c.zone;
    // First row: 2 of 4 users paid, 50.00 percent; 1000 + 500 is 15.00, and 15 / 4 = 3.75. Second
    // row: user 3 alone paid 3.00, and the sum so far gives 18 / 4 = 4.50. Active counts only
    // first-day payers, users 1 and 2, who did not return on the second day. The second pass again
    // finds two rows, so a rebuild replaces and does not append.
    EXPECT_EQ(
        Rows(Stored()),
        (std::vector<std::string>{
            R"({"register_date":")" + d0 + R"(","pay_date":")" + d0 +
                R"(","new_user_count":4,"paid_user_count":2,"active_user_count":2,"pay_rate":"50.00","amount":"15.00","ltv":"3.75","second_day_active_count":1})",
            R"({"register_date":")" + d0 + R"(","pay_date":")" + d1 +
                R"(","new_user_count":4,"paid_user_count":1,"active_user_count":0,"pay_rate":"25.00","amount":"3.00","ltv":"4.50","second_day_active_count":1})",
        }))
        << c.zone;
  }
}

TEST_F(LTVMatrix, CohortsServersAndTheDaysAroundToday) {
  ScopedZone zone("Asia/Shanghai");
  Seed({
      // 10: first created on day 0; a second role on day 2 keeps it there.
      {"rolecreate", 10, kStart + 50},
      {"rolecreate", 10, kStart + 2 * kDay + 50},
      // 11: its day-2 creation is on an excluded server: it joins day 3.
      {"rolecreate", 11, kStart + 2 * kDay + 60, 16382},
      {"rolecreate", 11, kStart + 3 * kDay + 60, 5},
      // 12: day 1 without a server id; an excluded payment, then a counted one.
      {"rolecreate", 12, kStart + kDay + 70, std::nullopt},
      {"payorder", 12, kStart + kDay + 80, 16383, 700},
      {"payorder", 12, kStart + 2 * kDay + 80, std::nullopt, 200},
      // 13: tomorrow's cohort. 14: today's.
      {"rolecreate", 13, kStart + 4 * kDay + 90},
      {"rolecreate", 14, kStart + 3 * kDay + 90},
      {"rolelogin", 14, kStart + 3 * kDay + 95},
  });
  testing::internal::CaptureStdout();
  // Now is noon of 2025-10-19, so days 0 to 3 can have rows and user 13 registers in the future.
  auto r = RebuildAt(NoonOf(3));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r) << r.error().text;
  // On day 2 there are only the second role of user 10 and a creation on an excluded server, so
  // nobody is new. User 13 is still logged as new for tomorrow although no row follows.
  EXPECT_NE(out.find("[INFO] 2025-10-18: no new users found\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[INFO] 2025-10-20: 1 new users\n"), std::string::npos) << out;

  std::map<std::pair<std::string, std::string>, LTVData> rows;
  for (const auto& row : Stored()) rows[{row.RegisterDate, row.PayDate}] = row;
  // The days and the size are checked before the lookups below, because indexing the map adds an
  // empty row for a missing key.
  std::set<std::string> reg_days;
  for (const auto& [key, row] : rows) reg_days.insert(key.first);
  EXPECT_EQ(reg_days, (std::set<std::string>{"2025-10-16", "2025-10-17", "2025-10-19"}));
  // A cohort has one row for each day from its registration to today: four for day 0, three for
  // day 1 and one for day 3.
  EXPECT_EQ(rows.size(), 4u + 3u + 1u);

  EXPECT_EQ((rows[{"2025-10-16", "2025-10-16"}].NewUserCount), 1);
  // Day 1's cohort: the excluded payment does not count, the one without a
  // server id does; nobody paid on the first day, so nobody is active.
  // Today's cohort: one row, and its next day has not begun.
  struct Case {
    const char* reg;
    const char* pay;
    const char* counts;  // new, paid, active
    const char* texts;   // pay_rate, amount, ltv
  } cases[] = {
      {"2025-10-17", "2025-10-17", "1,0,0", R"("0.00","0.00","0.00")"},
      {"2025-10-17", "2025-10-18", "1,1,0", R"("100.00","2.00","2.00")"},
      {"2025-10-17", "2025-10-19", "1,0,0", R"("0.00","0.00","2.00")"},
      {"2025-10-19", "2025-10-19", "2,0,0", R"("0.00","0.00","0.00")"},
  };
  for (const auto& c : cases) {
    // On 2025-10-18 user 12, alone in the cohort, pays 200: rate 100.00, amount 2.00, LTV 2.00. On
    // the 19th nothing is paid, yet the LTV stays at 2.00 because it is cumulative. Users 11 and
    // 14 make up today's cohort of 2.
    const auto& row = rows[{c.reg, c.pay}];
    EXPECT_EQ(std::to_string(row.NewUserCount) + "," + std::to_string(row.PaidUserCount) + "," +
                  std::to_string(row.ActiveUserCount),
              c.counts)
        << c.reg << " " << c.pay;
    EXPECT_EQ("\"" + row.PayRate + "\",\"" + row.Amount + "\",\"" + row.LTV + "\"", c.texts) << c.reg << " " << c.pay;
    // User 12 does pay on the day after registering, but a payment is not activity: only rolelogin
    // and rolecreate events are.
    EXPECT_EQ(row.SecondDayActiveCount, 0) << c.reg << " " << c.pay;
  }
}

TEST_F(LTVMatrix, BeforeTheFirstDayTheMatrixIsEmptied) {
  SeedEarlierMatrix();
  Seed(kWorkedCohort);
  testing::internal::CaptureStdout();
  // Four hours before the first midnight. The seeded cohort lies in the future and no pay day has
  // begun, so the rebuild succeeds with no rows and must still remove the earlier one.
  auto r = RebuildAt(kStart - 4 * 3600);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(Stored().empty());
}

// ------------------------------------------------ the definition's queries

// The matrix as its five per-day queries define it, each run on the test
// MongoDB after the same parse stage as the rebuild's.
class ByDefinition {
 public:
  // Keeps a reference to the client, which therefore has to outlive this object.
  ByDefinition(platform::mongo::Client& client, std::string db) : client_(client), db_(std::move(db)) {}

  // One cohort per registration day, then one row per pay day up to today, with a separate query
  // for each figure. Slow but direct, which makes it the yardstick for the rebuild.
  std::vector<LTVData> Matrix(int64_t now) {
    const auto days = ltv::LTVDaysAt(now);
    std::vector<LTVData> rows;
    // Includes tomorrow, as the rebuild does. Its pay loop starts at days.end and ends at once, so
    // it adds no row.
    for (int64_t i = 0; i <= days.day_count; ++i) {
      const int64_t d = kStart + i * kDay;
      std::vector<int64_t> cohort;
      // Takes each user's earliest creation first and tests the day afterwards. With the time
      // filter before the grouping, a user who makes a second role on day 2 would join that cohort
      // as well.
      for (
          const auto& doc :
          Run(R"({"$match":{"Parsed.EventName":"rolecreate","Parsed.ArgMap.serverid":)" + Servers() + R"(}})",
              {R"({"$sort":{"Parsed.ArgMap.userid":1,"Parsed.ArgMap.timestamp":1}})",
               R"({"$group":{"_id":"$Parsed.ArgMap.userid","userid":{"$first":"$Parsed.ArgMap.userid"},"timestamp":{"$first":"$Parsed.ArgMap.timestamp"}}})",
               R"({"$match":{"timestamp":{"$gte":)" + N(d) + R"(,"$lt":)" + N(d + kDay) + "}}}",
               R"({"$project":{"userid":1,"_id":0}})"}))
        cohort.push_back(doc.at("userid").to_number<int64_t>());
      // A day without new users has no rows; this also keeps the divisions by the cohort size
      // below away from zero.
      if (cohort.empty()) continue;
      // Belongs to the cohort and not to the pay day, so it is queried once and repeated in each
      // of the cohort's rows.
      const int64_t second = Count(Active(cohort, d + kDay), "count");
      // The users whose activity is followed over the later days: those of the cohort who paid on
      // the registration day itself.
      std::vector<int64_t> first_day_payers;
      for (const auto& doc : Run(Payments(cohort, d), {R"({"$group":{"_id":"$Parsed.ArgMap.userid"}})"}))
        first_day_payers.push_back(doc.at("_id").to_number<int64_t>());
      double cumulative = 0;
      for (int64_t p = d; p < days.end; p += kDay) {
        // Grouped by user, so the number of results is the number of distinct payers. A payment
        // without an amount still makes its user a payer, with a total of 0.
        const auto payers =
            Run(Payments(cohort, p),
                {R"({"$group":{"_id":"$Parsed.ArgMap.userid","total":{"$sum":"$Parsed.ArgMap.amount"}}})"});
        double yuan = 0;
        // Totals are in hundredths. The sums stay unrounded and are cut to two decimals only as
        // text.
        for (const auto& doc : payers) yuan += doc.at("total").to_number<double>() / 100;
        const int64_t active = first_day_payers.empty() ? 0 : Count(Active(first_day_payers, p), "active_paying_users");
        // Added up before the row is filled in, so the LTV includes the payments of its own pay
        // day.
        cumulative += yuan;
        LTVData row;
        row.RegisterDate = util::GetStrDate(static_cast<uint32_t>(d));
        row.PayDate = util::GetStrDate(static_cast<uint32_t>(p));
        row.NewUserCount = static_cast<int32_t>(cohort.size());
        row.PaidUserCount = static_cast<int32_t>(payers.size());
        row.ActiveUserCount = static_cast<int32_t>(active);
        row.PayRate = Fixed(static_cast<double>(payers.size()) / static_cast<double>(cohort.size()) * 100);
        row.Amount = Fixed(yuan);
        row.LTV = Fixed(cumulative / static_cast<double>(cohort.size()));
        row.SecondDayActiveCount = static_cast<int32_t>(second);
        rows.push_back(row);
      }
    }
    // Ordered by registration day and then by pay day. The comparison with the stored rows depends
    // on this order.
    return rows;
  }

 private:
  static std::string N(int64_t v) { return std::to_string(v); }
  static std::string Fixed(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
  }
  // $nin also matches events that have no server id, so those are counted; only the two listed ids
  // are left out.
  static std::string Servers() { return R"({"$nin":[16382,16383]})"; }
  static std::string Ids(const std::vector<int64_t>& ids) {
    boost::json::array list;
    for (auto id : ids) list.push_back(id);
    return platform::json::serialize(list);
  }
  // Half open: midnight belongs to the day it starts, and no event can fall into two days.
  static std::string Window(int64_t from) { return R"({"$gte":)" + N(from) + R"(,"$lt":)" + N(from + kDay) + "}"; }
  static std::string Payments(const std::vector<int64_t>& ids, int64_t from) {
    return R"({"$match":{"Parsed.EventName":"payorder","Parsed.ArgMap.userid":{"$in":)" + Ids(ids) +
           R"(},"Parsed.ArgMap.timestamp":)" + Window(from) + R"(,"Parsed.ArgMap.serverid":)" + Servers() + "}}";
  }
  // Creating a role counts as activity like a login, so a user is active on the day of
  // registration without logging in.
  static std::string Active(const std::vector<int64_t>& ids, int64_t from) {
    return R"({"$match":{"Parsed.EventName":{"$in":["rolelogin","rolecreate"]},"Parsed.ArgMap.userid":{"$in":)" +
           Ids(ids) + R"(},"Parsed.ArgMap.timestamp":)" + Window(from) + R"(,"Parsed.ArgMap.serverid":)" + Servers() +
           "}}";
  }

  int64_t Count(const std::string& match, const std::string& name) {
    // Grouping by user first counts users and not events. On empty input $count returns no
    // document instead of a 0, hence the check for an empty result.
    auto docs = Run(match, {R"({"$group":{"_id":"$Parsed.ArgMap.userid"}})", R"({"$count":")" + name + R"("})"});
    if (docs.empty()) return 0;
    const auto* v = docs[0].if_contains(name);
    return v && v->is_int64() ? v->get_int64() : 0;
  }

  std::vector<boost::json::object> Run(const std::string& match, const std::vector<std::string>& rest) {
    Document pipeline;
    // The parse stage must come first, because the later stages filter on the "Parsed" fields it
    // adds. The stages form a BSON array, so the keys go on from "2" without a gap.
    pipeline.Doc("0", ltv::LTVParseStage()).Doc("1", FromJson(match));
    for (size_t i = 0; i < rest.size(); ++i) pipeline.Doc(std::to_string(i + 2), FromJson(rest[i]));
    std::vector<boost::json::object> out;
    auto r = client_.Aggregate(db_, "local_logs", pipeline, kTestLimit, [&](const Document& doc) {
      out.push_back(doc.ToJson());
      return std::expected<void, std::string>{};
    });
    EXPECT_TRUE(r) << r.error().text;
    return out;
  }

  platform::mongo::Client& client_;
  std::string db_;
};

TEST_F(LTVMatrix, TheRebuildMatchesTheDefinitionsQueries) {
  ScopedZone zone("Asia/Shanghai");
  // Seven days of noise around a "now" on day 4: events before the first
  // day and in the future, excluded servers, payments without amounts or
  // with fractions, and messages that do not parse.
  std::mt19937 random(20251016);
  // "payorder" stands twice so that about half of the events are payments.
  const char* names[] = {"rolecreate", "rolelogin", "payorder", "payorder"};
  // Of seven equally likely choices four are counted servers, one is no server id and two are
  // excluded.
  const std::optional<int64_t> servers[] = {1, 2, std::nullopt, 16382, 16383, 1, 2};
  std::vector<Event> events;
  for (int n = 0; n < 90; ++n) {
    // Users are 0 to 13, which leaves 14 free for the case built by hand below. Braced
    // initializers are evaluated from left to right, so the fixed seed gives the same events on
    // each run with the same library.
    Event e{names[random() % 4], static_cast<int64_t>(random() % 14),
            kStart - kDay + static_cast<int64_t>(random() % (7 * kDay)), servers[random() % 7]};
    if (std::string(e.name) == "payorder") {
      // One payment in four has no amount, one in four has a fraction of a hundredth, and the rest
      // have whole amounts from 0 to 1999.
      switch (random() % 4) {
        case 0:
          break;
        case 1:
          e.amount = 250.5;
          break;
        default:
          e.amount = static_cast<int64_t>(random() % 2000);
      }
    }
    events.push_back(e);
  }
  // A user whose earlier creation carries no time: the database sorts it
  // first, so the user joins no cohort, its dated creation notwithstanding.
  events.push_back({"rolecreate", 14, kStart + 100});
  // Would count as second-day activity if user 14 were wrongly taken into the first cohort.
  events.push_back({"rolelogin", 14, kStart + kDay + 100});
  Seed(events);
  std::vector<Document> broken(5);
  // In turn: no JSON at all, JSON that is not an object, an event without a name, a log entry
  // without a message, and the creation of user 14 without a time.
  broken[0].Text("message", "not json");
  broken[1].Text("message", "null");
  broken[2].Text("message", R"({"ArgMap":{"userid":1,"timestamp":1760544100}})");
  broken[3].Int32("other", 1);
  broken[4].Text("message", R"({"EventName":"rolecreate","ArgMap":{"userid":14,"serverid":1}})");
  Insert(state.GameConf.GlobalDb, "local_logs", broken);

  testing::internal::CaptureStdout();
  auto r = RebuildAt(NoonOf(4));
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r) << r.error().text;
  const auto stored = Stored();
  // Queries the same events through the same client, after the rebuild has finished.
  ByDefinition definition(*state.globalClient, state.GameConf.GlobalDb);
  const auto expected = definition.Matrix(NoonOf(4));
  // Guards against a comparison of two empty lists, which would pass without testing anything.
  EXPECT_GT(expected.size(), 5u);
  EXPECT_EQ(Rows(stored), Rows(expected));
}

// ---------------------------------------------------------------- faults

TEST_F(LTVMatrix, ARebuildCutOffLeavesTheEarlierMatrix) {
  SeedEarlierMatrix();
  Seed(kWorkedCohort);
  testsupport::TcpProxy proxy(TestMongoPort());
  // Only the client under test goes through the proxy; the fixture's own reads and writes reach
  // the server directly.
  state.globalClient = initDb(TestMongoUrlVia(proxy));
  ASSERT_TRUE(state.globalClient);
  struct Case {
    // With 0 the aggregation is held, with 1 the insert that follows it, and with 2 the rename
    // that puts the new rows in place.
    int commands;  // answered before the server stops
    const char* error;
  } cases[] = {
      {0, "Aggregate new users err: "},
      {1, "Insert LTV row err: "},
      {2, "failed to clear payment_retention_matrix: "},
  };
  for (const auto& c : cases) {
    proxy.StopAfterCommands(c.commands);
    testing::internal::CaptureStdout();
    // The short limit makes the held command run out of time after 1.5 seconds instead of after
    // the default limit.
    auto r = RebuildAt(NoonOf(1), 1500ms);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(r) << c.commands;
    // rfind from position 0 tests for a prefix; what follows it is the driver's own wording.
    EXPECT_EQ(r.error().text.rfind(c.error, 0), 0u) << r.error().text;
    EXPECT_EQ(out.find("Cleared"), std::string::npos) << out;
    // Whichever step was held, readers still find the complete earlier matrix, because new rows do
    // not show before the last step.
    EXPECT_EQ(Rows(Stored()), Rows({Earlier()})) << c.commands;
    // Lets the held traffic through so that the next case starts with a server that answers.
    proxy.Resume();
  }
  // The held rename reaches the server once it answers again, as a late
  // command can: the matrix is then the whole new one, never a part.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Rows(Stored()) != Rows({Earlier()}); }))
      << "the late rename never took effect";
  const auto after = Rows(Stored());
  // Two rows are the whole matrix of the seeded cohort, and the earlier row is gone.
  EXPECT_EQ(after.size(), 2u) << testing::PrintToString(after);
  state.globalClient = nullptr;  // closes its pool while the proxy still forwards
}

TEST_F(LTVMatrix, ACallWhileARebuildRunsFailsAtOnceAndTouchesNothing) {
  SeedEarlierMatrix();
  Seed(kWorkedCohort);
  testsupport::TcpProxy proxy(TestMongoPort());
  state.globalClient = initDb(TestMongoUrlVia(proxy));
  ASSERT_TRUE(state.globalClient);
  // Holds the very first command, which keeps the rebuild running until its own limit ends it.
  proxy.StopAfterCommands(0);
  testing::internal::CaptureStdout();
  auto first = std::async(std::launch::async, [&] { return RebuildAt(NoonOf(1), 1500ms); });
  // Once the proxy holds a command, the first rebuild is known to be under way. Without this wait
  // the second call could start first and the test would depend on timing.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return proxy.Holding(); })) << "the rebuild sent nothing";
  // Shares state.ltvRebuilds with the first call; that is how it learns that a rebuild is running.
  auto second = ltv::GenerateLTVData(CurrentGlobal(), state.ltvRebuilds);
  // The first is held by the proxy until its deadline, so a second call that
  // waited for it would find it ended.
  EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "the second call waited for the running rebuild";
  // Waits for the first rebuild before the capture ends, so that its log lines do not spill into
  // the test output.
  const auto first_result = first.get();
  testing::internal::GetCapturedStdout();
  proxy.Resume();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text, "GenerateLTVData is already running");
  EXPECT_FALSE(first_result);
  EXPECT_EQ(Rows(Stored()), Rows({Earlier()}));
  // Closed before the proxy, which was created earlier in this function and goes away at its end.
  state.globalClient = nullptr;
}

TEST_F(LTVMatrix, RebuildsStartedTogetherLeaveEachRowOnce) {
  Seed(kWorkedCohort);
  testing::internal::CaptureStdout();
  // One fixed clock for the four threads, set before they start and kept until they are done.
  // RebuildAt would have each thread set and reset the clock while the others read it.
  util::clock::Fixed fixed(std::chrono::system_clock::from_time_t(NoonOf(1)));
  std::vector<std::future<platform::Result<>>> runs;
  for (int i = 0; i < 4; ++i)
    runs.push_back(
        std::async(std::launch::async, [this] { return ltv::GenerateLTVData(CurrentGlobal(), state.ltvRebuilds); }));
  int succeeded = 0;
  for (auto& run : runs) {
    auto r = run.get();
    // A run either does the whole rebuild or is refused; no other error is accepted.
    if (r)
      ++succeeded;
    else
      EXPECT_EQ(r.error().text, "GenerateLTVData is already running");
  }
  testing::internal::GetCapturedStdout();
  // Not exactly one: a run that starts after another has finished is free to rebuild again.
  EXPECT_GE(succeeded, 1);
  std::set<std::pair<std::string, std::string>> seen;
  const auto stored = Stored();
  // insert reports false for a pair already seen, so a row stored twice is named in the failure.
  for (const auto& row : stored) EXPECT_TRUE(seen.insert({row.RegisterDate, row.PayDate}).second) << Row(row);
  EXPECT_EQ(stored.size(), 2u);
}

TEST_F(LTVMatrix, WithoutAGlobalClientTheRebuildFailsAsAFailedClear) {
  state.globalClient = nullptr;
  auto r = RebuildAt(NoonOf(1));
  ASSERT_FALSE(r);
  // With no client the rebuild gives the error of the clearing step and not that of the
  // aggregation, which would otherwise be the first to fail.
  EXPECT_EQ(r.error().text.rfind("failed to clear payment_retention_matrix: ", 0), 0u) << r.error().text;
  auto read = ltv::GetLTVData(CurrentGlobal());
  ASSERT_FALSE(read);
  // The read counts the rows before it fetches them, so the count is what fails.
  EXPECT_EQ(read.error().text.rfind("GetLTVData CountDocuments err: ", 0), 0u) << read.error().text;
}

// ------------------------------------------------------------------ read

TEST_F(LTVMatrix, TheReadGivesEveryRowInStoredOrderWithTheCount) {
  std::vector<Document> docs;
  std::vector<LTVData> rows;
  // Deliberately not in date order: the read has to return rows as stored and not sort them.
  for (const char* day : {"2025-10-18", "2025-10-16", "2025-10-17"}) {
    rows.push_back({day, day, 3, 1, 1, "33.33", "1.00", "0.33", 2});
    docs.push_back(ltv::LTVRowDocument(rows.back()));
  }
  // Counts stored wider than the row's fields still read while they fit.
  docs[1] = FromJson(R"({"register_date":"2025-10-16","pay_date":"2025-10-16","new_user_count":{"$numberLong":"3"},)"
                     R"("paid_user_count":1.0,"active_user_count":1,"pay_rate":"33.33","amount":"1.00","ltv":"0.33",)"
                     R"("second_day_active_count":{"$numberLong":"2"}})");
  Insert(state.GameConf.GlobalDb, std::string(ltv::kLTVCollection), docs);
  testing::internal::CaptureStdout();
  auto page = ltv::GetLTVData(CurrentGlobal());
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(page) << page.error().text;
  // Printed without a level tag, unlike the log lines of the rebuild.
  EXPECT_EQ(out, "TotalLTVDataNum:3\n");
  EXPECT_EQ(page->total, 3);
  EXPECT_EQ(Rows(page->list), Rows(rows));
}

TEST_F(LTVMatrix, ARowThatDoesNotDecodeFailsTheRead) {
  // The registration date is a number where the row needs text. One such row makes the whole read
  // fail instead of being skipped.
  Insert(state.GameConf.GlobalDb, std::string(ltv::kLTVCollection),
         {FromJson(R"({"register_date":20251016,"pay_date":"2025-10-16"})")});
  testing::internal::CaptureStdout();
  auto page = ltv::GetLTVData(CurrentGlobal());
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().text.rfind("GetLTVData Decode err: ", 0), 0u) << page.error().text;
}

}  // namespace
}  // namespace app::admin::game::dao
