// Work that callers hand off so as not to wait for it (posts to a peer
// that may stall, for one): run one at a time, in the order handed, on a
// thread of its own that starts with the first hand-over. At most
// `capacity` pieces wait behind the one running; a full or stopped outbox
// refuses at once, so a caller never blocks on it and a stalled peer costs
// one thread and the waiting pieces, never the callers.
//
//   platform::outbox::Outbox out(256);
//   if (out.Hand([url](std::stop_token stop) { post(url, stop); }) != Handed::kQueued) log("dropped");
//   ...
//   out.Stop(std::chrono::steady_clock::now() + 5s);  // at shutdown
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace platform::outbox {

enum class Handed {
  kQueued,
  kFull,     // `capacity` pieces wait already
  kStopped,  // Stop has been called
};

class Outbox {
 public:
  // A piece of work; it should end early (as a failure of its own) once
  // its token asks it to.
  using Work = std::function<void(std::stop_token)>;

  explicit Outbox(std::size_t capacity);
  // Stop() with no time left: the running piece is asked to end, the rest dropped.
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Queues `work` behind everything handed before, or refuses it. Never blocks.
  Handed Hand(Work work);

  // Takes no more work and runs what waits until `deadline`; then asks the
  // running piece to end through its token, drops the pieces still waiting
  // and joins the thread. Returns the number dropped. Later calls return 0.
  std::size_t Stop(std::chrono::steady_clock::time_point deadline);

  std::size_t capacity() const { return capacity_; }
  // Pieces handed and not yet begun.
  std::size_t Waiting() const;

 private:
  void run(std::stop_token stop);

  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable_any changed_;
  std::deque<Work> waiting_;
  bool stopping_ = false;
  bool drained_ = false;  // the thread has ended
  std::jthread thread_;   // started by the first hand-over
};

}  // namespace platform::outbox
