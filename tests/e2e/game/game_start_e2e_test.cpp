// The game side's start in the built server, against the test MongoDB and
// the nats-server of scripts/services (one of its own where it publishes).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "game_conf.h"
#include "harness.h"
#include "own_services.h"
#include "platform/json/json.h"
#include "platform/mongo/client.h"
#include "platform/nats/nats.h"

namespace {

using e2e::BrandelServer;
using namespace std::chrono_literals;

std::string NatsUrl() { return testsupport::ServiceEnvOr("BRANDEL_NATS_ADDR", "nats://127.0.0.1:14222"); }

constexpr const char* kSecretUrl = "mongodb://u:S3cretPw@127.0.0.1:1/?serverSelectionTimeoutMS=300";

// The lines that the game side's start prints.
constexpr std::string_view kStartLines[] = {"initDB", "GlobalDB", "createUniqueIndex", "natsService"};

class GameStart : public ::testing::Test {
 protected:
  void SetUp() override {
    global_db = "game_start_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    global_db.resize(std::min<size_t>(global_db.size(), 60));
    auto client = platform::mongo::Client::Open(testsupport::TestMongoUrl());
    ASSERT_TRUE(client && (*client)->Ping(5s)) << "the test MongoDB does not answer at " << testsupport::TestMongoUrl();
    mongo = *client;
  }
  void TearDown() override {
    platform::mongo::Document drop;
    drop.Int32("dropDatabase", 1);
    if (mongo) (void)mongo->RunCommand(global_db, drop, 5s);
  }

  boost::json::object Conf(const std::string& global_url, const std::string& nats) const {
    return {
        {"GlobalMongoDBUrl", global_url}, {"GlobalDb", global_db}, {"StaticsMongoDbUrl", testsupport::TestMongoUrl()},
        {"StaticsDb", global_db + "_st"}, {"NatsAddr", nats},      {"GsDbs", boost::json::array{}}};
  }

  std::unique_ptr<BrandelServer> Start(const boost::json::object& conf) {
    BrandelServer::Options options;
    options.files["config/game.json"] = platform::json::serialize(conf);
    auto server = std::make_unique<BrandelServer>(std::move(options));
    EXPECT_TRUE(server->Start()) << "stdout:\n" << server->Out() << "\nstderr:\n" << server->Err();
    return server;
  }

  // Waits until the server printed `text`.
  static bool Printed(BrandelServer& server, std::string_view text) {
    return testsupport::WaitUntil([&] { return server.Out().find(text) != std::string::npos; }, 10s, 20ms);
  }

  std::vector<boost::json::object> ShopItemIndexes() {
    platform::mongo::Document list;
    list.Text("listIndexes", "shopitemver");
    auto reply = mongo->RunCommand(global_db, list, 5s);
    std::vector<boost::json::object> found;
    // A collection that was never made has no indexes.
    if (!reply && reply.error().text.find("ns not found") != std::string::npos) return found;
    EXPECT_TRUE(reply) << reply.error().text;
    if (!reply) return found;
    const auto json = reply->ToJson();
    for (const auto& index : json.at("cursor").at("firstBatch").as_array())
      if (index.at("key").as_object().contains("shopitemid")) found.push_back(index.as_object());
    return found;
  }

  std::string global_db;
  std::shared_ptr<platform::mongo::Client> mongo;
};

TEST_F(GameStart, TheShopItemIndexIsMadeOnceAndRefusesDuplicates) {
  for (int start = 1; start <= 2; ++start) {
    auto server = Start(Conf(testsupport::TestMongoUrl(), NatsUrl()));
    ASSERT_TRUE(server->Running());
    for (auto line : kStartLines)
      EXPECT_EQ(server->Out().find(line), std::string::npos) << start << ": " << line << "\n" << server->Out();
    const auto indexes = ShopItemIndexes();
    ASSERT_EQ(indexes.size(), 1u) << "start " << start;
    EXPECT_EQ(indexes[0].at("name").as_string(), "shopitemid_1");
    EXPECT_TRUE(indexes[0].at("unique").as_bool());
    server->Interrupt();
  }
  platform::mongo::Document item;
  item.Int32("shopitemid", 3);
  ASSERT_TRUE(mongo->Insert(global_db, "shopitemver", {item}, 5s));
  EXPECT_FALSE(mongo->Insert(global_db, "shopitemver", {item}, 5s));
}

TEST_F(GameStart, AGlobalDatabaseThatIsDownIsReportedWithoutItsPassword) {
  auto server = Start(Conf(kSecretUrl, NatsUrl()));
  ASSERT_TRUE(server->Running());
  const std::string out = server->Out();
  const auto ping = out.find("initDB client ping err：");
  const auto named = out.find("GlobalDB " + global_db + " fail\n");
  ASSERT_NE(ping, std::string::npos) << out;
  ASSERT_NE(named, std::string::npos) << out;
  EXPECT_LT(ping, named);
  auto info = e2e::Call(server->port(), "GET", "/info");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, 200);
  server->Interrupt();
  EXPECT_EQ(server->Out().find("S3cretPw"), std::string::npos) << server->Out();
  EXPECT_EQ(server->Err().find("S3cretPw"), std::string::npos) << server->Err();
  EXPECT_TRUE(ShopItemIndexes().empty());
}

TEST_F(GameStart, BusMessagesWithoutAHandlerOrThatDoNotReadAreDropped) {
  // A bus of its own: on the shared one every server of the other test
  // processes hears these messages too, and prints them.
  testsupport::OwnNats nats;
  ASSERT_TRUE(nats.Start());
  auto server = Start(Conf(testsupport::TestMongoUrl(), nats.url()));
  ASSERT_TRUE(server->Running());
  auto bus = platform::nats::Connection::Connect(nats.url());
  ASSERT_TRUE(bus) << bus.error().text;
  // The bus delivers to the subscriptions it holds when the message comes,
  // and the server's, made as it starts, may not have reached it yet: the
  // first message is sent again until it is heard.
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] {
        EXPECT_TRUE((*bus)->Publish("0", std::string("\x08\x05\x10\x05", 4)));
        EXPECT_TRUE((*bus)->Flush());
        return server->Out().find("DisptchMsg msgId:5 not handle\n") != std::string::npos;
      },
      10s, 200ms))
      << server->Out();
  ASSERT_TRUE((*bus)->Publish("0", std::string("\x1a\x05\x61\x62", 4)));
  ASSERT_TRUE((*bus)->Flush());
  EXPECT_TRUE(Printed(*server, "\nDisptchMsg err:")) << server->Out();
  auto info = e2e::Call(server->port(), "GET", "/info");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, 200);
}

TEST_F(GameStart, WithoutABusTheServerStillStarts) {
  auto server = Start(Conf(testsupport::TestMongoUrl(), "nats://127.0.0.1:1"));
  ASSERT_TRUE(server->Running());
  EXPECT_NE(server->Out().find("natsService :"), std::string::npos) << server->Out();
  auto info = e2e::Call(server->port(), "GET", "/info");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, 200);
}

}  // namespace
