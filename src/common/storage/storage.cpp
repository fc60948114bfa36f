/*
 * Builds the cache, the configured queue and the locker from the settings and places each in the
 * runtime. Setup drives it in that order and starts the queue's run thread only after all three
 * steps have passed. The parts backed by Redis share one client through shared_client: the first
 * part to ask makes it from its own connection options, and later parts get that client whatever
 * their options say. The helpers return errors as results, and Setup alone turns them into the end
 * of the process.
 */
#include "common/storage/storage.h"

#include <thread>

#include "common/global/runtime.h"
#include "common/global/settings.h"
#include "platform/cache/cache.h"
#include "platform/locker/locker.h"
#include "platform/log/log.h"
#include "platform/queue/memory_queue.h"
#include "platform/queue/nsq.h"
#include "platform/queue/redis_streams.h"
#include "platform/redis/redis.h"
#include "platform/result/result.h"

namespace common::storage {

namespace {
using common::global::RedisConnectOptions;
}  // namespace

platform::redis::Options RedisOptions(const RedisConnectOptions& o) {
  platform::redis::Options out;
  out.network = o.Network.empty() ? "tcp" : o.Network;
  out.addr = o.Addr;
  out.username = o.Username;
  out.password = o.Password;
  out.db = o.DB;
  // Clamped while still 64 bits wide, so the cast to int cannot wrap: 5000000000 becomes 100000
  // and -1 becomes 0.
  out.pool_size = static_cast<int>(std::clamp<int64_t>(o.PoolSize, 0, 100000));
  out.max_retries = static_cast<int>(std::clamp<int64_t>(o.MaxRetries, 0, 100));
  // A TLS section whose three fields are all empty counts as no TLS.
  out.tls = o.Tls && (!o.Tls->Cert.empty() || !o.Tls->Key.empty() || !o.Tls->Ca.empty());
  return out;
}

namespace {

// The shared client, made from `own` when there is none yet.
global::Made<platform::redis::Client> shared_client(global::Runtime& runtime, const RedisConnectOptions& own) {
  // The callback captures by reference, so `own` has to stay valid while RedisClient runs; its
  // error becomes the result of the whole call.
  return runtime.RedisClient([&]() -> global::Made<platform::redis::Client> {
    auto made = platform::redis::Client::Connect(RedisOptions(own));
    if (!made) return std::unexpected(made.error().message);
    return *made;
  });
}

platform::Result<std::shared_ptr<platform::cache::Cache>> make_cache(global::Runtime& runtime,
                                                                     const global::Cache& settings) {
  // This makes a new, empty memory cache on each call, so running Setup again drops the values
  // held by the one before.
  if (!settings.Redis) return std::make_shared<platform::cache::MemoryCache>();
  return shared_client(runtime, *settings.Redis)
      .and_then([](const std::shared_ptr<platform::redis::Client>& client)
                    -> platform::Result<std::shared_ptr<platform::cache::Cache>> {
        // A client kept from an earlier load is tried again too: a cache that
        // cannot answer now is a set-up failure.
        if (auto pong = client->Do({"PING"}); !pong) return platform::Fault(pong.error().message);
        return std::make_shared<platform::cache::RedisCache>(client);
      });
}

platform::queue::RedisStreamsOptions streams_options(const global::Runtime& runtime, const global::QueueRedis& q) {
  platform::queue::RedisStreamsOptions o;
  o.log = runtime.Log();
  o.stream_max_length = q.Producer.StreamMaxLength;
  o.approximate_max_length = q.Producer.ApproximateMaxLength;
  o.consumer_name = q.Consumer.Name;
  o.group_name = q.Consumer.GroupName;
  // The settings give this and the two intervals below as plain numbers, read here as whole
  // seconds.
  o.visibility_timeout = std::chrono::seconds(q.Consumer.VisibilityTimeout);
  o.blocking_timeout = std::chrono::seconds(q.Consumer.BlockingTimeout);
  o.reclaim_interval = std::chrono::seconds(q.Consumer.ReclaimInterval);
  o.buffer_size = q.Consumer.BufferSize;
  o.concurrency = q.Consumer.Concurrency;
  return o;
}

platform::queue::NsqOptions nsq_options(const global::Runtime& runtime, const global::NSQOptions& n) {
  platform::queue::NsqOptions o;
  o.log = runtime.Log();
  o.addresses = n.Addresses;
  o.channel_prefix = n.ChannelPrefix;
  o.dial_timeout = std::chrono::seconds(n.DialTimeout);
  o.read_timeout = std::chrono::seconds(n.ReadTimeout);
  o.write_timeout = std::chrono::seconds(n.WriteTimeout);
  o.max_in_flight = n.MaxInFlight;
  return o;
}

platform::Result<std::shared_ptr<platform::queue::Queue>> make_queue(global::Runtime& runtime,
                                                                     const global::Queue& settings) {
  // Turns a pointer to a concrete queue into one to the base class, so that the Redis and NSQ
  // branches end in the type this function returns.
  const auto as_queue = [](std::shared_ptr<platform::queue::Queue> q) { return q; };
  // When the settings name several queues, Redis wins over NSQ and NSQ over memory.
  if (settings.Redis)
    return shared_client(runtime, settings.Redis->RedisConnectOptions)
        .and_then([&](const std::shared_ptr<platform::redis::Client>& client) {
          return platform::queue::RedisStreamsQueue::Make(client, streams_options(runtime, *settings.Redis));
        })
        .transform(as_queue);
  if (settings.NSQ) return platform::queue::NsqQueue::Make(nsq_options(runtime, *settings.NSQ)).transform(as_queue);
  platform::queue::MemoryQueueOptions o;
  // Memory is read without a test: Setup calls this only when one of the three is set, and the
  // other two have been ruled out above.
  o.capacity = settings.Memory->PoolSize;
  o.log = runtime.Log();
  return std::make_shared<platform::queue::MemoryQueue>(o);
}

platform::Result<std::shared_ptr<platform::locker::Locker>> make_locker(global::Runtime& runtime,
                                                                        const RedisConnectOptions& own) {
  // The client is taken as it stands; the PING is made only on the cache's path.
  return shared_client(runtime, own).transform([](const std::shared_ptr<platform::redis::Client>& client) {
    return std::make_shared<platform::locker::Locker>(client);
  });
}
}  // namespace

void Setup(global::Runtime& runtime) {
  // Held for the whole function, because `q` below refers into it.
  auto settings = runtime.SettingsInForce();

  auto cache = make_cache(runtime, settings->Cache);
  if (!cache) platform::log::StdFatal("cache setup error, " + cache.error().text + "\n");
  runtime.SetCacheAdapter(*cache);

  std::shared_ptr<platform::queue::Queue> queue;
  const auto& q = settings->Queue;
  if (q.Memory || q.Redis || q.NSQ) {
    // The queue in force is shut down before its successor is made. When the settings name no
    // queue this block is skipped, and an earlier queue stays registered and is not shut down.
    if (auto previous = runtime.GetQueueAdapter()) previous->Shutdown();
    auto made = make_queue(runtime, q);
    if (!made) platform::log::StdFatal("queue setup error, " + made.error().text + "\n");

    queue = *made;
    runtime.SetQueueAdapter(queue);
  }

  // Without a Redis entry the runtime's locker is left as it is.
  if (settings->Locker.Redis) {
    auto locker = make_locker(runtime, *settings->Locker.Redis);
    if (!locker) platform::log::StdFatal("locker setup error, " + locker.error().text + "\n");
    runtime.SetLockerAdapter(*locker);
  }

  // Run gets a thread of its own so that Setup can return, and the captured pointer keeps the
  // queue alive for it even after a later Setup registers another.
  if (queue) std::thread([queue] { queue->Run(); }).detach();

  // The log streams' queue is made once, whatever the settings say, so that
  // senders find it in the registry from the first load on.
  LogQueue(runtime, "");
}

}  // namespace common::storage
