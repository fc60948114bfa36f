// Everything the game side holds for the life of the process: its
// configuration, its MongoDB clients, its message-bus connection, its MySQL
// and Redis pools and endpoints, and the game server registry. Start-up
// builds one (game::Init and its pool steps) before any other task exists
// and hands it to the route trees and jobs that use it; it is read without
// a lock afterwards; the pool managers and the registry guard their own
// maps, which change at run time. Start-up's is never destroyed, so its
// pools stay open until the process ends. A test builds its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/dao/ltv.h"
#include "app/admin/game/pools/pools.h"
#include "app/admin/game/state/game_server_info.h"
#include "common/service/unique_guard.h"
#include "platform/log/log.h"
#include "platform/mongo/client.h"
#include "platform/nats/nats.h"
#include "platform/outbox/outbox.h"

namespace app::admin::game {

using dao::MongoClient;
using dao::ServerClient;

// Game-master commands that may wait for their turn: with a game side that
// takes 5 s per command, a good twenty minutes of them; more would be stale
// before they go out.
inline constexpr std::size_t kGameMasterQueue = 256;

// A handler of one bus message id: the envelope's ServerId and Data.
using MsgHandle = std::function<void(int64_t server_id, const std::string& data)>;

struct State {
  conf::GameConfig GameConf;
  // The clients opened for the connection strings of GameConf, one per text.
  platform::mongo::ClientRegistry mongoClients;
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
  pools::Pools pools;
  // The game server registry, over the pool "Module" of pools.
  GameServerInfoManager gameServerInfoManager{pools.dbPoolManager};
  // Posts the game-master commands that follow an operator's change, one
  // at a time on a thread of its own, in the order their places were taken
  // (while each request was served; filled once its answer had left);
  // Stop() ends it at shutdown.
  platform::outbox::Outbox gameMasterSender{kGameMasterQueue};
  // The levelled logger the game's reads write their failures through
  // (start-up's; the default output's in a test that sets none).
  platform::log::Logger log;
  // The turns of the writers of one record (dao::GameDb::writers).
  std::shared_ptr<common::service::UniqueGuard> writers = std::make_shared<common::service::UniqueGuard>();
  // The LTV matrix rebuilds over the global database, one at a time; the
  // jobs that run them hold the state read-only.
  mutable dao::globalAccountDao::LTVRebuilds ltvRebuilds;
  // Taken by every change of an account's link in the Redis pool "User",
  // so that the two writes of one change never interleave with another's
  // (an unlink's read of the old link included).
  std::mutex accountLinkChanges;
};

// The state's global database (GlobalDb) and statistics database
// (StaticsDb), each for a unit of work of its own.
inline dao::GameDb GlobalOf(const State& state) {
  dao::GameDb db{state.globalClient, state.GameConf.GlobalDb, state.log};
  db.writers = state.writers;
  return db;
}
inline dao::GameDb StaticsOf(const State& state) {
  dao::GameDb db{state.staticsClient, state.GameConf.StaticsDb, state.log};
  db.writers = state.writers;
  return db;
}
// Both, sharing one unit's failures (dao::GameDbs).
inline dao::GameDbs DatabasesOf(const State& state) {
  dao::GameDbs dbs{GlobalOf(state), StaticsOf(state)};
  dbs.statics.outages = dbs.global.outages;
  return dbs;
}

// Opens every client of the state's GameConf into it (dao::OpenClients),
// from its registry.
inline void InitDBClient(State& state) {
  auto opened = dao::OpenClients(state.mongoClients, state.GameConf);
  state.globalClient = std::move(opened.global);
  state.staticsClient = std::move(opened.statics);
  state.serverClient = std::move(opened.servers);
}

}  // namespace app::admin::game
