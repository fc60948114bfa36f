// The server's wait for the interrupt ends on the interrupt only: closing
// descriptors under it (a stray double close elsewhere in the process) does
// not end it, and the interrupt it returns names who sent it.
#include "cmd/api/interrupt.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every descriptor of this process above standard error.
std::vector<int> open_descriptors() {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  const int own = dirfd(dir);
  while (const dirent* e = readdir(dir)) {
    const int fd = std::atoi(e->d_name);
    if (fd > 2 && fd != own) fds.push_back(fd);
  }
  closedir(dir);
  return fds;
}

TEST(WaitForInterrupt, OnlyTheInterruptEndsItAndItNamesTheSender) {
  cmd::api::BlockInterrupt();  // before the waiter starts, as the server does
  std::atomic<bool> returned{false};
  cmd::api::Interrupt got;
  std::thread waiter([&] {
    got = cmd::api::WaitForInterrupt();
    returned = true;
  });

  // Another thread closes whatever the process holds open, twice.
  std::thread closer([] {
    for (int round = 0; round < 2; ++round)
      for (int fd : open_descriptors()) ::close(fd);
  });
  closer.join();
  EXPECT_FALSE(returned);

  ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
  waiter.join();
  EXPECT_EQ(got.signal, SIGINT);
  EXPECT_EQ(got.sender, ::getpid());
  EXPECT_EQ(cmd::api::Describe(got), "signal SIGINT from pid " + std::to_string(::getpid()));
}

}  // namespace
