#include "platform/bcrypt/bcrypt.h"

#include <crypt.h>
#include <string.h>

#include <array>
#include <memory>

namespace platform::bcrypt {

namespace {

constexpr int kMinCost = 4;
constexpr int kMaxCost = 31;

// Why a password cannot be hashed or checked; empty when it can.
std::string_view refuse_password(std::string_view password) {
  if (password.size() > kMaxPasswordBytes) return "the password is longer than 72 bytes";
  if (password.find('\0') != std::string_view::npos) return "the password holds a NUL byte";
  return {};
}

bool has_bcrypt_prefix(std::string_view hash) {
  return hash.starts_with("$2a$") || hash.starts_with("$2b$") || hash.starts_with("$2y$");
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// crypt_rn over `setting`; empty when libxcrypt refuses it. The work area
// is large (about 32 KB), so it lives on the heap, and it is wiped after use
// because it held the password.
std::string run_crypt(const std::string& password, const std::string& setting) {
  auto data = std::make_unique<crypt_data>();
  std::string out;
  if (const char* r = crypt_rn(password.c_str(), setting.c_str(), data.get(), sizeof(crypt_data)); r && *r != '*')
    out = r;
  explicit_bzero(data.get(), sizeof(crypt_data));
  return out;
}

}  // namespace

std::expected<std::string, std::string> Hash(std::string_view password, int cost) {
  if (auto why = refuse_password(password); !why.empty()) return std::unexpected(std::string(why));
  if (cost < kMinCost || cost > kMaxCost)
    return std::unexpected("bcrypt cost " + std::to_string(cost) + " is outside 4..31");
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
  // No random bytes given: libxcrypt takes them from the system's generator.
  if (!crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), nullptr, 0, setting.data(),
                        static_cast<int>(setting.size())))
    return std::unexpected(std::string("no random salt could be made for the bcrypt hash"));
  std::string hash = run_crypt(std::string(password), setting.data());
  if (hash.empty()) return std::unexpected(std::string("the bcrypt hash could not be computed"));
  return hash;
}

std::expected<void, std::string> Verify(std::string_view password, std::string_view hash) {
  if (!has_bcrypt_prefix(hash)) return std::unexpected(std::string("the stored hash is not a bcrypt hash"));
  if (auto why = refuse_password(password); !why.empty()) return std::unexpected(std::string(why));
  const std::string computed = run_crypt(std::string(password), std::string(hash));
  if (computed.empty()) return std::unexpected(std::string("the stored hash is not a usable bcrypt hash"));
  if (!equal_in_constant_time(computed, hash))
    return std::unexpected(std::string("the password does not match the stored hash"));
  return {};
}

}  // namespace platform::bcrypt
