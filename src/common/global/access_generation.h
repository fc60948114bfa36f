// How often what is kept of users' and roles' rows went stale: it moves on
// every role change this process announces, on every notice on "/casbin"
// and every time that subscription is made, and on every change of a user
// made by this process. Whatever is kept of them (the token checks' reads)
// is dropped once it moved. One per runtime registry; safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace common::global {

class AccessGeneration {
 public:
  uint64_t Now() const { return n_.load(std::memory_order_acquire); }
  void Moved() { n_.fetch_add(1, std::memory_order_acq_rel); }

 private:
  std::atomic<uint64_t> n_{0};
};

}  // namespace common::global
