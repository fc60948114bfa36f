// The LTV matrix read (GET /game-server/getLTVData) against the test
// MongoDB, reached through a proxy that can stop answering.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "console.h"
#include "game_conf.h"
#include "platform/json/json.h"
#include "platform/mongo/client.h"
#include "tcp_proxy.h"

namespace {

using platform::mongo::Document;
using namespace std::chrono_literals;

const std::string kLtvDb = "ltv_e2e_" + std::to_string(getpid());

std::string LtvGameJson(const std::string& global_url) {
  return e2e::GameConf(global_url, kLtvDb, testsupport::TestMongoUrl(), kLtvDb + "_st");
}

Document Row(const char* reg, const char* pay, int32_t paid, const char* rate) {
  Document d;
  d.Text("register_date", reg)
      .Text("pay_date", pay)
      .Int32("new_user_count", 4)
      .Int32("paid_user_count", paid)
      .Int64("active_user_count", 1)
      .Text("pay_rate", rate)
      .Text("amount", "3.00")
      .Text("ltv", "4.50")
      .Int64("second_day_active_count", 1);
  return d;
}

class LTVRead : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto client = platform::mongo::Client::Open(testsupport::TestMongoUrl());
    ASSERT_TRUE(client && (*client)->Ping(5s)) << "the test MongoDB does not answer at " << testsupport::TestMongoUrl();
    mongo = *client;
    proxy = new testsupport::TcpProxy(testsupport::TestMongoPort());
    console = new e2e::Console("mysql", {},
                               {{"config/game.json", LtvGameJson(testsupport::TestMongoUrlAt(proxy->address()))}});
    ASSERT_TRUE(console->ok());
  }
  static void TearDownTestSuite() {
    proxy->Resume();
    delete console;
    console = nullptr;
    delete proxy;
    proxy = nullptr;
    Document drop;
    drop.Int32("dropDatabase", 1);
    if (mongo) (void)mongo->RunCommand(kLtvDb, drop, 5s);
  }

  static boost::json::value Read() { return console->Call("GET", "/api/v1/game-server/getLTVData"); }

  static inline e2e::Console* console = nullptr;
  static inline testsupport::TcpProxy* proxy = nullptr;
  static inline std::shared_ptr<platform::mongo::Client> mongo;
};

TEST_F(LTVRead, AnEmptyMatrixIsANullList) {
  auto a = Read();
  ASSERT_EQ(a.at("code"), 200) << a;
  EXPECT_EQ(a.at("msg"), "查询成功");
  EXPECT_EQ(platform::json::serialize(a.at("data")), R"({"list":null,"total":0})");
}

TEST_F(LTVRead, RowsComeInStoredOrder) {
  ASSERT_TRUE(mongo->Insert(kLtvDb, "payment_retention_matrix",
                            {Row("2025-10-17", "2025-10-17", 1, "25.00"), Row("2025-10-16", "2025-10-17", 2, "50.00")},
                            5s));
  auto a = Read();
  ASSERT_EQ(a.at("code"), 200) << a;
  EXPECT_EQ(
      platform::json::serialize(a.at("data")),
      R"({"list":[)"
      R"({"register_date":"2025-10-17","pay_date":"2025-10-17","new_user_count":4,"paid_user_count":1,"active_user_count":1,"pay_rate":"25.00","amount":"3.00","ltv":"4.50","second_day_active_count":1},)"
      R"({"register_date":"2025-10-16","pay_date":"2025-10-17","new_user_count":4,"paid_user_count":2,"active_user_count":1,"pay_rate":"50.00","amount":"3.00","ltv":"4.50","second_day_active_count":1}],)"
      R"("total":2})");
}

TEST_F(LTVRead, AServerThatStopsAnsweringIsAFailedRead) {
  proxy->Stop();
  auto a = Read();
  proxy->Resume();
  EXPECT_EQ(a.at("code"), 500) << a;
  EXPECT_EQ(a.at("msg"), "获取 LTV 数据失败");
}

TEST_F(LTVRead, TheRouteNeedsAToken) {
  EXPECT_EQ(console->CallAs("", "GET", "/api/v1/game-server/getLTVData").at("code"), 401);
}

}  // namespace
