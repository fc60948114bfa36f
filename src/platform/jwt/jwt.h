// JSON Web Tokens signed with HMAC-SHA256 (HS256): compact form
// header.payload.signature, each part base64url without padding.
#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace platform::jwt {

using Claims = boost::json::object;

// The token of `claims` under `key`.
std::string SignHS256(const Claims& claims, std::string_view key);

enum class Failure {
  kMalformed,  // not three parts, bad base64url or JSON, a claim of the wrong type
  kAlgorithm,  // the header names another algorithm than HS256 ("none" included)
  kSignature,  // the signature does not match
  kExpired,    // well signed, "exp" not later than now
};

struct VerifyError {
  Failure kind;
  std::string text;  // "Token is expired", "signature is invalid", ...
  Claims claims;     // the verified claims when kind is kExpired, else empty
};

// The claims of a token signed with HS256 under `key` whose "exp" (when
// present) is later than `now_unix`. A missing "exp" passes: the caller
// decides what that means.
std::expected<Claims, VerifyError> VerifyHS256(std::string_view token, std::string_view key, int64_t now_unix);

// A numeric claim as an integer (tokens carry numbers as JSON numbers of
// either kind); nullopt when absent or not a number.
std::optional<int64_t> IntClaim(const Claims& claims, std::string_view name);

}  // namespace platform::jwt
