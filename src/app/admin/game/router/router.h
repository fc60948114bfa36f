// The game areas' routes: one registration per area, each in the file
// named after it, taking the game state it is mounted with. The
// administration tree mounts them among the console areas, in its order.
#pragma once

#include "app/admin/game/state/state.h"
#include "common/middleware/auth/auth.h"
#include "platform/http/router.h"

namespace app::admin::game::router {

using common::middleware::JwtMiddleware;
using platform::http::RouterGroup;

void registerGameLog(RouterGroup& v1, const JwtMiddleware& auth, State& state);            // game_log
void registerGameServer(RouterGroup& v1, const JwtMiddleware& auth, State& state);         // game_server
void registerActionAnalysis(RouterGroup& v1, const JwtMiddleware& auth, State& state);     // action_analysis
void registerBusinessStatics(RouterGroup& v1, const JwtMiddleware& auth, State& state);    // business_reports
void registerSysChannel(RouterGroup& v1, const JwtMiddleware& auth, State& state);         // channels
void registerSysGameUserRouter(RouterGroup& v1, const JwtMiddleware& auth, State& state);  // account_lookup
void registerLossAnalysis(RouterGroup& v1, const JwtMiddleware& auth, State& state);       // loss_analysis
void registerOnlineStatics(RouterGroup& v1, const JwtMiddleware& auth, State& state);      // online_chart
void registerSysStatics(RouterGroup& v1, const JwtMiddleware& auth, State& state);         // statics
void registerUserDataStatics(RouterGroup& v1, const JwtMiddleware& auth, State& state);    // user_data

}  // namespace app::admin::game::router
