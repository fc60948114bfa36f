/*
 * Signs and verifies JSON Web Tokens with HMAC-SHA256. Signing encodes a fixed header and the
 * claims, then appends the MAC of that text. Verifying goes the other way in a strict order:
 * split, decode, check the algorithm, check the signature, and only then parse the claims and test
 * their expiry. Each failed step returns its own failure kind.
 */
#include "platform/jwt/jwt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cmath>

#include "platform/json/json.h"

namespace platform::jwt {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string base64url(std::string_view in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(v >> 18) & 63], out += kAlphabet[(v >> 12) & 63], out += kAlphabet[(v >> 6) & 63],
        out += kAlphabet[v & 63];
  }
  if (const size_t rest = in.size() - i) {
    // One leftover byte gives two characters and two bytes give three, with no padding: "M"
    // becomes "TQ".
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63], out += kAlphabet[(v >> 12) & 63];
    if (rest == 2) out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

// Strict: only the base64url alphabet, no padding, no stray bits.
std::optional<std::string> unbase64url(std::string_view in) {
  static const auto table = [] {
    std::array<int, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
    return t;
  }();
  // A single leftover character carries 6 bits, too few for a byte, so no encoder produces this
  // length.
  if (in.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(in.size() * 3 / 4);
  unsigned acc = 0;
  int bits = 0;
  for (char ch : in) {
    const int v = table[static_cast<unsigned char>(ch)];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // Leftover bits must be zero, so a byte string has just one accepted spelling: "TQ" decodes to
  // "M", while "TR" is refused for its set low bit.
  if (bits && (acc & ((1u << bits) - 1))) return std::nullopt;
  return out;
}

// Returns the raw MAC bytes, not text; they may include zero bytes, so callers go by the string's
// size.
std::string hmac_sha256(std::string_view key, std::string_view data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), mac, &len);
  return std::string(reinterpret_cast<const char*>(mac), len);
}

// Leaves the claims of the error empty; only the expiry failure in VerifyHS256() fills them.
std::unexpected<VerifyError> fail(Failure kind, std::string text) {
  return std::unexpected(VerifyError{kind, std::move(text), {}});
}

std::optional<boost::json::object> json_object(std::string_view text) {
  auto v = platform::json::parse(text);
  if (!v || !v->is_object()) return std::nullopt;
  return std::move(v->get_object());
}

}  // namespace

// Writes the claims as given and adds none, so a token expires only if the caller has set "exp".
std::string SignHS256(const Claims& claims, std::string_view key) {
  std::string token = base64url(R"({"alg":"HS256","typ":"JWT"})");
  token += '.';
  token += base64url(platform::json::serialize(claims));
  // The MAC covers "header.payload" without the second dot, so it is taken before that dot is
  // added; VerifyHS256() hashes the same range.
  const std::string mac = hmac_sha256(key, token);
  token += '.';
  token += base64url(mac);
  return token;
}

std::expected<Claims, VerifyError> VerifyHS256(std::string_view token, std::string_view key, int64_t now_unix) {
  const size_t first = token.find('.');
  // Exactly two dots are accepted. If the first is missing, npos is carried over and the next test
  // refuses the token.
  const size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
    return fail(Failure::kMalformed, "token contains an invalid number of segments");
  const auto header_text = unbase64url(token.substr(0, first));
  const auto payload_text = unbase64url(token.substr(first + 1, second - first - 1));
  const auto signature = unbase64url(token.substr(second + 1));
  if (!header_text || !payload_text || !signature) return fail(Failure::kMalformed, "illegal base64 data in token");
  const auto header = json_object(*header_text);
  if (!header) return fail(Failure::kMalformed, "token header is not a JSON object");
  const auto* alg = header->if_contains("alg");
  // The header can't choose another method: anything but the exact text "HS256", such as "none",
  // ends here before a MAC is computed.
  if (!alg || !alg->is_string() || alg->get_string() != "HS256")
    return fail(Failure::kAlgorithm, "invalid signing algorithm");
  // Hashes the encoded text as received; serializing the parsed JSON again could change its bytes
  // and break the match.
  const std::string expected = hmac_sha256(key, token.substr(0, second));
  // The sizes are compared first because CRYPTO_memcmp reads expected.size() bytes from both
  // sides. Its running time doesn't depend on where the bytes differ.
  if (signature->size() != expected.size() || CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0)
    return fail(Failure::kSignature, "signature is invalid");
  auto claims = json_object(*payload_text);
  if (!claims) return fail(Failure::kMalformed, "token claims are not a JSON object");
  // A token without "exp" has no expiry.
  if (const auto* exp = claims->if_contains("exp")) {
    if (!exp->is_number()) return fail(Failure::kMalformed, "exp is not a number");
    const auto at = IntClaim(*claims, "exp");
    // The expiry second itself is already too late: exp 1000 passes at 999 and fails at 1000. A
    // number IntClaim() can't represent, such as 1e300, counts as expired. The claims go along
    // with the error, as their signature has been checked by now.
    if (!at || *at <= now_unix)
      return std::unexpected(VerifyError{Failure::kExpired, "Token is expired", std::move(*claims)});
  }
  return std::move(*claims);
}

// Yields nothing for a missing claim or one that isn't a number, even a text of digits. Unsigned
// values too large for int64_t are capped at INT64_MAX.
std::optional<int64_t> IntClaim(const Claims& claims, std::string_view name) {
  const auto* v = claims.if_contains(name);
  if (!v) return std::nullopt;
  if (v->is_int64()) return v->get_int64();
  if (v->is_uint64())
    return v->get_uint64() > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(v->get_uint64());
  // The bound lies just under 2^63, beyond which the cast would be undefined. Fractions are cut
  // off: 1700000000.9 gives 1700000000.
  if (v->is_double() && std::isfinite(v->get_double()) && std::fabs(v->get_double()) < 9.2e18)
    return static_cast<int64_t>(v->get_double());
  return std::nullopt;
}

}  // namespace platform::jwt
