#include "platform/bcrypt/bcrypt.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <cstring>
#include <memory>

namespace platform::bcrypt {

namespace {
bool is_bcrypt(std::string_view hash) {
  return hash.size() == 60 && (hash.starts_with("$2a$") || hash.starts_with("$2b$") || hash.starts_with("$2y$"));
}
}  // namespace

std::expected<std::string, std::string> Hash(std::string_view password, int cost) {
  if (password.find('\0') != std::string_view::npos) return std::unexpected("bcrypt: the password holds a NUL byte");
  // bcrypt reads at most 72 bytes; a longer password would match any with
  // the same first 72, so it is refused rather than cut silently.
  if (password.size() > 72) return std::unexpected("bcrypt: the password is longer than 72 bytes");
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), nullptr, 0, setting, sizeof setting))
    return std::unexpected("bcrypt: no salt: " + std::string(std::strerror(errno)));
  setting[2] = 'a';  // the same algorithm; "$2a$" is what other readers of the table expect
  auto data = std::make_unique<crypt_data>();
  const std::string pw(password);
  const char* out = crypt_rn(pw.c_str(), setting, data.get(), sizeof(crypt_data));
  if (!out || out[0] == '*') return std::unexpected("bcrypt: hashing failed");
  return std::string(out);
}

bool Verify(std::string_view password, std::string_view hash) {
  if (!is_bcrypt(hash) || password.find('\0') != std::string_view::npos) return false;
  auto data = std::make_unique<crypt_data>();
  const std::string pw(password), setting(hash);
  const char* out = crypt_rn(pw.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
  if (!out || std::strlen(out) != hash.size()) return false;
  return CRYPTO_memcmp(out, hash.data(), hash.size()) == 0;
}

}  // namespace platform::bcrypt
