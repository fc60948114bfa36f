#include "common/storage/captcha_store.h"

#include "platform/cache/cache.h"
#include "platform/log/log.h"

namespace common::storage {

void CaptchaStore::Bind(std::shared_ptr<platform::cache::Cache> cache, std::chrono::seconds expiry) {
  std::lock_guard lock(mu_);
  cache_ = std::move(cache);
  expiry_ = expiry;
}

std::shared_ptr<platform::cache::Cache> CaptchaStore::cache() const {
  std::lock_guard lock(mu_);
  return cache_;
}

std::expected<void, std::string> CaptchaStore::Set(const std::string& id, const std::string& answer) {
  auto c = cache();
  if (!c) return std::unexpected("captcha store: no cache set up");
  std::chrono::seconds expiry;
  {
    std::lock_guard lock(mu_);
    expiry = expiry_;
  }
  return c->Set(id, answer, expiry.count());
}

std::optional<std::string> CaptchaStore::lookup(const std::string& id, bool clear) {
  auto c = cache();
  if (!c || id.empty()) return std::nullopt;
  auto r = clear ? c->Take(id) : c->Get(id);
  if (!r) {
    platform::log::Default().Error("captcha store: " + r.error());
    return std::nullopt;
  }
  return *r;
}

std::string CaptchaStore::Get(const std::string& id, bool clear) { return lookup(id, clear).value_or(""); }

bool CaptchaStore::Verify(const std::string& id, const std::string& answer, bool clear) {
  auto stored = lookup(id, clear);
  return stored && *stored == answer;
}

CaptchaStore& Captcha() {
  static CaptchaStore store;
  return store;
}

}  // namespace common::storage
