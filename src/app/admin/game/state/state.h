// Everything the game side holds for the life of the process: its
// configuration, its MongoDB clients and its message-bus connection. Built
// once at start-up (game::Init) before any other task exists, and read
// without a lock afterwards. A test builds its own and makes it current for
// its scope (ScopedState).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/admin/game/conf/game_conf.h"
#include "platform/mongo/client.h"
#include "platform/nats/nats.h"

namespace app::admin::game {

using MongoClient = std::shared_ptr<platform::mongo::Client>;

// One game server's client with the database name of the settings entry
// that opened it, so that a server's name is never paired with the client
// of another entry of the same id.
struct ServerClient {
  MongoClient client;
  std::string DBName;
};

// A handler of one bus message id: the envelope's ServerId and Data.
using MsgHandle = std::function<void(int64_t server_id, const std::string& data)>;

struct State {
  conf::GameConfig GameConf;
  // Of GlobalMongoDBUrl; users address the database GlobalDb. Absent when it
  // did not open: an operation that needs it fails as its own failed query would.
  MongoClient globalClient;
  // Of StaticsMongoDbUrl; users address the database StaticsDb.
  MongoClient staticsClient;
  // Game server id -> its client; only servers whose client opened.
  std::map<uint32_t, ServerClient> serverClient;
  // Message id -> handler; ships empty.
  std::map<uint32_t, MsgHandle> msgHandleMap;
  // The bus connection; absent when it could not be made at start.
  std::unique_ptr<platform::nats::Connection> natsConnection;
};

// The current state: the process's own unless a ScopedState is alive.
State& Current();

// Makes `state` current until destroyed, then restores the one before.
// Made before the tasks that read the state start, and destroyed after they
// ended.
class ScopedState {
 public:
  explicit ScopedState(State& state);
  ~ScopedState();
  ScopedState(const ScopedState&) = delete;
  ScopedState& operator=(const ScopedState&) = delete;

 private:
  State* previous_;
};

}  // namespace app::admin::game
