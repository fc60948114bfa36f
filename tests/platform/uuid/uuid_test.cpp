#include "platform/uuid/uuid.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

bool is_version_4(const std::string& id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return id[14] == '4' && std::string("89ab").find(id[19]) != std::string::npos;
}

// Ids are drawn from blocks of random bytes: more than one block's worth on
// several threads at once must still be well formed and never repeat.
TEST(Uuid, IdsAreVersion4AndNeverRepeatAcrossThreadsAndBlocks) {
  std::mutex mu;
  std::set<std::string> seen;
  size_t made = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      std::vector<std::string> mine;
      for (int i = 0; i < 1000; ++i) mine.push_back(platform::uuid::NewRandom());
      std::lock_guard lock(mu);
      for (auto& id : mine) {
        EXPECT_TRUE(is_version_4(id)) << id;
        seen.insert(id);
        ++made;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(seen.size(), made);
}

// A child process does not hand out the ids its parent is about to.
TEST(Uuid, AForkedChildDrawsIdsOfItsOwn) {
  platform::uuid::NewRandom();  // the block is drawn
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string id = platform::uuid::NewRandom();
    const ssize_t written = write(pipe_fds[1], id.data(), id.size());
    _exit(written == static_cast<ssize_t>(id.size()) ? 0 : 1);
  }
  const std::string parent = platform::uuid::NewRandom();
  char buffer[36];
  ASSERT_EQ(read(pipe_fds[0], buffer, sizeof(buffer)), 36);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_NE(std::string(buffer, 36), parent);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
