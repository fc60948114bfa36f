// The readers of the login, new-account and channel figures.
#include <ctime>
#include <string>
#include <vector>

#include "app/admin/game/dao/channel_dao.h"
#include "app/admin/game/dao/statics_dao.h"
#include "game_mongo.h"
#include "platform/json/json.h"
#include "util/date.h"

namespace app::admin::game::dao {
namespace {

using platform::mongo::Document;

class Statics : public GameMongo {
 protected:
  // The base fixture's state gets a statics client here as well, since GetLoginData and GetDnuData
  // read through CurrentStatics().
  void SetUp() override {
    GameMongo::SetUp();
    if (HasFatalFailure()) return;
    state.staticsClient = initDb(TestMongoUrl());
  }

  static Document Login(int64_t account, int64_t day, int32_t channel) {
    Document d;
    d.Int64("accountid", account).Int32("onlinetime", 5).Int64("staticstime", day).Int32("channelid", channel);
    return d;
  }
};

// Reduces the records to their account ids, in the order read, so that one comparison checks both
// the selection and the order.
std::vector<uint32_t> Accounts(const std::vector<records::LoginStatic>& records) {
  std::vector<uint32_t> ids;
  for (const auto& r : records) ids.push_back(r.AccountId);
  return ids;
}

TEST_F(Statics, LoginsOfTheDaysAndChannelAskedFor) {
  Document doubled;  // another writer stores whole doubles
  doubled.Double("accountid", 4.0).Double("staticstime", 200.0).Int64("channelid", 7);
  Document as_text;
  as_text.Text("accountid", "5").Int64("staticstime", 200).Int32("channelid", 7);
  // 1 << 33 does not fit the 32-bit AccountId. The record has to be skipped, not cut down to its
  // low 32 bits, which would read as account 0.
  Document too_large;
  too_large.Int64("accountid", 1LL << 33).Int64("staticstime", 200).Int32("channelid", 7);
  Insert(state.GameConf.StaticsDb, "statics_login",
         {Login(1, 100, 7), Login(2, 200, 8), Login(3, 300, 7), Login(6, 301, 7), doubled, as_text, too_large});

  // Both ends of the range count; a document whose numbers do not read as
  // the record's is skipped.
  EXPECT_EQ(Accounts(GetLoginData(CurrentStatics(), kAllChannels, 100, 300)), (std::vector<uint32_t>{1, 2, 3, 4}));
  // Account 2 drops out because of its channel 8. Account 4 stays although its channelid is stored
  // as a 64-bit number, so the integer width does not matter to the filter.
  EXPECT_EQ(Accounts(GetLoginData(CurrentStatics(), 7, 100, 300)), (std::vector<uint32_t>{1, 3, 4}));
  EXPECT_TRUE(GetLoginData(CurrentStatics(), -2, 0, 1000).empty())
      << "a negative channel other than -1 names no channel";
}

TEST_F(Statics, NewAccountsByTheirDay) {
  Document dnu;
  // The createtime 86500 lies past the range end of 86400 used below, so the record is found only
  // if the range applies to date.
  dnu.Int64("date", 86400)
      .Int32("accountid", 9)
      .Int32("channelid", 3)
      .Int64("createtime", 86500)
      .Text("ip", "10.0.0.1")
      .Text("userid", "u9");
  Insert(state.GameConf.StaticsDb, "statics_dnu", {dnu});
  const auto read = GetDnuData(CurrentStatics(), 3, 86400, 86400);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].AccountId, 9u);
  EXPECT_EQ(read[0].CreateTime, 86500u);
  EXPECT_EQ(read[0].UserId, "u9");
  // The range 0 to 100000 covers the record's day, which leaves channel 4 as the sole reason for
  // the empty result.
  EXPECT_TRUE(GetDnuData(CurrentStatics(), 4, 0, 100000).empty());
}

TEST_F(Statics, AFailedFindIsLoggedAndReadsAsNothing) {
  // These readers return plain lists without an error, so a caller cannot tell a missing client
  // from a range without records.
  state.staticsClient = nullptr;
  EXPECT_TRUE(GetLoginData(CurrentStatics(), kAllChannels, 0, 100).empty());
  EXPECT_TRUE(GetDnuData(CurrentStatics(), kAllChannels, 0, 100).empty());
  state.globalClient = nullptr;
  EXPECT_TRUE(channelDao(CurrentGlobal()).ListChannel().empty());
}

// A server that stops answering after the first batch of a login read: the
// read ends at its own limit with the records of that batch, and that is no
// failure (nothing is logged).
TEST_F(Statics, AReadCutShortKeepsWhatItRead) {
  std::vector<Document> logins;
  // The read must need more than one batch for the cut to fall inside it; MongoDB's first batch
  // holds 101 documents by default.
  for (int64_t account = 1; account <= 300; ++account) logins.push_back(Login(account, 100, 7));
  Insert(state.GameConf.StaticsDb, "statics_login", logins);
  testsupport::TcpProxy proxy(TestMongoPort());
  state.staticsClient = initDb(TestMongoUrlVia(proxy));
  ASSERT_TRUE(state.staticsClient);
  // This full read shows that all 300 records can be reached through the proxy, so a shorter
  // result later comes from the stop alone.
  ASSERT_EQ(GetLoginData(CurrentStatics(), kAllChannels, 100, 100).size(), 300u)
      << "read whole while the server answers";

  proxy.StopAfterCommands(1);  // the find; the next batch is never answered
  ::testing::internal::CaptureStdout();
  const auto read = GetLoginData(CurrentStatics(), kAllChannels, 100, 100);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_GT(read.size(), 0u) << "the first batch is kept";
  EXPECT_LT(read.size(), 300u) << "the read was cut short";
  EXPECT_EQ(printed.find("GetLoginData err:"), std::string::npos) << printed;
  // The proxy is local to this test and is destroyed before the fixture's state, so forwarding is
  // resumed and the client released while the proxy still exists.
  proxy.Resume();
  state.staticsClient = nullptr;
}

TEST_F(Statics, ChannelsInStoredOrder) {
  Document a, b, broken;
  a.Int32("channelid", 7).Text("name", "seven").Int64("updatetime", 10).Text("strupdatetime", "x");
  b.Int32("channelid", 3).Text("name", "three");
  broken.Text("channelid", "nine");
  // The unreadable document sits between the two good ones to show that reading goes on after it.
  // Channel 7 stays ahead of 3, so the result is not sorted by id.
  Insert(state.GameConf.GlobalDb, "channel", {a, broken, b});
  const auto channels = channelDao(CurrentGlobal()).ListChannel();
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0].ChannelId, 7u);
  EXPECT_EQ(channels[0].Name, "seven");
  EXPECT_EQ(channels[1].ChannelId, 3u);
  // The remark was never stored, yet it is written out as an empty string instead of being left
  // out.
  EXPECT_EQ(platform::json::serialize(platform::record::to_json(channels[0])),
            R"({"channelId":7,"name":"seven","remark":"","updateTime":10,"strUpdateTime":"x"})");
}

TEST(StaticsDays, GetDateStringIsTheLocalDayInEightDigits) {
  const uint32_t t = 1736035200;  // 2025-01-05 00:00 UTC
  // West of UTC this instant still falls on 4 January, so the expected day is taken from
  // GetStrDate and stripped of its dashes, as in 2025-01-05 to 20250105, instead of being a
  // constant.
  std::string dashed = util::GetStrDate(t);
  std::erase(dashed, '-');
  EXPECT_EQ(GetDateString(t), dashed);
  EXPECT_EQ(GetDateString(t).size(), 8u);
}

}  // namespace
}  // namespace app::admin::game::dao
