#include <cstdlib>

#include "app/admin/game/areas/account_service.h"
#include "app/admin/game/dao/global_account_dao.h"
#include "game_mongo.h"

namespace app::admin::game::dao {
namespace {

using platform::mongo::Document;

constexpr const char* kDown = "mongodb://127.0.0.1:1/?serverSelectionTimeoutMS=200";

class Accounts : public GameMongo {
 protected:
  void SetUp() override {
    GameMongo::SetUp();
    if (HasFatalFailure()) return;
    Document global;
    global.Text("userid", "42").Int64("accountid", 4200).Text("nick", "neo").Int32("serverid", 7);
    Document orphan;
    orphan.Text("userid", "43").Int64("accountid", 4300).Int32("serverid", 8);
    Insert(state.GameConf.GlobalDb, "account", {global, orphan});
    Document account;
    // The test server keeps whole doubles and small int64 as int32: the
    // reader takes every width.
    account.Text("userid", "42")
        .Int64("accountid", 4200)
        .Text("nick", "neo")
        .Double("level", 30.0)
        .Text("headimg", "h.png")
        .Int64("missionid", 11)
        .Int32("logintime", 0)
        .Text("strlogintime", "stale");
    Insert("s2_" + prefix, "account", {account});
  }

  // Server 7 listed three times: its MongoDB down, then up with the
  // database that holds the account, then up again under another name.
  void ListServerSeven(const std::vector<std::pair<std::string, std::string>>& entries) {
    for (const auto& [url, db] : entries) state.GameConf.GsDbs.push_back({7, url, db, ""});
  }
  // The look-up over this test's state as it stands.
  areas::AccountService AccountLookUp() const {
    return areas::AccountService(GlobalOf(state), state.GameConf.GsDbs, state.serverClient);
  }
};

TEST_F(Accounts, TheGlobalAccountNamesTheServer) {
  auto global = globalAccountDao::GetAccount(CurrentGlobal(), "42");
  ASSERT_TRUE(global);
  EXPECT_EQ(global->AccountId, 4200);
  EXPECT_EQ(global->Serverid, 7u);
  EXPECT_FALSE(globalAccountDao::GetAccount(CurrentGlobal(), "4"));
}

TEST_F(Accounts, TheLastEntryThatOpenedKeepsTheIdWithItsOwnDatabase) {
  ListServerSeven({{TestMongoUrl(), "s1_" + prefix}, {kDown, "down"}, {TestMongoUrl(), "s2_" + prefix}});
  ::testing::internal::CaptureStdout();
  InitDBClient(state);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("initDB client ping err："), std::string::npos) << printed;
  ASSERT_EQ(state.serverClient.count(7), 1u);
  EXPECT_EQ(state.serverClient[7].DBName, "s2_" + prefix);

  auto account = AccountLookUp().GetAccount("42");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->AccountId, 4200);
  EXPECT_EQ(account->Level, 30u);
  EXPECT_EQ(account->MissionId, 11u);
  EXPECT_EQ(account->HeadImg, "h.png");
}

TEST_F(Accounts, AServerWhoseEntryOpenedLastElsewhereDoesNotPairNames) {
  // The first entry names the database holding the account, but the client
  // kept for the id is the later one's, whose database has none.
  ListServerSeven({{TestMongoUrl(), "s2_" + prefix}, {TestMongoUrl(), "s1_" + prefix}});
  InitDBClient(state);
  EXPECT_FALSE(AccountLookUp().GetAccount("42"));
}

TEST_F(Accounts, EveryMissIsNoAccount) {
  ListServerSeven({{TestMongoUrl(), "s2_" + prefix}});
  InitDBClient(state);
  EXPECT_FALSE(AccountLookUp().GetAccount("43")) << "no settings entry for server 8";
  EXPECT_FALSE(AccountLookUp().GetAccount("nobody"));
  state.serverClient.clear();
  EXPECT_FALSE(AccountLookUp().GetAccount("42")) << "no client for server 7";
  state.globalClient = nullptr;
  EXPECT_FALSE(AccountLookUp().GetAccount("42")) << "no global client";
}

TEST_F(Accounts, StartingTwiceLeavesOneUniqueIndexAndPrintsNothing) {
  InitDBClient(state);
  ::testing::internal::CaptureStdout();
  InitDBClient(state);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  Document list;
  list.Text("listIndexes", "shopitemver");
  auto reply = state.globalClient->RunCommand(state.GameConf.GlobalDb, list, kTestLimit);
  ASSERT_TRUE(reply) << reply.error().text;
  int on_shop_item = 0;
  const auto indexes = reply->ToJson();
  for (const auto& index : indexes.at("cursor").at("firstBatch").as_array())
    if (index.at("key").as_object().contains("shopitemid")) {
      ++on_shop_item;
      EXPECT_TRUE(index.at("unique").as_bool());
    }
  EXPECT_EQ(on_shop_item, 1);
  Document item;
  item.Int32("shopitemid", 1);
  ASSERT_TRUE(state.globalClient->Insert(state.GameConf.GlobalDb, "shopitemver", {item}, kTestLimit));
  EXPECT_FALSE(state.globalClient->Insert(state.GameConf.GlobalDb, "shopitemver", {item}, kTestLimit));
}

TEST_F(Accounts, AGlobalDatabaseThatIsDownIsNamedAndGetsNoIndex) {
  state.GameConf.GlobalMongoDBUrl = "mongodb://u:S3cretPw@127.0.0.1:1/?serverSelectionTimeoutMS=300";
  ::testing::internal::CaptureStdout();
  InitDBClient(state);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(state.globalClient);
  EXPECT_NE(printed.find("initDB client ping err："), std::string::npos) << printed;
  EXPECT_NE(printed.find("GlobalDB " + state.GameConf.GlobalDb + " fail\n"), std::string::npos) << printed;
  EXPECT_LT(printed.find("initDB client ping err："), printed.find("GlobalDB "));
  EXPECT_EQ(printed.find("S3cretPw"), std::string::npos) << printed;
}

TEST(StrLoginTime, IsUtcPlusEightWhateverTheProcessZone) {
  for (const char* zone : {"UTC", "America/New_York", "Asia/Tokyo"}) {
    setenv("TZ", zone, 1);
    tzset();
    EXPECT_EQ(areas::StrLoginTime(0), "1970-01-01 08:00:00") << zone;
    EXPECT_EQ(areas::StrLoginTime(1714521600), "2024-05-01 08:00:00") << zone;
    EXPECT_EQ(areas::StrLoginTime(4294967295u), "2106-02-07 14:28:15") << zone;
  }
}

}  // namespace
}  // namespace app::admin::game::dao
