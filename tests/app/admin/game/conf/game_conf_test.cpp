#include "app/admin/game/conf/game_conf.h"

#include <gtest/gtest.h>

using app::admin::game::conf::GameConfig;
using app::admin::game::conf::ParseConf;

namespace {
constexpr const char* kFile =
    R"({"GlobalMongoDBUrl":"mongodb://u:p@h/","GlobalDb":"g","StaticsMongoDbUrl":"s://","StaticsDb":"st",
    "EtcdServerAddr":["e1"],"NatsAddr":"nats://n","GsDbs":[{"ServerId":7,"MongoDBUrl":"m","DBName":"d","LogDb":"l"}],
    "CdkServerId":"c"})";
}

TEST(GameConf, LowerCaseKeysReadLikeFieldNames) {
  std::string lower = kFile;  // every value of the file is lower case already
  for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  GameConfig a, b;
  ASSERT_TRUE(ParseConf(kFile, a));
  ASSERT_TRUE(ParseConf(lower, b));
  for (const GameConfig* c : {&a, &b}) {
    EXPECT_EQ(c->GlobalMongoDBUrl, "mongodb://u:p@h/");
    EXPECT_EQ(c->GlobalDb, "g");
    EXPECT_EQ(c->StaticsDb, "st");
    EXPECT_EQ(c->NatsAddr, "nats://n");
    EXPECT_EQ(c->CdkServerId, "c");
    ASSERT_EQ(c->EtcdServerAddr.size(), 1u);
    ASSERT_EQ(c->GsDbs.size(), 1u);
    EXPECT_EQ(c->GsDbs[0].ServerId, 7u);
    EXPECT_EQ(c->GsDbs[0].DBName, "d");
    EXPECT_EQ(c->GsDbs[0].LogDb, "l");
  }
}

TEST(GameConf, ExtraKeysAreIgnoredAndDuplicatesKeptInOrder) {
  GameConfig c;
  ASSERT_TRUE(ParseConf(R"({"Extra":1,"GsDbs":[{"ServerId":1,"DBName":"a"},{"ServerId":1,"DBName":"b"}]})", c));
  ASSERT_EQ(c.GsDbs.size(), 2u);
  EXPECT_EQ(c.GsDbs[0].DBName, "a");
  EXPECT_EQ(c.GsDbs[1].DBName, "b");
}

TEST(GameConf, WrongTypeFailsThatKeyOnly) {
  struct Case {
    const char* text;
    bool servers_read;
  } cases[] = {
      {R"({"GlobalDb":5,"StaticsDb":"st","GsDbs":[{"ServerId":1}]})", true},
      {R"({"StaticsDb":"st","GsDbs":[{"ServerId":4294967296}]})", false},  // outside uint32
      {R"({"StaticsDb":"st","GsDbs":[{"ServerId":-1}]})", false},
  };
  for (const auto& k : cases) {
    GameConfig c;
    auto r = ParseConf(k.text, c);
    EXPECT_FALSE(r) << k.text;
    EXPECT_EQ(c.StaticsDb, "st") << k.text;
    EXPECT_EQ(c.GlobalDb, "") << k.text;
    EXPECT_EQ(c.GsDbs.size(), k.servers_read ? 1u : 0u) << k.text;
  }
}

TEST(GameConf, EmptyOrInvalidContentsLeaveEverythingEmpty) {
  for (const char* text : {"", "not json", "[1,2]"}) {
    GameConfig c;
    EXPECT_FALSE(ParseConf(text, c)) << text;
    EXPECT_TRUE(c.GsDbs.empty());
    EXPECT_EQ(c.GlobalDb, "");
  }
}
