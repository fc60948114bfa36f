#include "platform/mongo/bson.h"

#include <gtest/gtest.h>

#include "platform/mongo/client.h"

namespace platform::mongo {
namespace {

TEST(Bson, KeepsTheWidthOfEveryNumber) {
  Document d;
  d.Int32("a", 1).Int64("b", 1).Double("c", 1.5).Text("d", "x").Bool("e", true).Null("f");
  EXPECT_EQ(d.CanonicalJson(),
            R"({ "a" : { "$numberInt" : "1" }, "b" : { "$numberLong" : "1" }, "c" : { "$numberDouble" : "1.5" }, )"
            R"("d" : "x", "e" : true, "f" : null })");
}

TEST(Bson, RegexCarriesItsOptions) {
  Document d;
  d.Regex("message", "\"roleid\":12", "i");
  EXPECT_EQ(d.CanonicalJson(),
            R"({ "message" : { "$regularExpression" : { "pattern" : "\"roleid\":12", "options" : "i" } } })");
}

TEST(Bson, ReadsEveryNumberWidthAsJsonNumbers) {
  Document inner;
  inner.Int32("n", 7);
  Document items;
  items.Int64("0", 5000000000).Double("1", 2.0);
  Document d;
  d.Int32("i", -3).Int64("l", 9007199254740993).Double("f", 2.5).Text("t", "héllo").Doc("o", inner).Array("a", items);
  const auto json = d.ToJson();
  EXPECT_EQ(json.at("i").as_int64(), -3);
  EXPECT_EQ(json.at("l").as_int64(), 9007199254740993);
  EXPECT_EQ(json.at("f").as_double(), 2.5);
  EXPECT_EQ(json.at("t").as_string(), "héllo");
  EXPECT_EQ(json.at("o").at("n").as_int64(), 7);
  ASSERT_EQ(json.at("a").as_array().size(), 2u);
  EXPECT_EQ(json.at("a").as_array()[0].as_int64(), 5000000000);
  EXPECT_EQ(json.at("a").as_array()[1].as_double(), 2.0);
}

TEST(Bson, CopiesAndMovesOwnTheirDocument) {
  Document a;
  a.Int32("x", 1);
  Document b = a;
  b.Int32("y", 2);
  Document c = std::move(b);
  EXPECT_EQ(a.CanonicalJson(), R"({ "x" : { "$numberInt" : "1" } })");
  EXPECT_EQ(c.CanonicalJson(), R"({ "x" : { "$numberInt" : "1" }, "y" : { "$numberInt" : "2" } })");
  EXPECT_TRUE(b.empty());
}

TEST(FindOptions, SortThenSkipAndLimitAsInt64ThenTheTimeLimit) {
  Document sort;
  sort.Int32("@timestamp", -1);
  const auto opts =
      FindOptionsDocument(FindOptions{.skip = 500, .limit = 500, .sort = sort}, std::chrono::milliseconds{4999});
  EXPECT_EQ(opts.CanonicalJson(),
            R"({ "sort" : { "@timestamp" : { "$numberInt" : "-1" } }, "skip" : { "$numberLong" : "500" }, )"
            R"("limit" : { "$numberLong" : "500" }, "maxTimeMS" : { "$numberLong" : "4999" } })");
  EXPECT_EQ(FindOptionsDocument(FindOptions{}, kNoLimit).CanonicalJson(), "{ }");
}

TEST(CreateIndexes, NamesTheIndexAndMarksItUnique) {
  IndexSpec spec;
  spec.keys.Int32("shopitemid", 1);
  spec.name = "shopitemid_1";
  spec.unique = true;
  EXPECT_EQ(CreateIndexesCommand("shopitemver", spec).CanonicalJson(),
            R"({ "createIndexes" : "shopitemver", "indexes" : [ { "key" : { "shopitemid" : { "$numberInt" : "1" } }, )"
            R"("name" : "shopitemid_1", "unique" : true } ] })");
}

TEST(Scrub, HidesConnectionStringsAndTheirUserInfo) {
  // Open remembers the parts of a connection string, even one that fails.
  (void)Client::Open("mongodb://admin:Pa%40ssw0rd@db.example:27017/game?authSource=admin");
  struct Case {
    std::string in, out;
  } cases[] = {
      {"failed: mongodb://admin:Pa%40ssw0rd@db.example:27017/game?authSource=admin", "failed: ******"},
      {"auth for admin:Pa%40ssw0rd failed", "auth for ****** failed"},
      {"password Pa@ssw0rd refused", "password ****** refused"},
      {"see mongodb://other:secret@h:1/x", "see mongodb://******@h:1/x"},
      {"mongodb://h:1/?serverSelectionTimeoutMS=5", "mongodb://h:1/?serverSelectionTimeoutMS=5"},
      {"no secret here", "no secret here"},
  };
  for (const auto& c : cases) EXPECT_EQ(Scrub(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace platform::mongo
