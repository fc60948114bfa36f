// The websocket hub: the connected clients by id and channel, and three
// loops, each a thread of its own, that apply what the handlers ask for:
//   - registration: adds and removes clients (a client that registers under
//     an id and channel already taken replaces the earlier one, which is
//     closed);
//   - delivery: hands a message to the one client of an id and channel;
//   - broadcast: hands a message to every client.
// The handlers only queue requests, so they never wait for a loop; the
// loops hand messages to connections, which write them asynchronously.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform::websocket {

// One connected client as the hub sees it. Calls come from the hub's
// loops and must not block.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual void Send(std::string text) = 0;
  // Closes the connection (a close frame, then the socket).
  virtual void Close() = 0;
  // Called once the hub holds the client, so messages sent to it from now
  // on reach it.
  virtual void Registered() {}
};

class Hub {
 public:
  Hub();
  // Stops the loops; connections still held are closed.
  ~Hub();
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  // Starts the three loops; later calls do nothing.
  void Start();

  void Register(std::string id, std::string channel, std::shared_ptr<Connection> connection);
  // Removes (and closes) the client of id and channel. With `only`, the
  // client is removed only when it is that connection, so a connection that
  // ends does not remove the one that replaced it.
  void Unregister(std::string id, std::string channel, const Connection* only = nullptr);
  void SendTo(std::string id, std::string channel, std::string text);
  void Broadcast(std::string text);

  std::size_t Size() const;
  bool Has(const std::string& id, const std::string& channel) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform::websocket
