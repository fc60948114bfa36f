// The game's Redis pool "User" as the role and account handlers use it: the
// flags the console writes for the game servers and the values the game
// servers write for the console. Every failure is logged on the simple
// logger in the game side's own form, naming the handler, the command and
// the key, and answered in the envelope with code 500 and the error's text.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "common/api/api.h"
#include "server_tool/redis_pool.h"

namespace app::admin::apis::game_redis {

// Logs the error on the request logger and answers it with code 500.
void AnswerError(common::api::Api& e, const std::string& error);

// The pool, or nullptr after its failure was answered.
std::shared_ptr<server_tool::RedisPool> UserPoolOrAnswer(common::api::Api& e);

// "[Error]<handler> an error occur when use redis pool[User] <command>
// key[<key>] err=<error>" on the simple logger.
void LogFailure(std::string_view handler, std::string_view command, std::string_view key, std::string_view error);

// LogFailure, then AnswerError.
void AnswerFailure(common::api::Api& e, std::string_view handler, std::string_view command, std::string_view key,
                   const std::string& error);

// A flag route's whole work, body [id, value] (numbers beyond these are
// ignored): the key `key_prefix` and the id set to a non-zero value or
// deleted for 0 (a failure answered as AnswerFailure with "Set" or
// "Del"), then data null,
// "处理成功". A body that does not bind or holds fewer than two numbers is
// HTTP 400 {"error":"无效的请求数据"}.
void ChangeFlag(platform::http::Context& c, std::string_view handler, std::string_view key_prefix);

// The key's integer (0 when missing); a failure is answered and returned.
std::expected<int64_t, std::string> GetInt64(common::api::Api& e, server_tool::RedisPool& pool,
                                             std::string_view handler, std::string_view command,
                                             const std::string& key);

}  // namespace app::admin::apis::game_redis
