/*
 * Turns cache calls into Redis commands sent through one shared client, each call being a single
 * command. Three small converters shape the replies: optional text for reads, success without a
 * value for writes, and an integer for counters. A failed command reaches the caller as the
 * message text of the client's error.
 */
#include "platform/cache/cache.h"
#include "platform/redis/redis.h"

namespace platform::cache {

namespace {
using redis::Reply;

// Read and delete as one server-side step; works on every Redis with
// scripting, unlike GETDEL (6.2 and later).
constexpr const char* kTakeScript =
    "local v = redis.call('GET', KEYS[1])\n"
    "if v then redis.call('DEL', KEYS[1]) end\n"
    "return v";

// A nil reply is a success without a value, so a missing key stays distinct from both an error and
// a stored empty string. The reply is taken by value so that its text can be moved out.
Result<std::optional<std::string>> optional_text(std::expected<Reply, redis::Error> r) {
  if (!r) return std::unexpected(r.error().message);
  if (r->is_nil()) return std::nullopt;
  return std::move(r->text);
}

// The reply's content is dropped, so deleting a key that does not exist, which Redis answers with
// 0, still counts as success.
Result<void> done(const std::expected<Reply, redis::Error>& r) {
  if (!r) return std::unexpected(r.error().message);
  return {};
}

Result<int64_t> integer(const std::expected<Reply, redis::Error>& r) {
  if (!r) return std::unexpected(r.error().message);
  return r->integer;
}
}  // namespace

RedisCache::RedisCache(std::shared_ptr<redis::Client> client) : client_(std::move(client)) {}

Result<std::optional<std::string>> RedisCache::Get(const std::string& key) {
  return optional_text(client_->Do({"GET", key}));
}

Result<void> RedisCache::Set(const std::string& key, const std::string& value, int64_t expire_seconds) {
  // Zero or less means no expiry here; Redis itself rejects "EX 0". The plain SET below also
  // clears a time to live left from an earlier write.
  if (expire_seconds > 0) return done(client_->Do({"SET", key, value, "EX", std::to_string(expire_seconds)}));
  return done(client_->Do({"SET", key, value}));
}

Result<void> RedisCache::Del(const std::string& key) { return done(client_->Do({"DEL", key})); }

Result<std::optional<std::string>> RedisCache::Take(const std::string& key) {
  // The "1" is the number of key names that follow, which makes `key` visible to the script as
  // KEYS[1]. For a missing key the script returns false, which Redis sends as nil.
  return optional_text(client_->Do({"EVAL", kTakeScript, "1", key}));
}

Result<std::optional<std::string>> RedisCache::HashGet(const std::string& hk, const std::string& key) {
  return optional_text(client_->Do({"HGET", hk, key}));
}

Result<void> RedisCache::HashSet(const std::string& hk, const std::string& key, const std::string& value) {
  return done(client_->Do({"HSET", hk, key, value}));
}

Result<void> RedisCache::HashDel(const std::string& hk, const std::string& key) {
  return done(client_->Do({"HDEL", hk, key}));
}

Result<int64_t> RedisCache::Increase(const std::string& key) { return integer(client_->Do({"INCR", key})); }

Result<int64_t> RedisCache::Decrease(const std::string& key) { return integer(client_->Do({"DECR", key})); }

Result<void> RedisCache::Expire(const std::string& key, int64_t expire_seconds) {
  // Unlike in Set, zero or a negative time is passed on, and Redis then deletes the key at once.
  return done(client_->Do({"EXPIRE", key, std::to_string(expire_seconds)}));
}

}  // namespace platform::cache
