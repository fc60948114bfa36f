/*
 * Checks hashing and verification as a pair: a fresh hash must accept its own password and refuse
 * others, and hashes written elsewhere must verify too. The remaining tests cover the prefix
 * forms, input that is no hash, and the limits on a password. Most tests pass a cost of 4, the
 * fourth power of two in rounds, where the default of 10 means 1024 rounds.
 */
#include "platform/bcrypt/bcrypt.h"

#include <gtest/gtest.h>

namespace {

TEST(Bcrypt, HashVerifiesItsPasswordOnly) {
  auto hash = platform::bcrypt::Hash("s3cret!", 4);
  ASSERT_TRUE(hash) << hash.error().text;
  EXPECT_TRUE(hash->starts_with("$2a$04$")) << *hash;
  EXPECT_TRUE(platform::bcrypt::Verify("s3cret!", *hash));
  EXPECT_FALSE(platform::bcrypt::Verify("s3cret?", *hash));
  EXPECT_FALSE(platform::bcrypt::Verify("", *hash));
}

TEST(Bcrypt, DefaultCostIsTen) {
  auto hash = platform::bcrypt::Hash("x");
  ASSERT_TRUE(hash);
  EXPECT_TRUE(hash->starts_with("$2a$10$")) << *hash;
}

TEST(Bcrypt, OtherPrefixesOfTheSameAlgorithmVerify) {
  // A "$2b$" hash of "123456" and the same hash written "$2a$" and "$2y$".
  const std::string b = *platform::bcrypt::Hash("123456", 4);
  for (const char* prefix : {"$2a$", "$2b$", "$2y$"}) {
    std::string h = b;
    // The prefix is exactly four characters, so cost, salt and digest stay as they were and only
    // the version letter changes.
    h.replace(0, 4, prefix);
    EXPECT_TRUE(platform::bcrypt::Verify("123456", h)) << h;
  }
}

TEST(Bcrypt, AnythingButAHashFails) {
  for (const char* not_hash : {"", "123456", "$1$abc$def", "*0", "$2a$10$short"})
    EXPECT_FALSE(platform::bcrypt::Verify("123456", not_hash)) << not_hash;
  EXPECT_FALSE(platform::bcrypt::Hash(std::string(73, 'a')));
  // The explicit length of 3 keeps the NUL and the "b"; built from the bare literal, the string
  // would end at the NUL and be a plain "a".
  EXPECT_FALSE(platform::bcrypt::Hash(std::string("a\0b", 3)));
}

// Hashes written by other implementations: the published test vectors of
// the Openwall implementation, as "$2a$" and as "$2b$".
TEST(Bcrypt, HashesOfOtherImplementationsVerify) {
  struct Case {
    const char* password;
    const char* hash;
  };
  for (const Case& c : {
           Case{"U*U", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
           Case{"U*U", "$2b$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
           Case{"", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.7uG0VCzI2bS7j6ymqJi9CdcdxiRTWNy"},
       })
    EXPECT_TRUE(platform::bcrypt::Verify(c.password, c.hash)) << c.hash;
  // One letter differs from a case that passed above, so a Verify that accepted everything would
  // be caught here.
  EXPECT_FALSE(platform::bcrypt::Verify("U*V", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"));
}

TEST(Bcrypt, SeventyTwoBytesIsTheLongestPassword) {
  const std::string longest(72, 'p');
  auto hash = platform::bcrypt::Hash(longest, 4);
  ASSERT_TRUE(hash) << hash.error().text;
  EXPECT_TRUE(platform::bcrypt::Verify(longest, *hash));
  auto refused = platform::bcrypt::Hash(longest + "q", 4);
  ASSERT_FALSE(refused);
  // The refusal never repeats the password.
  EXPECT_EQ(refused.error().text.find(longest), std::string::npos);
}

}  // namespace
