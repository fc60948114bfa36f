// bcrypt password hashes, as console users' passwords are stored.
//
// Hashing at cost 10 takes about 170 ms on this machine, and so does a check:
// keep both off the I/O threads.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace platform::bcrypt {

inline constexpr int kDefaultCost = 10;

// bcrypt reads no more than 72 bytes of a password. A longer one is refused
// rather than cut, so that two passwords that share their first 72 bytes
// never share a hash.
inline constexpr std::size_t kMaxPasswordBytes = 72;

// A new "$2b$" hash of `password` with a fresh random salt. Fails (with a
// text that never holds the password) for a password over 72 bytes or with
// a NUL byte, for a cost outside 4..31, or when no random salt can be had.
std::expected<std::string, std::string> Hash(std::string_view password, int cost = kDefaultCost);

// Succeeds when `hash` is a bcrypt hash ("$2a$", "$2b$" or "$2y$") of
// `password`; otherwise the failure says why (mismatch, or a hash that is
// not a usable bcrypt hash). The comparison takes the same time wherever the
// texts differ.
std::expected<void, std::string> Verify(std::string_view password, std::string_view hash);

}  // namespace platform::bcrypt
