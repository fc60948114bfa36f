// Who may touch a connection's socket and buffers now: its I/O thread, one
// worker, or nobody while it waits for its client with the workers
// (parked). Exactly one holds it at a time, and only the holder hands it
// on, through one of the transitions below; each checks, in debug and
// sanitizer builds, that it starts where it should. The exchange that
// records a hand-over also orders what the giver wrote before it before
// what the taker reads after it, whatever carried the hand-over (a post to
// the I/O thread, a task, the workers' wait).
//
// Two things reach a connection without holding it, from its I/O thread:
// the stop and the read limit. Neither touches its buffers; a parked
// connection they end has its socket shut (Session::end_parked), and the
// worker that the shut socket wakes hands it back to be closed. A
// connection's descriptor is closed only when the connection itself ends,
// once nothing holds it, so it is never another one's when a thread that
// does not hold the connection (or has just handed it on) still uses it.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>

#if !defined(NDEBUG) || defined(BRANDEL_SANITIZE)
#define BRANDEL_HTTP_CHECK_OWNER 1
#endif

namespace platform::http::session {

enum class Holder : unsigned char { kIoThread, kWorker, kParked };

class Owner {
 public:
  Holder Now() const { return holder_.load(); }
  bool Parked() const { return Now() == Holder::kParked; }

  // The I/O thread posts the connection's request to a worker.
  void IoThreadToWorker() { move(Holder::kIoThread, Holder::kWorker, "to a worker"); }
  // A worker leaves the connection waiting for its client with the workers.
  void WorkerToParked() { move(Holder::kWorker, Holder::kParked, "parked"); }
  // The client's bytes or its end woke a worker for a parked connection;
  // or the workers' wait refused it, and the worker that parked it keeps it.
  void ParkedToWorker() { move(Holder::kParked, Holder::kWorker, "woken"); }
  // A worker hands the connection back to its I/O thread.
  void WorkerToIoThread() { move(Holder::kWorker, Holder::kIoThread, "to the I/O thread"); }
  // The stop, once every worker and I/O thread has ended: whoever lets go
  // of a connection still parked.
  void ParkedToStop() { move(Holder::kParked, Holder::kIoThread, "let go at the stop"); }

 private:
  void move([[maybe_unused]] Holder from, Holder to, [[maybe_unused]] const char* what) {
    [[maybe_unused]] const Holder was = holder_.exchange(to);
#ifdef BRANDEL_HTTP_CHECK_OWNER
    if (was != from) {
      std::fprintf(stderr, "http: a connection handed on (%s) from holder %d, not %d\n", what, static_cast<int>(was),
                   static_cast<int>(from));
      std::abort();
    }
#endif
  }

  std::atomic<Holder> holder_{Holder::kIoThread};
};

}  // namespace platform::http::session
