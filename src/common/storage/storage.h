// Storage set-up: the cache, the captcha store, the configured queue and the
// locker, from the `cache`, `queue` and `locker` settings; and the
// in-process queue that carries the login, operation and API-check records.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "common/global/runtime.h"
#include "common/global/settings.h"
#include "platform/queue/queue.h"
#include "platform/redis/redis.h"

namespace common::storage {

// The Redis client options of a settings entry.
platform::redis::Options RedisOptions(const common::global::RedisConnectOptions& o);

// Settings callback, run at the first load and after every change of the
// settings file. Registers in `runtime` the cache (Redis when `cache.redis`
// is set, else memory; the captcha store's too), replaces the configured queue when
// `queue` names one and starts its run task, and registers a Redis locker
// when `locker.redis` is set. A part that cannot be set up ends the process
// with "cache setup error, ...", "queue setup error, ..." or "locker setup
// error, ..." (status 1).
void Setup(global::Runtime& runtime);

// The in-process log streams. They always use the in-process queue, whatever
// the `queue` settings choose.
inline constexpr std::string_view kLoginLogQueue = "login_log_queue";
inline constexpr std::string_view kOperateLogQueue = "operate_log_queue";
inline constexpr std::string_view kApiCheckQueue = "api_check_queue";

// The consumers of the three log streams. A stream left without one keeps
// its messages waiting (up to the stream's capacity).
struct LogConsumers {
  platform::queue::ConsumerFunc login_log;
  platform::queue::ConsumerFunc operate_log;
  platform::queue::ConsumerFunc api_check;
};

// The server's start-up: registers the three consumers on `runtime`'s in-process
// queue (each registration starts that stream's consumer task) and starts
// the task that runs the queue until the process ends.
void StartLogQueue(global::Runtime& runtime, LogConsumers consumers = {});

// At shutdown, once no request runs: waits until the consumer of `stream`
// has handled every message waiting there, or until `deadline`.
void DrainLogStream(global::Runtime& runtime, std::string_view stream, std::chrono::steady_clock::time_point deadline);

// `runtime`'s in-process queue as the senders of `host` address it: every
// message appended through it carries "__host" = host. Made on first use.
std::shared_ptr<platform::queue::Queue> LogQueue(global::Runtime& runtime, const std::string& host);

}  // namespace common::storage
