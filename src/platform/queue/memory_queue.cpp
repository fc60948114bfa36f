/*
 * Keeps a waiting list, a consumer and a thread per stream, under one mutex in a state object that
 * the threads share with the queue. A sender adds its message at the back, after waiting for a
 * place if the list is full; the thread takes from the front, calls the consumer without the lock
 * and repeats a failed call before it turns to the next message. Shutdown raises a flag, wakes the
 * waits and joins the threads. A stream comes into being at its first append or registration, so
 * messages may arrive before their consumer.
 */
#include "platform/queue/memory_queue.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/log/log.h"
#include "platform/queue/tasks.h"

namespace platform::queue {

namespace {
constexpr size_t kDefaultCapacity = 10000;
constexpr std::chrono::seconds kRetryDelays[] = {std::chrono::seconds(1), std::chrono::seconds(2),
                                                 std::chrono::seconds(3)};

}  // namespace

struct MemoryQueue::State {
  struct Stream {
    std::deque<Message> waiting;
    ConsumerFunc consumer;
    std::thread task;
    std::condition_variable has_message;
    std::condition_variable has_room;
    std::condition_variable handled;  // the consumer is done with a message
    bool handling = false;            // a message is in the consumer's hands
    // Counted while in has_room's wait; a sender that finds a place at once
    // holds the lock throughout, so it is never seen counted.
    size_t waiting_senders = 0;
  };

  MemoryQueueOptions options;
  mutable std::mutex mu;
  std::condition_variable stopped_cv;
  bool stopped = false;
  // Holds pointers, so a Stream keeps its address while other streams are added, and the reference
  // its thread works with stays good.
  std::map<std::string, std::unique_ptr<Stream>> streams;

  Stream& stream(const std::string& name) {
    auto& s = streams[name];
    if (!s) s = std::make_unique<Stream>();
    return *s;
  }

  // Waits out a retry delay; false when the queue stops meanwhile.
  bool pause(std::unique_lock<std::mutex>& lock, std::chrono::seconds delay) {
    return !stopped_cv.wait_for(lock, delay, [&] { return stopped; });
  }

  void consume(const std::string& name, Stream& s) {
    std::unique_lock lock(mu);
    for (;;) {
      s.has_message.wait(lock, [&] { return stopped || !s.waiting.empty(); });
      if (stopped) return;
      Message message = std::move(s.waiting.front());
      s.waiting.pop_front();
      // Set under the same lock as the removal, so Drain cannot see an empty list while the
      // message is still on its way to the consumer.
      s.handling = true;
      s.has_room.notify_one();
      for (size_t attempt = 0;; ++attempt) {
        // Copied under the lock for each attempt, so a consumer replaced through Register serves
        // the next retry, and senders are not blocked while it runs.
        ConsumerFunc consumer = s.consumer;
        lock.unlock();
        auto result = Deliver(consumer, message);
        lock.lock();
        if (result) break;
        // Failures at attempts 0, 1 and 2 are followed by delays of 1, 2 and 3 seconds; a failure
        // at attempt 3, the fourth call, finds no delay left.
        if (attempt == std::size(kRetryDelays)) {
          options.log.Error("queue stream " + name + ": message given up after " +
                            std::to_string(std::size(kRetryDelays)) + " retries: " + result.error().text);
          break;
        }
        if (!pause(lock, kRetryDelays[attempt])) {
          options.log.Error("queue stream " + name + ": shut down while retrying a message: " + result.error().text);
          return;
        }
      }
      s.handling = false;
      s.handled.notify_all();
    }
  }
};

MemoryQueue::MemoryQueue(MemoryQueueOptions options) : state_(std::make_shared<State>()) {
  if (options.capacity == 0) options.capacity = kDefaultCapacity;
  state_->options = options;
}

MemoryQueue::~MemoryQueue() { Shutdown(); }

size_t MemoryQueue::Capacity() const { return state_->options.capacity; }

Result<void> MemoryQueue::Append(Message message) {
  auto& st = *state_;
  std::unique_lock lock(st.mu);
  if (st.stopped) return std::unexpected("queue is shut down");
  auto& s = st.stream(message.stream);
  ++s.waiting_senders;
  // Shutdown also ends this wait, so `stopped` is tested before `room`: a wait that ended that way
  // says nothing about a free place.
  bool room = s.has_room.wait_for(lock, st.options.full_wait,
                                  [&] { return st.stopped || s.waiting.size() < st.options.capacity; });
  --s.waiting_senders;
  if (st.stopped) return std::unexpected("queue is shut down");
  if (!room)
    return std::unexpected("queue stream " + message.stream + " is full (" + std::to_string(st.options.capacity) +
                           " waiting messages)");
  s.waiting.push_back(std::move(message));
  s.has_message.notify_one();
  return {};
}

void MemoryQueue::Register(const std::string& stream, ConsumerFunc consumer) {
  auto& st = *state_;
  std::lock_guard lock(st.mu);
  if (st.stopped) return;
  auto& s = st.stream(stream);
  s.consumer = std::move(consumer);
  // The task shares the state, so a queue released by its own consumer
  // does not pull the state away from under that consumer.
  if (!s.task.joinable()) s.task = std::thread([shared = state_, stream, raw = &s] { shared->consume(stream, *raw); });
}

void MemoryQueue::Run() {
  std::unique_lock lock(state_->mu);
  state_->stopped_cv.wait(lock, [&] { return state_->stopped; });
}

void MemoryQueue::Shutdown() {
  auto& st = *state_;
  std::vector<std::thread> tasks;
  {
    std::lock_guard lock(st.mu);
    if (!st.stopped) {
      st.stopped = true;
      for (auto& [name, s] : st.streams) {
        if (!s->waiting.empty())
          st.options.log.Error("queue stream " + name + ": shut down with " + std::to_string(s->waiting.size()) +
                               " waiting messages");
        s->has_message.notify_all();
        s->has_room.notify_all();
        s->handled.notify_all();
      }
      st.stopped_cv.notify_all();
    }
    // Moved out under the lock but joined after its release, because a thread needs the lock to
    // see the stop and leave. A second call finds no joinable thread here.
    for (auto& [name, s] : st.streams)
      if (s->task.joinable()) tasks.push_back(std::move(s->task));
  }
  JoinTasks(tasks);
}

size_t MemoryQueue::Waiting(const std::string& stream) const {
  std::lock_guard lock(state_->mu);
  // Looked up without `stream()`, so that asking about an unknown name does not create it.
  auto it = state_->streams.find(stream);
  return it == state_->streams.end() ? 0 : it->second->waiting.size();
}

bool MemoryQueue::Drain(const std::string& stream, std::chrono::steady_clock::time_point deadline) {
  auto& st = *state_;
  std::unique_lock lock(st.mu);
  auto it = st.streams.find(stream);
  // An unknown stream has nothing to wait for. A known one with messages but no consumer holds the
  // caller until the deadline or the stop.
  if (it == st.streams.end()) return true;
  State::Stream& s = *it->second;
  return s.handled.wait_until(lock, deadline, [&] { return st.stopped || (s.waiting.empty() && !s.handling); });
}

size_t MemoryQueue::WaitingSenders(const std::string& stream) const {
  std::lock_guard lock(state_->mu);
  auto it = state_->streams.find(stream);
  return it == state_->streams.end() ? 0 : it->second->waiting_senders;
}

}  // namespace platform::queue
