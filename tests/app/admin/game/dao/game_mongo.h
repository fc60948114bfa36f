// The test MongoDB of scripts/services for the game data tests: a database
// of the test's own as GlobalDb, dropped afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/state/state.h"
#include "game_conf.h"
#include "tcp_proxy.h"

namespace app::admin::game::dao {

using testsupport::TestMongoPort;
using testsupport::TestMongoUrl;

// The test MongoDB reached through `proxy` (which can stop forwarding).
inline std::string TestMongoUrlVia(const testsupport::TcpProxy& proxy) {
  return testsupport::TestMongoUrlAt(proxy.address());
}

inline constexpr std::chrono::seconds kTestLimit{5};

class GameMongo : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 20) + "_" +
             std::to_string(getpid());
    state.GameConf.GlobalMongoDBUrl = TestMongoUrl();
    state.GameConf.GlobalDb = "g_" + prefix;
    state.GameConf.StaticsMongoDbUrl = TestMongoUrl();
    state.GameConf.StaticsDb = "st_" + prefix;
    state.globalClient = initDb(TestMongoUrl());
    ASSERT_TRUE(state.globalClient) << "the test MongoDB does not answer at " << TestMongoUrl();
  }
  void TearDown() override {
    for (const auto& db : dbs()) Drop(db);
  }

  std::vector<std::string> dbs() const {
    return {state.GameConf.GlobalDb, state.GameConf.StaticsDb, "s1_" + prefix, "s2_" + prefix};
  }

  void Drop(const std::string& db) {
    auto client = platform::mongo::Client::Open(TestMongoUrl());
    platform::mongo::Document drop;
    drop.Int32("dropDatabase", 1);
    if (client) (void)(*client)->RunCommand(db, drop, kTestLimit);
  }

  void Insert(const std::string& db, const std::string& collection, std::vector<platform::mongo::Document> docs) {
    auto client = platform::mongo::Client::Open(TestMongoUrl());
    ASSERT_TRUE(client);
    auto r = (*client)->Insert(db, collection, docs, kTestLimit);
    ASSERT_TRUE(r) << r.error().text;
  }

  // The test's game state's databases, as the data functions are handed them.
  GameDb CurrentGlobal() const { return GlobalOf(state); }
  GameDb CurrentStatics() const { return StaticsOf(state); }

  std::string prefix;
  // The game state of this test alone.
  State state;
};

}  // namespace app::admin::game::dao
