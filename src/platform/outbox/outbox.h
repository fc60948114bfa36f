// Work that callers hand off so as not to wait for it (posts to a peer
// that may stall, for one): run one at a time, in the order of its places
// in line, on a thread of its own that starts with the first place taken.
// At most `capacity` places wait behind the piece running; a full or
// stopped outbox refuses at once, so a caller never blocks on it and a
// stalled peer costs one thread and the waiting pieces, never the callers.
//
// A place can be taken before its work is known (Reserve) and filled later
// from another thread: the pieces still run in the order their places were
// taken. A request takes its place while it is served and fills it once its
// answer has left, so the next request of the same client, served sooner on
// another thread, still goes after it.
//
//   platform::outbox::Outbox out(256);
//   if (out.Hand([url](std::stop_token stop) { post(url, stop); }) != Handed::kQueued) log("dropped");
//
//   auto place = out.Reserve();   // while the request is served
//   ...                           // the answer leaves
//   place.Fill(work);             // runs after every place taken before
//   ...
//   out.Stop(std::chrono::steady_clock::now() + 5s);  // at shutdown
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace platform::outbox {

enum class Handed {
  kQueued,
  kFull,     // `capacity` places wait already
  kStopped,  // Stop has been called (or a place was dropped by it)
};

// A piece of work; it should end early (as a failure of its own) once its
// token asks it to.
using Work = std::function<void(std::stop_token)>;

class Outbox;

// A place in an outbox's line, held until it is filled or given up. The
// sender waits at an unfilled place, so a ticket must be filled or dropped
// soon; destroyed unfilled it gives its place up and the pieces behind it
// go on. It must not outlive its outbox.
class Ticket {
 public:
  // Holds no place; Fill refuses with kStopped.
  Ticket() = default;
  Ticket(Ticket&& other) noexcept;
  Ticket& operator=(Ticket&& other) noexcept;
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;
  ~Ticket();

  // Puts `work` in the place (once): kQueued. A ticket without a place
  // refuses with the reason it got none; a place Stop dropped at its
  // deadline refuses with kStopped. Never blocks on the sender.
  Handed Fill(Work work);
  // Whether the ticket holds a place still to fill.
  bool holds_place() const { return outbox_ != nullptr; }

 private:
  friend class Outbox;
  Ticket(Outbox* outbox, std::uint64_t number) : outbox_(outbox), number_(number) {}
  explicit Ticket(Handed refused) : refused_(refused) {}
  void give_up();

  Outbox* outbox_ = nullptr;
  std::uint64_t number_ = 0;
  Handed refused_ = Handed::kStopped;
};

class Outbox {
 public:
  explicit Outbox(std::size_t capacity);
  // Stop() with no time left: the running piece is asked to end, the rest dropped.
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Takes the next place in line, or, full or stopped, gives a ticket with
  // none that refuses when filled. Never blocks.
  Ticket Reserve();
  // Queues `work` behind every place taken before, or refuses it: Reserve
  // and Fill at once. Never blocks.
  Handed Hand(Work work);

  // Takes no more places and runs what waits until `deadline`, waiting for
  // unfilled places to be filled or given up meanwhile; no piece begins
  // once it has passed. Then asks the running piece to end through its
  // token (a piece should end at once), drops the places still waiting
  // (filled or not) and joins the thread. Returns the number dropped. Later
  // calls return 0.
  std::size_t Stop(std::chrono::steady_clock::time_point deadline);

  std::size_t capacity() const { return capacity_; }
  // Places taken and not yet begun, filled or not.
  std::size_t Waiting() const;

 private:
  friend class Ticket;
  Handed fill(std::uint64_t number, Work work);
  void give_up(std::uint64_t number);
  void run(std::stop_token stop);

  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable_any changed_;
  // The places waiting, by the order taken; an unfilled one holds no work.
  std::map<std::uint64_t, std::optional<Work>> line_;
  std::uint64_t next_number_ = 0;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point deadline_;  // Stop's
  bool drained_ = false;                            // the thread has ended
  std::jthread thread_;                             // started by the first place taken
};

}  // namespace platform::outbox
