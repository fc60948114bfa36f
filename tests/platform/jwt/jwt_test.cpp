/*
 * Signs claims with HS256, verifies the token again and checks how each refusal is reported. The
 * current time is passed in as a number, so expiry is tested without a clock. Forged headers are
 * encoded by a local base64url helper, independent of the code under test. A refusal carries a
 * kind, a text and, for an expired token, the claims.
 */
#include "platform/jwt/jwt.h"

#include <gtest/gtest.h>

namespace {

using platform::jwt::Claims;
using platform::jwt::Failure;

constexpr std::string_view kKey = "test-signing-key";

// Unpadded base64url. Bytes enter acc from the right and leave six bits at a time; a remainder is
// filled with zero bits. "a" is 01100001: 011000 gives Y, then 01 becomes 010000 and gives Q.
std::string b64url(std::string_view s) {
  static constexpr char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (unsigned char ch : s) {
    // acc is never cleared: old bits shift out at the top, which is well defined for unsigned, and
    // the mask picks the six wanted.
    acc = (acc << 8) | ch, bits += 8;
    while (bits >= 6) out += a[(acc >> (bits -= 6)) & 63];
  }
  if (bits) out += a[(acc << (6 - bits)) & 63];
  return out;
}

TEST(Jwt, SignedClaimsVerifyAndComeBackWhole) {
  Claims claims{{"identity", 1}, {"nice", "admin"}, {"exp", 2000}, {"orig_iat", 1000}};
  const auto token = platform::jwt::SignHS256(claims, kKey);
  EXPECT_EQ(std::count(token.begin(), token.end(), '.'), 2);
  // One second before exp still passes; at exactly 2000 the token counts as expired, as the
  // refusal table shows.
  auto back = platform::jwt::VerifyHS256(token, kKey, 1999);
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(*back, claims);
  EXPECT_EQ(platform::jwt::IntClaim(*back, "exp"), 2000);
}

TEST(Jwt, RefusalsNameTheirCause) {
  const Claims claims{{"identity", 1}, {"exp", 2000}};
  const auto good = platform::jwt::SignHS256(claims, kKey);
  const std::string payload = good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1);
  // The closing dot leaves an empty signature but keeps three segments, so the algorithm is the
  // reason for refusal, not the count.
  const std::string none = b64url(R"({"alg":"none","typ":"JWT"})") + "." + payload + ".";
  const std::string hs512 =
      b64url(R"({"alg":"HS512","typ":"JWT"})") + "." + payload + "." + good.substr(good.rfind('.') + 1);
  std::string flipped = good;
  flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
  struct Case {
    std::string token;
    std::string_view key;
    int64_t now;
    Failure kind;
    const char* text;
  } cases[] = {
      {good, kKey, 2000, Failure::kExpired, "Token is expired"},
      {good, "another-key", 1000, Failure::kSignature, "signature is invalid"},
      {flipped, kKey, 1000, Failure::kSignature, "signature is invalid"},
      {none, kKey, 1000, Failure::kAlgorithm, "invalid signing algorithm"},
      {hs512, kKey, 1000, Failure::kAlgorithm, "invalid signing algorithm"},
      {"a.b", kKey, 1000, Failure::kMalformed, "token contains an invalid number of segments"},
      {"a.b.c.d", kKey, 1000, Failure::kMalformed, "token contains an invalid number of segments"},
      {"$$.e30.x", kKey, 1000, Failure::kMalformed, "illegal base64 data in token"},
  };
  for (const auto& c : cases) {
    auto r = platform::jwt::VerifyHS256(c.token, c.key, c.now);
    ASSERT_FALSE(r) << c.token;
    EXPECT_EQ(r.error().kind, c.kind) << c.token;
    EXPECT_EQ(r.error().text, c.text) << c.token;
  }
  // An expired token still carries its verified claims (a refresh reads them).
  auto expired = platform::jwt::VerifyHS256(good, kKey, 3000);
  ASSERT_FALSE(expired);
  EXPECT_EQ(expired.error().claims, claims);
}

TEST(Jwt, MissingExpPassesTheVerifier) {
  const auto token = platform::jwt::SignHS256(Claims{{"identity", 3}}, kKey);
  auto r = platform::jwt::VerifyHS256(token, kKey, 1);
  ASSERT_TRUE(r);
  // A missing exp is no error here, so a caller that requires an expiry must check for it.
  EXPECT_FALSE(r->contains("exp"));
}

TEST(Jwt, IntClaimReadsEveryNumberKind) {
  const Claims c{{"i", 7}, {"u", 18446744073709551615ull}, {"d", 7.0}, {"s", "7"}};
  EXPECT_EQ(platform::jwt::IntClaim(c, "i"), 7);
  EXPECT_EQ(platform::jwt::IntClaim(c, "d"), 7);
  // A value above the int64 range is clamped to its maximum instead of wrapping to a negative
  // number.
  EXPECT_EQ(platform::jwt::IntClaim(c, "u"), INT64_MAX);
  EXPECT_EQ(platform::jwt::IntClaim(c, "s"), std::nullopt);
  EXPECT_EQ(platform::jwt::IntClaim(c, "absent"), std::nullopt);
}

}  // namespace
