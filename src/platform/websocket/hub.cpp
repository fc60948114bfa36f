/*
 * Keeps the table of connected clients and moves work from callers to three threads through one
 * queue each. Public calls that change or send only push a request; the matching loop later takes
 * the table lock, picks the connections concerned, releases the lock and then calls them. Order
 * holds within a queue but not between queues, so a message queued just after Register may be
 * looked up before the client is in the table. Requests pushed before Start wait in their queues.
 */
#include "platform/websocket/hub.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace platform::websocket {

namespace {

// A queue that one loop drains; pop waits until an item arrives or the
// queue is stopped.
template <class T>
class LoopQueue {
 public:
  void push(T item) {
    {
      std::lock_guard guard(lock_);
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
  }
  std::optional<T> pop() {
    std::unique_lock guard(lock_);
    ready_.wait(guard, [&] { return stopped_ || !items_.empty(); });
    // Empty here means stopped. Items queued before the stop are still handed out first, so a loop
    // finishes its backlog before it ends.
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }
  void stop() {
    {
      std::lock_guard guard(lock_);
      stopped_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool stopped_ = false;
};

using Key = std::pair<std::string, std::string>;  // id, channel

// One request to add or remove a client; both kinds share a queue so that they apply in the order
// they were made.
struct Membership {
  Key key;
  std::shared_ptr<Connection> connection;  // null: remove
  const Connection* only = nullptr;
};

struct Delivery {
  Key key;
  std::string text;
};

}  // namespace

struct Hub::State {
  mutable std::mutex clients_lock;
  std::map<Key, std::shared_ptr<Connection>> clients;

  LoopQueue<Membership> memberships;
  LoopQueue<Delivery> deliveries;
  LoopQueue<std::string> broadcasts;

  std::once_flag started;
  std::vector<std::thread> loops;

  void registration_loop() {
    while (auto m = memberships.pop()) {
      std::shared_ptr<Connection> closed;
      std::shared_ptr<Connection> added;
      {
        std::lock_guard guard(clients_lock);
        auto it = clients.find(m->key);
        if (m->connection) {
          if (it != clients.end()) {
            // When the same connection registers again, closed and added end up equal, and the
            // test below keeps it from being closed.
            closed = std::exchange(it->second, m->connection);
          } else {
            clients.emplace(m->key, m->connection);
          }
          added = m->connection;
        } else if (it != clients.end() && (!m->only || it->second.get() == m->only)) {
          // Moving the pointer out before the erase keeps the connection alive until Close is
          // called after the lock is released.
          closed = std::move(it->second);
          clients.erase(it);
        }
      }
      // Outside the lock: connections post their work and never call back
      // into the hub synchronously, but a slow one must not hold the table.
      if (closed && closed != added) closed->Close();
      // Comes after the insertion, so a message looked up from here on can find the client.
      if (added) added->Registered();
    }
  }

  void delivery_loop() {
    while (auto d = deliveries.pop()) {
      std::shared_ptr<Connection> target;
      {
        std::lock_guard guard(clients_lock);
        if (auto it = clients.find(d->key); it != clients.end()) target = it->second;
      }
      // With no client under the key, the message is dropped.
      if (target) target->Send(std::move(d->text));
    }
  }

  void broadcast_loop() {
    while (auto text = broadcasts.pop()) {
      // The copied pointers keep each connection alive while it is sent to, even if it is removed
      // meanwhile.
      std::vector<std::shared_ptr<Connection>> targets;
      {
        std::lock_guard guard(clients_lock);
        targets.reserve(clients.size());
        for (const auto& [key, connection] : clients) targets.push_back(connection);
      }
      for (const auto& target : targets) target->Send(*text);
    }
  }
};

Hub::Hub() : state_(std::make_unique<State>()) {}

Hub::~Hub() {
  state_->memberships.stop();
  state_->deliveries.stop();
  state_->broadcasts.stop();
  // The loops use State through a raw pointer, so they must end before it is destroyed. After the
  // joins no loop can touch clients, and the closing below needs no lock.
  for (auto& loop : state_->loops) loop.join();
  for (auto& [key, connection] : state_->clients) connection->Close();
}

void Hub::Start() {
  std::call_once(state_->started, [this] {
    state_->loops.emplace_back([s = state_.get()] { s->registration_loop(); });
    state_->loops.emplace_back([s = state_.get()] { s->delivery_loop(); });
    state_->loops.emplace_back([s = state_.get()] { s->broadcast_loop(); });
  });
}

void Hub::Register(std::string id, std::string channel, std::shared_ptr<Connection> connection) {
  // A null connection in the queue means removal, so letting one through would unregister the
  // client.
  if (!connection) return;
  state_->memberships.push({{std::move(id), std::move(channel)}, std::move(connection), nullptr});
}

void Hub::Unregister(std::string id, std::string channel, const Connection* only) {
  // The loop only compares the address in only and never follows it, so that connection may
  // already be gone.
  state_->memberships.push({{std::move(id), std::move(channel)}, nullptr, only});
}

void Hub::SendTo(std::string id, std::string channel, std::string text) {
  state_->deliveries.push({{std::move(id), std::move(channel)}, std::move(text)});
}

void Hub::Broadcast(std::string text) { state_->broadcasts.push(std::move(text)); }

// Counts what the registration loop has applied; requests still queued do not show, and the same
// holds for Has.
std::size_t Hub::Size() const {
  std::lock_guard guard(state_->clients_lock);
  return state_->clients.size();
}

bool Hub::Has(const std::string& id, const std::string& channel) const {
  std::lock_guard guard(state_->clients_lock);
  return state_->clients.contains({id, channel});
}

}  // namespace platform::websocket
