/*
 * Reads and writes integer keys in the Redis pool "User" for the handlers. The helpers that take
 * an Api answer the client themselves on failure, and their return value tells the caller to stop.
 * A caller must not answer again after a null pool or an error, or the request would be answered
 * twice.
 */
#include "app/admin/apis/game_redis.h"

#include "app/admin/apis/game_request.h"
#include "app/admin/game/state/state.h"
#include "platform/log/simple.h"

namespace app::admin::apis::game_redis {

void AnswerError(common::api::Api& e, const std::string& error) {
  e.Log().Error(error);
  e.Error(500, error);
}

std::shared_ptr<server_tool::RedisPool> UserPoolOrAnswer(common::api::Api& e) {
  auto pool = game::Current().pools.redisPoolManager.GetConn("User");
  if (!pool) {
    AnswerError(e, pool.error());
    return nullptr;
  }
  return *pool;
}

void LogFailure(std::string_view handler, std::string_view command, std::string_view key, std::string_view error) {
  platform::log::simple::Error("[Error]" + std::string(handler) + " an error occur when use redis pool[User] " +
                               std::string(command) + " key[" + std::string(key) + "] err=" + std::string(error));
}

void AnswerFailure(common::api::Api& e, std::string_view handler, std::string_view command, std::string_view key,
                   const std::string& error) {
  // Two logs get the failure: the simple logger with handler, command and key, then the request
  // logger with the bare error.
  LogFailure(handler, command, key, error);
  AnswerError(e, error);
}

namespace {

std::expected<void, std::string> SetOrDelete(common::api::Api& e, server_tool::RedisPool& pool,
                                             std::string_view handler, const std::string& key, int64_t value) {
  // Zero is stored as a missing key, which GetInt64 reads back as 0.
  auto done = value != 0 ? pool.Set(key, value) : pool.Del(key);
  if (!done) AnswerFailure(e, handler, value != 0 ? "Set" : "Del", key, done.error());
  return done;
}

}  // namespace

// With the prefix "p:", a body of [42, 1] sets "p:42" to 1 and [42, 0] deletes "p:42".
void ChangeFlag(platform::http::Context& c, std::string_view handler, std::string_view key_prefix) {
  common::api::Api e(c);
  auto body = BindIntArray<int64_t>(c);
  // Checked before the pool is fetched, so a bad body never touches Redis and both numbers can be
  // indexed below.
  if (!body || body->size() < 2) return AbortBadRequest(c, kInvalidRequestData);
  auto pool = UserPoolOrAnswer(e);
  if (!pool) return;
  const std::string key = std::string(key_prefix) + std::to_string((*body)[0]);
  if (!SetOrDelete(e, *pool, handler, key, (*body)[1])) return;
  e.OK(nullptr, "处理成功");
}

std::expected<int64_t, std::string> GetInt64(common::api::Api& e, server_tool::RedisPool& pool,
                                             std::string_view handler, std::string_view command,
                                             const std::string& key) {
  auto value = pool.GetInt64(key);
  // `command` only labels the log line; it does not choose what is run.
  if (!value) AnswerFailure(e, handler, command, key, value.error());
  return value;
}

}  // namespace app::admin::apis::game_redis
