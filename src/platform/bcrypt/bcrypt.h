// bcrypt password hashes (libxcrypt): "$2a$"/"$2b$"/"$2y$" hashes verify;
// new hashes are "$2a$" at cost 10. A hash takes about 170 ms of one core:
// callers keep it off the I/O threads.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result/result.h"

namespace platform::bcrypt {

inline constexpr int kDefaultCost = 10;

// A new hash of `password` with a random salt; the error names the cause.
Result<std::string> Hash(std::string_view password, int cost = kDefaultCost);

// Whether `password` matches `hash`; false for anything that is not a
// bcrypt hash. The comparison takes the same time wherever they differ.
bool Verify(std::string_view password, std::string_view hash);

// Hash and Verify on the process's shared places: at most one bcrypt run per
// usable core but one at a time, so a burst of logins and password changes
// cannot take every core or every worker; a caller that gets no place within kPlaceWait is turned
// away as busy instead of piling up behind the others.
inline constexpr auto kPlaceWait = std::chrono::seconds(5);
inline constexpr std::string_view kBusy = "bcrypt: every hashing place is busy";
Result<std::string> HashBounded(std::string_view password, int cost = kDefaultCost);
// nullopt when busy.
std::optional<bool> VerifyBounded(std::string_view password, std::string_view hash);

}  // namespace platform::bcrypt
