/*
 * A thin layer between the process and the game state: each function passes the caller's State, or
 * the global database drawn from it, to the code that does the work. The two jobs return the dao
 * layer's result unchanged.
 */
#include "app/admin/game/game.h"

#include <string>

#include "app/admin/game/areas/nat_service.h"
#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/dashboard_dao.h"
#include "app/admin/game/dao/ltv.h"
#include "common/service/error.h"
#include "platform/log/simple.h"

namespace app::admin::game {

void Init(State& state) {
  conf::InitConf(state.GameConf);
  InitDBClient(state);
  areas::InitNatService(state);
}

void Stop(State& state, std::chrono::steady_clock::time_point deadline) {
  // Prints only when commands were dropped, so a shutdown that posted everything stays silent.
  if (const std::size_t dropped = state.gameMasterSender.Stop(deadline); dropped > 0)
    platform::log::simple::Print(std::to_string(dropped) + " game-master commands dropped at shutdown");
}

common::service::Result<> GenerateLTVData(const State& state) {
  return dao::globalAccountDao::GenerateLTVData(GlobalOf(state), state.ltvRebuilds);
}

common::service::Result<> GetYesterdayDailyDashboard(const State& state) {
  return dao::GetYesterdayDailyDashboard(GlobalOf(state));
}

}  // namespace app::admin::game
