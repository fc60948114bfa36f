#include "platform/bcrypt/bcrypt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::bcrypt::Hash;
using platform::bcrypt::Verify;

TEST(Bcrypt, HashAtCostTenVerifiesItsPasswordOnly) {
  auto hash = Hash("correct horse");
  ASSERT_TRUE(hash) << hash.error();
  EXPECT_TRUE(hash->starts_with("$2b$10$")) << *hash;
  EXPECT_EQ(hash->size(), 60u);
  EXPECT_TRUE(Verify("correct horse", *hash));
  auto wrong = Verify("correct horsE", *hash);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "the password does not match the stored hash");
}

TEST(Bcrypt, EveryHashHasItsOwnSalt) {
  auto a = Hash("same", 4), b = Hash("same", 4);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(Verify("same", *a) && Verify("same", *b));
}

// Hashes made elsewhere: "$2a$" as other implementations write them (the
// published test vector of the Openwall implementation), "$2y$" and "$2b$".
TEST(Bcrypt, HashesOfOtherImplementationsVerify) {
  struct Case {
    const char* password;
    const char* hash;
  };
  for (const Case& c : {
           Case{"U*U", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
           Case{"U*U", "$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
           Case{"U*U", "$2b$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
           Case{"", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.7uG0VCzI2bS7j6ymqJi9CdcdxiRTWNy"},
       })
    EXPECT_TRUE(Verify(c.password, c.hash)) << c.hash;
}

TEST(Bcrypt, RefusedPasswordsAndHashes) {
  const std::string max(72, 'p');
  ASSERT_TRUE(Hash(max, 4));
  struct Case {
    std::string password;
    int cost;
    const char* why;
  };
  for (const Case& c : {
           Case{max + "q", 4, "the password is longer than 72 bytes"},
           Case{std::string("a\0b", 3), 4, "the password holds a NUL byte"},
           Case{"fine", 3, "bcrypt cost 3 is outside 4..31"},
           Case{"fine", 32, "bcrypt cost 32 is outside 4..31"},
       }) {
    auto h = Hash(c.password, c.cost);
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error(), c.why);
    EXPECT_EQ(h.error().find(c.password), c.password.empty() ? 0u : std::string::npos);
  }
  // A password longer than 72 bytes never verifies, even against the hash
  // of its first 72 bytes (libxcrypt alone would cut it there).
  auto hash = Hash(max, 4);
  EXPECT_FALSE(Verify(max + "q", *hash));
  EXPECT_TRUE(Verify(max, *hash));
}

TEST(Bcrypt, OnlyBcryptHashesAreRead) {
  struct Case {
    const char* hash;
    const char* why;
  };
  for (const Case& c : {
           Case{"", "the stored hash is not a bcrypt hash"},
           Case{"abJnggxhB/yWI", "the stored hash is not a bcrypt hash"},  // a DES crypt() of "x"
           Case{"$1$salt$hash", "the stored hash is not a bcrypt hash"},
           Case{"$2b$10$short", "the stored hash is not a usable bcrypt hash"},
           Case{"$2b$99$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",
                "the stored hash is not a usable bcrypt hash"},
       }) {
    auto v = Verify("x", c.hash);
    ASSERT_FALSE(v) << c.hash;
    EXPECT_EQ(v.error(), c.why) << c.hash;
  }
}

}  // namespace
