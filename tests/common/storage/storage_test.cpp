// The storage set-up run in this process, as the settings loader runs it:
// at the first load and again at every reload.
#include "common/storage/storage.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "common/global/runtime.h"
#include "common/global/settings.h"
#include "common/storage/captcha_store.h"
#include "platform/cache/cache.h"
#include "platform/locker/locker.h"
#include "platform/queue/memory_queue.h"
#include "redis_env.h"

using namespace std::chrono_literals;
namespace cg = common::global;
namespace storage = common::storage;

namespace {

cg::RedisConnectOptions redis_at(const std::string& addr) {
  cg::RedisConnectOptions o;
  o.Addr = addr;
  return o;
}

std::string closed_addr() { return "127.0.0.1:" + std::to_string(redistest::ClosedPort()); }

// One registry for the whole file, as the process has one: the tests below
// follow what the earlier set-ups left in it.
cg::Runtime& storage_runtime() {
  static cg::Runtime& shared = *new cg::Runtime;
  return shared;
}

void apply(const cg::Settings& s) {
  storage_runtime().SwapSettings(std::make_shared<const cg::Settings>(s));
  storage::Setup(storage_runtime());
}

// Runs first, so that nothing made by the other tests is in the registry
// even when the whole file runs in one process.
TEST(StorageSetup, WithoutRedisSettingsTheCacheIsInMemoryAndNoQueueOrLockerIsMade) {
  apply({});
  ASSERT_TRUE(storage_runtime().GetCacheAdapter());
  EXPECT_EQ(storage_runtime().GetCacheAdapter()->String(), "memory");
  EXPECT_FALSE(storage_runtime().GetQueueAdapter());
  EXPECT_FALSE(storage_runtime().GetLockerAdapter());
  EXPECT_FALSE(storage_runtime().RedisClient());
  // The log streams' queue is there from the first load on.
  EXPECT_TRUE(storage_runtime().GetMemoryQueue());
}

TEST(StorageSetup, CaptchaAnswersServeOneLoginAndAMemoryCacheForgetsThemOnReload) {
  apply({});
  storage::CaptchaStore captcha(storage_runtime());
  ASSERT_TRUE(captcha.Set("id-1", "4821"));
  EXPECT_FALSE(captcha.Verify("id-1", "4822", false));
  EXPECT_EQ(captcha.Get("id-1", false), "4821");
  EXPECT_TRUE(captcha.Verify("id-1", "4821", true));
  EXPECT_FALSE(captcha.Verify("id-1", "4821", true));  // taken by the first login
  EXPECT_FALSE(captcha.Verify("unknown", "", true));

  ASSERT_TRUE(captcha.Set("id-2", "1111"));
  apply({});  // a reload: a new, empty memory cache
  EXPECT_EQ(captcha.Get("id-2", true), "");
}

TEST(StorageSetup, ARedisCacheKeepsCaptchaAnswersForSixHundredSeconds) {
  cg::Settings s;
  s.Cache.Redis = redis_at(redistest::Addr());
  apply(s);
  ASSERT_EQ(storage_runtime().GetCacheAdapter()->String(), "redis");

  auto client = redistest::Connect();
  ASSERT_TRUE(client);
  const std::string id = redistest::Prefix("captcha") + "id";
  ASSERT_TRUE(storage::CaptchaStore(storage_runtime()).Set(id, "0042"));
  EXPECT_EQ(client->Do({"GET", id})->text, "0042");
  auto ttl = client->Do({"TTL", id})->integer;
  EXPECT_GT(ttl, 590);
  EXPECT_LE(ttl, 600);
  EXPECT_EQ(storage::CaptchaStore(storage_runtime()).Get(id, true), "0042");
  EXPECT_EQ(client->Do({"EXISTS", id})->integer, 0);
}

TEST(StorageSetup, OneRedisClientServesCacheQueueAndLockerForTheLifeOfTheRegistry) {
  cg::Settings s;
  s.Cache.Redis = redis_at(redistest::Addr());
  // Their own keys point nowhere: the cache's client is used instead.
  s.Queue.Redis.emplace();
  s.Queue.Redis->RedisConnectOptions = redis_at(closed_addr());
  s.Queue.Redis->Consumer.GroupName = redistest::Prefix("group");
  s.Locker.Redis = redis_at(closed_addr());
  apply(s);
  auto client = storage_runtime().RedisClient();
  ASSERT_TRUE(client);
  EXPECT_EQ(client->Addr(), redistest::Addr());
  ASSERT_TRUE(storage_runtime().GetQueueAdapter());
  EXPECT_EQ(storage_runtime().GetQueueAdapter()->String(), "redis");
  ASSERT_TRUE(storage_runtime().GetLockerAdapter());
  const std::string key = redistest::Prefix("storage-lock") + "k";
  auto lock = storage_runtime().GetLockerAdapter()->Obtain(key, 5s);
  ASSERT_TRUE(lock && *lock) << (lock ? "" : lock.error().text);
  EXPECT_TRUE((*lock)->Release());

  // A reload keeps the client, whatever the keys say now.
  auto first_queue = storage_runtime().GetQueueAdapter();
  s.Cache.Redis = redis_at(closed_addr());
  apply(s);
  EXPECT_EQ(storage_runtime().RedisClient(), client);
  EXPECT_EQ(storage_runtime().GetCacheAdapter()->String(), "redis");
  // The queue was replaced and the one before it shut down.
  EXPECT_NE(storage_runtime().GetQueueAdapter(), first_queue);
  platform::queue::Message m;
  m.stream = redistest::Prefix("storage-stream") + "s";
  m.values = {{"n", 1}};
  auto refused = first_queue->Append(m);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "queue is shut down");
  storage_runtime().GetQueueAdapter()->Shutdown();
}

TEST(StorageSetup, AConfiguredMemoryQueueHasThePoolSizeOfItsSettings) {
  cg::Settings s;
  s.Queue.Memory = cg::QueueMemory{.PoolSize = 5};
  apply(s);
  auto q = std::dynamic_pointer_cast<platform::queue::MemoryQueue>(storage_runtime().GetQueueAdapter());
  ASSERT_TRUE(q);
  EXPECT_EQ(q->Capacity(), 5u);
  // The log streams' queue is another one, with its own size.
  auto log = std::dynamic_pointer_cast<platform::queue::MemoryQueue>(storage_runtime().GetMemoryQueue());
  ASSERT_TRUE(log);
  EXPECT_NE(log, q);
  EXPECT_EQ(log->Capacity(), 10000u);
}

TEST(StorageSetup, TheLogStreamsCarryTheSendersHost) {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<platform::queue::Message> seen;
  storage::StartLogQueue(storage_runtime(),
                         {.login_log = [&](const platform::queue::Message& m) -> std::expected<void, std::string> {
                           std::lock_guard lock(mu);
                           seen.push_back(m);
                           cv.notify_all();
                           return {};
                         }});
  platform::queue::Message m;
  m.stream = std::string(storage::kLoginLogQueue);
  m.values = {{"username", "admin"}, {"status", "2"}};
  ASSERT_TRUE(storage::LogQueue(storage_runtime(), "console.example")->Append(m));
  // A stream without a consumer still takes its messages: they wait for one.
  m.stream = std::string(storage::kOperateLogQueue);
  EXPECT_TRUE(storage::LogQueue(storage_runtime(), "")->Append(m));

  std::unique_lock lock(mu);
  ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return !seen.empty(); }));
  EXPECT_EQ(seen[0].values,
            (boost::json::object{{"username", "admin"}, {"status", "2"}, {"__host", "console.example"}}));
}

}  // namespace
