// What the queue adapters share about running consumers.
#pragma once

#include <expected>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/queue/queue.h"
#include "platform/result/result.h"

namespace platform::queue {

// Hands a message to its consumer; a consumer that throws counts as one
// that failed, so a bad message cannot end the consumer task.
Result<void> Deliver(const ConsumerFunc& consumer, const Message& message);

// Waits for the tasks to end. A task that shuts its own queue down cannot
// wait for itself: it is let go instead.
void JoinTasks(std::vector<std::thread>& tasks);

// Stops an adapter's tasks: marks its state stopped and wakes every wait
// under the state's lock, then waits for the tasks outside it, since a task
// takes the lock on its way out. `state` has `mu`, `stopped`, `wake` and
// `tasks`.
template <class State>
void StopTasks(State& state) {
  std::vector<std::thread> tasks;
  {
    std::lock_guard lock(state.mu);
    state.stopped = true;
    state.wake.notify_all();
    tasks.swap(state.tasks);
  }
  JoinTasks(tasks);
}

// This machine's host name, which names this process to a queue server
// (consumer name, client id); "brandel" when it cannot be read.
std::string HostName();

}  // namespace platform::queue
