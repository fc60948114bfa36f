// Everything the game side holds for the life of the process: its
// configuration, its MongoDB clients, its message-bus connection, its MySQL
// and Redis pools and endpoints, and the game server registry. Built once
// at start-up (game::Init and the start-up's pool steps) before any other
// task exists, and read without a lock afterwards; the pool managers and
// the registry guard their own maps, which change at run time. The
// process's own is never destroyed, so its pools stay open until the
// process ends. A test builds its own and makes it current for its scope
// (ScopedState).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/state/game_server_info.h"
#include "platform/mongo/client.h"
#include "platform/nats/nats.h"
#include "platform/outbox/outbox.h"
#include "server_tool/pools.h"
#include "util/current.h"

namespace app::admin::game {

using MongoClient = std::shared_ptr<platform::mongo::Client>;

// Game-master commands that may wait for their turn: with a game side that
// takes 5 s per command, a good twenty minutes of them; more would be stale
// before they go out.
inline constexpr std::size_t kGameMasterQueue = 256;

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
  // The game's MySQL and Redis pools and its endpoints, by environment.
  server_tool::Pools pools;
  // The game server registry, over the pool "Module" of pools.
  GameServerInfoManager gameServerInfoManager{pools.dbPoolManager};
  // Posts the game-master commands that follow an operator's change, one
  // at a time on a thread of its own, in the order they were handed (once
  // each answer had left); Stop() ends it at shutdown.
  platform::outbox::Outbox gameMasterSender{kGameMasterQueue};
};

// The current state: the process's own unless a ScopedState is alive.
inline State& Current() { return util::Current<State>::Get(); }

// Makes a state current until destroyed, then restores the one before.
using ScopedState = util::Current<State>::Scope;

}  // namespace app::admin::game
