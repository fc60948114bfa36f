#include "platform/bcrypt/bcrypt.h"

#include <gtest/gtest.h>

namespace {

TEST(Bcrypt, HashVerifiesItsPasswordOnly) {
  auto hash = platform::bcrypt::Hash("s3cret!", 4);
  ASSERT_TRUE(hash) << hash.error();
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
    h.replace(0, 4, prefix);
    EXPECT_TRUE(platform::bcrypt::Verify("123456", h)) << h;
  }
}

TEST(Bcrypt, AnythingButAHashFails) {
  for (const char* not_hash : {"", "123456", "$1$abc$def", "*0", "$2a$10$short"})
    EXPECT_FALSE(platform::bcrypt::Verify("123456", not_hash)) << not_hash;
  EXPECT_FALSE(platform::bcrypt::Hash(std::string(73, 'a')));
  EXPECT_FALSE(platform::bcrypt::Hash(std::string("a\0b", 3)));
}

}  // namespace
