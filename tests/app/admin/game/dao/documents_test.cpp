// The documents the game look-ups send, in the types the database compares.
#include <gtest/gtest.h>

#include "app/admin/game/dao/account_dao.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/dao/global_account_dao.h"

namespace app::admin::game::dao {
namespace {

TEST(GameDocuments, RoleLogFilterIsACaseBlindRegexOnTheMessage) {
  // The message is stored as JSON text, so the role is found by searching for the key and number
  // as they were serialized. The backslashes belong to the canonical JSON; the pattern itself
  // holds plain quotes.
  EXPECT_EQ(globalAccountDao::RoleLogFilter(12).CanonicalJson(),
            R"({ "message" : { "$regularExpression" : { "pattern" : "\"roleid\":12", "options" : "i" } } })");
}

TEST(GameDocuments, RoleLogPagesSortNewestFirstWithSkipAndLimitAsInt64) {
  auto options = globalAccountDao::RoleLogFindOptions(3);
  ASSERT_TRUE(options);
  // A page holds 500 entries, so page 3 skips (3 - 1) * 500 = 1000.
  EXPECT_EQ(platform::mongo::FindOptionsDocument(*options, platform::mongo::kNoLimit).CanonicalJson(),
            R"({ "sort" : { "@timestamp" : { "$numberInt" : "-1" } }, "skip" : { "$numberLong" : "1000" }, )"
            R"("limit" : { "$numberLong" : "500" } })");
}

TEST(GameDocuments, APageBelowOneOrPastTheLargestSkipIsRefused) {
  // Pages count from 1: page 0 would give a skip of -500, and for INT64_MAX the product with 500
  // does not fit in an int64.
  for (int64_t page : {int64_t{0}, int64_t{-1}, INT64_MIN, INT64_MAX})
    EXPECT_FALSE(globalAccountDao::RoleLogFindOptions(page)) << page;
  EXPECT_TRUE(globalAccountDao::RoleLogFindOptions(1));
}

TEST(GameDocuments, AccountFilters) {
  // MongoDB does not match a string against a number, so the user id has to be sent as text and
  // the account id as an integer.
  EXPECT_EQ(globalAccountDao::AccountByUserId("42").CanonicalJson(), R"({ "userid" : "42" })");
  EXPECT_EQ(accountDao::AccountByAccountId(7).CanonicalJson(), R"({ "accountid" : { "$numberLong" : "7" } })");
}

TEST(GameDocuments, TheShopItemIndexIsUniqueAscendingAndNamedAsTheDatabaseWould) {
  // The name joins key and direction, shopitemid and 1, which is MongoDB's own default.
  const auto spec = UniqueIndexSpec("shopitemid");
  EXPECT_EQ(platform::mongo::CreateIndexesCommand("shopitemver", spec).CanonicalJson(),
            R"({ "createIndexes" : "shopitemver", "indexes" : [ { "key" : { "shopitemid" : { "$numberInt" : "1" } }, )"
            R"("name" : "shopitemid_1", "unique" : true } ] })");
}

}  // namespace
}  // namespace app::admin::game::dao
