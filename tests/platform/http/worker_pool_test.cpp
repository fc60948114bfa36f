// The worker pool: every task runs once, a failing task ends only itself,
// the stop runs what was posted before it and drops what comes after.
#include "platform/http/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

#include "wait.h"

namespace {

using namespace std::chrono_literals;
using platform::http::WorkerPool;

TEST(WorkerPoolTest, RunsEveryTaskOnceFromManyPostersAtOnce) {
  for (unsigned threads : {1u, 3u, 16u}) {
    std::atomic<int> runs{0};
    {
      WorkerPool pool(threads);
      std::vector<std::thread> posters;
      for (int p = 0; p < 4; ++p)
        posters.emplace_back([&] {
          for (int i = 0; i < 500; ++i) pool.Post([&] { runs.fetch_add(1); });
        });
      for (auto& t : posters) t.join();
    }  // the pool's end runs what was posted
    EXPECT_EQ(runs.load(), 2000) << threads << " workers";
  }
}

TEST(WorkerPoolTest, TasksRunSideBySideUpToTheNumberOfWorkers) {
  WorkerPool pool(3);
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  std::atomic<int> inside{0}, started{0};
  for (int i = 0; i < 4; ++i)
    pool.Post([&, go] {
      inside.fetch_add(1);
      started.fetch_add(1);
      go.wait();
      inside.fetch_sub(1);
    });
  ASSERT_TRUE(testsupport::WaitUntil([&] { return started.load() >= 3; }, 10s, 2ms));
  std::this_thread::sleep_for(50ms);  // time for a fourth task to start, which it must not
  EXPECT_EQ(started.load(), 3) << "the fourth waits for a free worker";
  release.set_value();
  pool.Join();
  EXPECT_EQ(started.load(), 4);
  EXPECT_EQ(inside.load(), 0);
}

TEST(WorkerPoolTest, AFailingTaskEndsOnlyItself) {
  WorkerPool pool(1);
  pool.Post([] { throw std::runtime_error("boom"); });
  pool.Post([] { throw 42; });
  std::promise<std::thread::id> ran;
  pool.Post([&] { ran.set_value(std::this_thread::get_id()); });
  auto done = ran.get_future();
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready) << "the worker survived both failures";
}

TEST(WorkerPoolTest, JoinRunsWhatWasQueuedAndDropsWhatComesAfter) {
  WorkerPool pool(1);
  std::promise<void> release, entered;
  std::shared_future<void> go = release.get_future().share();
  std::atomic<int> runs{0};
  pool.Post([&, go] {
    entered.set_value();
    go.wait();
  });
  entered.get_future().wait();
  for (int i = 0; i < 10; ++i) pool.Post([&] { runs.fetch_add(1); });
  std::thread joiner([&] { pool.Join(); });
  std::this_thread::sleep_for(20ms);  // for Join to be under way before the first task ends
  release.set_value();
  joiner.join();
  EXPECT_EQ(runs.load(), 10) << "queued before the stop";

  auto held = std::make_shared<int>(0);
  pool.Post([&, held] { runs.fetch_add(1); });
  EXPECT_EQ(held.use_count(), 1) << "a task posted after the stop is dropped at once";
  EXPECT_EQ(runs.load(), 10);
}

}  // namespace
