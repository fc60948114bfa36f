#include "platform/locker/locker.h"

#include <array>
#include <random>

#include "platform/redis/redis.h"

namespace platform::locker {

namespace {
constexpr const char* kNotHeld = "locker: lock not held";

constexpr const char* kReleaseScript =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) else return 0 end";
constexpr const char* kRefreshScript =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('PEXPIRE', KEYS[1], ARGV[2]) else return 0 end";
constexpr const char* kTTLScript =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('PTTL', KEYS[1]) else return 0 end";

// 128 random bits as hex: another holder cannot guess it.
std::string new_token() {
  std::random_device rd;
  std::array<unsigned, 4> words{rd(), rd(), rd(), rd()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned w : words)
    for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(w >> shift) & 0xF];
  return out;
}

std::expected<void, std::string> check_ttl(std::chrono::milliseconds ttl) {
  if (ttl.count() <= 0) return std::unexpected("locker: the time to live must be positive");
  return {};
}
}  // namespace

Lock::Lock(std::shared_ptr<redis::Client> client, std::string key, std::string token)
    : client_(std::move(client)), key_(std::move(key)), token_(std::move(token)) {}

std::expected<void, std::string> Lock::Release() {
  auto r = client_->Do({"EVAL", kReleaseScript, "1", key_, token_});
  if (!r) return std::unexpected(r.error().message);
  if (r->integer == 0) return std::unexpected(kNotHeld);
  return {};
}

std::expected<void, std::string> Lock::Refresh(std::chrono::milliseconds ttl) {
  if (auto c = check_ttl(ttl); !c) return c;
  auto r = client_->Do({"EVAL", kRefreshScript, "1", key_, token_, std::to_string(ttl.count())});
  if (!r) return std::unexpected(r.error().message);
  if (r->integer == 0) return std::unexpected(kNotHeld);
  return {};
}

std::expected<std::chrono::milliseconds, std::string> Lock::TTL() {
  auto r = client_->Do({"EVAL", kTTLScript, "1", key_, token_});
  if (!r) return std::unexpected(r.error().message);
  return std::chrono::milliseconds(std::max<long long>(0, r->integer));
}

Locker::Locker(std::shared_ptr<redis::Client> client) : client_(std::move(client)) {}

std::expected<std::optional<Lock>, std::string> Locker::Obtain(const std::string& key, std::chrono::milliseconds ttl) {
  if (auto c = check_ttl(ttl); !c) return std::unexpected(c.error());
  std::string token = new_token();
  auto r = client_->Do({"SET", key, token, "NX", "PX", std::to_string(ttl.count())});
  if (!r) return std::unexpected(r.error().message);
  if (r->is_nil()) return std::nullopt;
  return Lock(client_, key, std::move(token));
}

}  // namespace platform::locker
