#include "platform/bcrypt/bcrypt.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <semaphore>

#include "platform/cpu/cores.h"

namespace platform::bcrypt {

namespace {
bool is_bcrypt(std::string_view hash) {
  return hash.size() == 60 && (hash.starts_with("$2a$") || hash.starts_with("$2b$") || hash.starts_with("$2y$"));
}

// One core is always left to the rest of the server, so a login flood
// cannot take every core from the requests that do not hash.
std::counting_semaphore<>& places() {
  static std::counting_semaphore<> shared(
      std::max<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(platform::cpu::UsableCores()) - 1));
  return shared;
}

// Runs `work` on a place, or gives nullopt when none frees up in time.
template <class F>
auto on_place(F&& work) -> std::optional<decltype(work())> {
  auto& p = places();
  if (!p.try_acquire_for(kPlaceWait)) return std::nullopt;
  struct Release {
    std::counting_semaphore<>& p;
    ~Release() { p.release(); }
  } release{p};
  return work();
}
}  // namespace

Result<std::string> Hash(std::string_view password, int cost) {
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

Result<std::string> HashBounded(std::string_view password, int cost) {
  auto hashed = on_place([&] { return Hash(password, cost); });
  if (!hashed) return std::unexpected(std::string(kBusy));
  return *hashed;
}

std::optional<bool> VerifyBounded(std::string_view password, std::string_view hash) {
  return on_place([&] { return Verify(password, hash); });
}

}  // namespace platform::bcrypt
