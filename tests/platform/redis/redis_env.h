// The Redis of the test services, and key names no other test run uses.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/redis/redis.h"

namespace redistest {

inline std::string Addr() {
  const char* a = std::getenv("BRANDEL_REDIS_ADDR");
  if (a == nullptr || *a == '\0') {
    ADD_FAILURE() << "BRANDEL_REDIS_ADDR is not set; run eval \"$(scripts/services start)\" first";
    return "127.0.0.1:1";
  }
  return a;
}

// "brandel-test:<what>:<pid>:<n>:" — unique per process and call.
inline std::string Prefix(const std::string& what) {
  static std::atomic<int> n{0};
  return "brandel-test:" + what + ":" + std::to_string(getpid()) + ":" + std::to_string(n++) + ":";
}

inline std::shared_ptr<platform::redis::Client> Connect(platform::redis::Options o = {}) {
  o.addr = Addr();
  auto c = platform::redis::Client::Connect(o);
  if (!c) {
    ADD_FAILURE() << "cannot reach the test Redis at " << o.addr << ": " << c.error().message;
    return nullptr;
  }
  return *c;
}

// A loopback port that nothing listens on (testsupport::ReservePort).
int ClosedPort();

}  // namespace redistest
