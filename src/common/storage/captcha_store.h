// The captcha answers: kept in the registry's cache in force under the
// captcha id for 600 seconds, and taken by the login that answers them. A
// store is a view of its registry, so a reloaded cache applies at once.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "common/global/runtime.h"
#include "platform/result/result.h"

namespace platform::cache {
class Cache;
}

namespace common::storage {

class CaptchaStore {
 public:
  static constexpr std::chrono::seconds kExpiry{600};

  explicit CaptchaStore(const global::Runtime& runtime) : runtime_(&runtime) {}

  platform::Result<void> Set(const std::string& id, const std::string& answer);

  // The answer under id, or the empty text when there is none (unknown,
  // expired, already taken, or the cache failed — the last is logged). With
  // `clear` the answer is removed in the same step, so two logins racing for
  // one captcha cannot both read it.
  std::string Get(const std::string& id, bool clear);

  // Whether `answer` equals the stored answer byte for byte.
  bool Verify(const std::string& id, const std::string& answer, bool clear);

 private:
  std::optional<std::string> lookup(const std::string& id, bool clear);
  std::shared_ptr<platform::cache::Cache> cache() const;

  const global::Runtime* runtime_;
};

}  // namespace common::storage
