// The readers of the action, loss and online figures and the day keys they
// count by.
#include <limits>

#include "app/admin/game/dao/action_dao.h"
#include "app/admin/game/dao/loss_dao.h"
#include "app/admin/game/dao/online_dao.h"
#include "app/admin/game/dao/statics_dao.h"
#include "game_mongo.h"
#include "platform/json/json.h"
#include "util/date.h"

namespace app::admin::game::dao {
namespace {

using platform::mongo::Document;

// Needs a date that parses, since the result is used without a check. The seconds are narrowed to
// uint32_t, the type of the day keys.
uint32_t Midnight(std::string_view day) { return static_cast<uint32_t>(util::GetDateFromStr(day)->unix_seconds()); }

// Adds the second client that the statics readers go through; the base fixture opens only the
// global one.
class FigureReads : public GameMongo {
 protected:
  void SetUp() override {
    GameMongo::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so the failure has to be
    // looked for here before going on.
    if (HasFatalFailure()) return;
    state.staticsClient = initDb(TestMongoUrl());
  }

  static Document Event(int32_t action, std::string_view account, int32_t channel, int64_t at) {
    Document d;
    d.Int32("actionid", action).Text("accountid", account).Int32("channelid", channel).Int64("updatetime", at);
    return d;
  }
};

TEST_F(FigureReads, ActionEventsByLocalDayAndChannelInTimeOrder) {
  const uint32_t d1 = Midnight("2025-01-05"), d2 = Midnight("2025-01-06");
  Document numeric_account;  // the account id is stored as text: a number does not read
  numeric_account.Int32("actionid", 103).Int32("accountid", 9).Int32("channelid", 7).Int64("updatetime", d1 + 5);
  // "b" is stored before the earlier "a", so the expected order can only come from sorting by
  // time. The last second of the second day (d2 + 86399) is inside the range and the next second
  // is outside; action 104 is there to be filtered out.
  Insert(
      state.GameConf.StaticsDb, "statics_action",
      {Event(103, "b", 7, d1 + 30), Event(103, "a", 7, d1 + 10), Event(103, "c", 9, d1 + 20),
       Event(103, "d", 7, d2 + 86399), Event(104, "x", 7, d1 + 1), Event(103, "late", 7, d2 + 86400), numeric_account});

  auto grouped = GetActionData(CurrentStatics(), kAllChannels, 103, d1, d2 + 86399);
  ASSERT_EQ(grouped.size(), 2u);
  // Reads `grouped` by reference, so it also serves the second result below. Indexing adds missing
  // days and channels to the map, which is why the sizes are checked before it is called.
  auto accounts = [&](uint32_t day, uint32_t channel) {
    std::vector<std::string> ids;
    for (const auto& e : grouped[day][channel]) ids.push_back(e.AccountId);
    return ids;
  };
  EXPECT_EQ(accounts(d1, 7), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(accounts(d1, 9), (std::vector<std::string>{"c"}));
  EXPECT_EQ(accounts(d2, 7), (std::vector<std::string>{"d"}));

  // With one channel asked for, the second day has no event left and gets no key at all, rather
  // than an empty entry.
  grouped = GetActionData(CurrentStatics(), 9, 103, d1, d2 + 86399);
  ASSERT_EQ(grouped.size(), 1u);
  EXPECT_EQ(grouped[d1].size(), 1u);
  EXPECT_EQ(accounts(d1, 9), (std::vector<std::string>{"c"}));
}

TEST_F(FigureReads, DailyActionsByAscendingDay) {
  const uint32_t d1 = Midnight("2025-01-05"), d2 = Midnight("2025-01-06");
  // The update time is one second past the day key, so a reader that mixed up the two fields would
  // show.
  auto record = [](int64_t account, int64_t day, std::string_view params) {
    Document action;
    action.Int32("id", 304).Text("params", params).Int64("updatetime", day + 1);
    Document list;
    // A BSON array is a document whose keys are the positions "0", "1" and so on.
    list.Doc("0", action);
    Document d;
    d.Int64("accountid", account).Int64("staticstime", day).Array("actions", list);
    return d;
  };
  Document broken;  // an action whose id is no number: the whole record is skipped
  Document bad_action;
  bad_action.Text("id", "x");
  Document bad_list;
  bad_list.Doc("0", bad_action);
  broken.Int64("accountid", 8).Int64("staticstime", d1).Array("actions", bad_list);
  // The later day is inserted first to prove the sorting. Both bounds are day keys here and the
  // upper one is included, so d2 is read and d2 + 86400 is not.
  Insert(state.GameConf.StaticsDb, "daily_action",
         {record(2, d2, "b"), record(1, d1, "a"), broken, record(3, d2 + 86400, "c")});

  const auto records = GetUserActionStatics(CurrentStatics(), d1, d2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].AccountId, 1u);
  EXPECT_EQ(records[0].StaticsTime, d1);
  ASSERT_EQ(records[0].Actions.size(), 1u);
  EXPECT_EQ(records[0].Actions[0].Id, 304u);
  EXPECT_EQ(records[0].Actions[0].Params, "a");
  EXPECT_EQ(records[0].Actions[0].UpdateTime, d1 + 1);
  EXPECT_EQ(records[1].AccountId, 2u);
}

TEST_F(FigureReads, LossRecordsByDayAndAccountTheLastReadWins) {
  const uint32_t d1 = Midnight("2025-03-01");
  auto level = [](int64_t day, int64_t account, int32_t value) {
    Document d;
    d.Int64("date", day).Int64("accountid", account).Int32("level", value);
    return d;
  };
  // Account 1 has two records on the same day, level 3 and then level 2; the later one replaces
  // the earlier.
  Insert(state.GameConf.StaticsDb, "loss_level",
         {level(d1, 1, 3), level(d1, 1, 2), level(d1, 2, 7), level(d1 + 86400, 1, 9)});
  auto loss = GetLossLevel(CurrentStatics(), d1, d1);
  ASSERT_EQ(loss.size(), 1u);
  EXPECT_EQ(loss[d1][1].Level, 2u);
  EXPECT_EQ(loss[d1][2].Level, 7u);
  // Moving the upper bound to the next midnight takes in that day's record, so there are two day
  // keys.
  EXPECT_EQ(GetLossLevel(CurrentStatics(), d1, d1 + 86400).size(), 2u);
}

TEST_F(FigureReads, OnlineCountsOfTheDayServerAndMinutes) {
  // The minute doubles as the count, so a count read back tells which record it came from.
  auto online = [](std::string_view date, int32_t server, int32_t minute) {
    Document channel;
    channel.Int32("channelid", 1).Int32("count", minute);
    Document data;
    data.Doc("0", channel);
    Document d;
    d.Text("date", date).Int32("serverid", server).Int32("minute", minute).Array("data", data);
    return d;
  };
  // Stored out of minute order. Minute 600 falls outside the range asked for and the last record
  // has another date.
  Insert(state.GameConf.StaticsDb, "statics_online",
         {online("20250105", 1, 482), online("20250105", 2, 480), online("20250105", 1, 481),
          online("20250105", 1, 600), online("20250106", 1, 481)});
  auto minutes = [](const std::vector<records::OnlineCount>& counts) {
    std::vector<uint32_t> out;
    for (const auto& c : counts) out.push_back(c.Minute);
    return out;
  };
  // Both minute bounds are included, and the records of the two servers are merged in order of
  // minute.
  EXPECT_EQ(minutes(GetOnlineData(CurrentStatics(), "20250105", kAllServers, 480, 482)),
            (std::vector<uint32_t>{480, 481, 482}));
  const auto one = GetOnlineData(CurrentStatics(), "20250105", 1, 480, 482);
  EXPECT_EQ(minutes(one), (std::vector<uint32_t>{481, 482}));
  // The first record for server 1 is minute 481, although 482 was stored before it.
  ASSERT_EQ(one[0].Data.size(), 1u);
  EXPECT_EQ(one[0].Data[0].Count, 481u);
}

TEST_F(FigureReads, ServersInStoredOrderUnderTheirFieldNames) {
  Document a, b, broken;
  a.Int32("serverid", 2).Text("servername", "two").Int64("onlinenum", 5);
  broken.Text("serverid", "x");
  b.Int32("serverid", 1).Text("servername", "one").Text("strstatus", "open");
  // The record whose server id is text stands between two good ones: it is left out and the one
  // after it is still read.
  Insert(state.GameConf.GlobalDb, "serverInfo", {a, broken, b});
  auto servers = serverDao(CurrentGlobal()).LoadServer();
  ASSERT_TRUE(servers) << servers.error().text;
  ASSERT_EQ(servers->size(), 2u);
  // Fields absent from a record come out as 0 or empty text. The keys are compared letter for
  // letter, mixed capitals included.
  EXPECT_EQ(platform::json::serialize(platform::record::to_json(*servers)),
            R"([{"ServerId":2,"ServerName":"two","Registnum":0,"Limitnum":0,"OnlineNum":5,"StrStatus":""},)"
            R"({"ServerId":1,"ServerName":"one","Registnum":0,"Limitnum":0,"OnlineNum":0,"StrStatus":"open"}])");
}

TEST_F(FigureReads, AFailedReadGivesNothing) {
  // A null client makes each read fail without a server having to go away. The wide ranges below
  // make sure that an empty result does not come from the bounds.
  state.staticsClient = nullptr;
  state.globalClient = nullptr;
  EXPECT_TRUE(GetActionData(CurrentStatics(), kAllChannels, 103, 0, 4000000000u).empty());
  EXPECT_TRUE(GetUserActionStatics(CurrentStatics(), 0, 4000000000u).empty());
  EXPECT_TRUE(GetLossLevel(CurrentStatics(), 0, 4000000000u).empty());
  EXPECT_TRUE(GetLossMission(CurrentStatics(), 0, 4000000000u).empty());
  EXPECT_TRUE(GetOnlineData(CurrentStatics(), "20250105", kAllServers, 0, 1439).empty());
  // The figure readers above report a failure only as an empty result; this one returns an error
  // that the caller can tell from an empty list.
  auto servers = serverDao(CurrentGlobal()).LoadServer();
  ASSERT_FALSE(servers);
  EXPECT_EQ(servers.error().text, "no data");
}

TEST(FigureDays, DaysOfARange) {
  const uint32_t d1 = Midnight("2025-01-30"), d3 = Midnight("2025-02-01");
  // The range ends at the end of its last day and crosses a month: 30 January, 31 January and 1
  // February give three keys.
  const uint32_t end = static_cast<uint32_t>(util::GetDateEnd(platform::record::Time::from_unix(d3)).unix_seconds());
  EXPECT_EQ(DaysOf(d1, end), (std::vector<uint32_t>{d1, Midnight("2025-01-31"), d3}));
  EXPECT_EQ(DaysOf(d1, d1), (std::vector<uint32_t>{d1}));
  // A range whose end lies before its start has no days.
  EXPECT_TRUE(DaysOf(d3, d1).empty());
  // The last day of the 32-bit range ends the loop instead of wrapping.
  const uint32_t last = GetDateStart(std::numeric_limits<uint32_t>::max());
  // One more day added to `last` would pass 4294967295 and come back as a small number still below
  // the end, so the loop would not finish.
  EXPECT_EQ(DaysOf(last, std::numeric_limits<uint32_t>::max()), (std::vector<uint32_t>{last}));
  // The last second of a day maps to that day's midnight, and midnight maps to itself.
  EXPECT_EQ(GetDateStart(d1 + 86399), d1);
  EXPECT_EQ(GetDateStart(d1), d1);
}

TEST(FigureColumns, GetColNameIsTheIdWithItsParameter) {
  // Without a parameter there is no trailing comma, and a comma inside the parameter is kept as it
  // is: 304 with "a,b" becomes "304,a,b".
  const std::pair<records::Action, const char*> cases[] = {
      {{.Id = 7}, "7"},
      {{.Id = 7, .Params = "lv10"}, "7,lv10"},
      {{.Id = 304, .Params = "a,b"}, "304,a,b"},
  };
  for (const auto& [action, column] : cases) EXPECT_EQ(records::GetColName(action), column) << column;
}

}  // namespace
}  // namespace app::admin::game::dao
