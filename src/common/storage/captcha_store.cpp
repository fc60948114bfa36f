/*
 * Answers go into whatever cache the runtime holds at the moment of the call; Get and Verify both
 * read through lookup, which turns a missing cache, an empty id, a cache error and an absent key
 * alike into nullopt.
 */
#include "common/storage/captcha_store.h"

#include "platform/cache/cache.h"
#include "platform/log/log.h"
#include "platform/result/result.h"

namespace common::storage {

std::shared_ptr<platform::cache::Cache> CaptchaStore::cache() const { return runtime_->GetCacheAdapter(); }

platform::Result<void> CaptchaStore::Set(const std::string& id, const std::string& answer) {
  auto c = cache();
  if (!c) return std::unexpected("captcha store: no cache set up");
  return c->Set(id, answer, kExpiry.count());
}

std::optional<std::string> CaptchaStore::lookup(const std::string& id, bool clear) {
  auto c = cache();
  if (!c || id.empty()) return std::nullopt;
  auto r = clear ? c->Take(id) : c->Get(id);
  if (!r) {
    runtime_->Log().Error("captcha store: " + r.error().text);
    return std::nullopt;
  }
  return *r;
}

std::string CaptchaStore::Get(const std::string& id, bool clear) { return lookup(id, clear).value_or(""); }

bool CaptchaStore::Verify(const std::string& id, const std::string& answer, bool clear) {
  auto stored = lookup(id, clear);
  // The presence test comes first, so an empty answer never matches an absent captcha.
  return stored && *stored == answer;
}

}  // namespace common::storage
