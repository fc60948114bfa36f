#include "app/admin/game/apis/game_server.h"

#include "app/admin/game/apis/game_ltv.h"
#include "app/admin/game/apis/game_marquee.h"
#include "app/admin/game/apis/game_notice.h"
#include "app/admin/game/apis/game_role.h"
#include "app/admin/game/apis/game_role_log.h"
#include "app/admin/game/apis/shared_tables.h"
#include "app/admin/game/apis/system_mail.h"
#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

using platform::http::Context;
using platform::http::Handler;

namespace {

// Each area's handler record, its service given the pools and clients it uses.
apis::GameServers server_registry(game::State& s) { return {game::areas::ServerRegistry(s.gameServerInfoManager)}; }
apis::GameNotices notices(game::State& s) {
  return {game::areas::GameNotices(s.pools.dbPoolManager),
          master::GameMaster(s.pools.gameServerLinkManager, s.gameMasterSender)};
}
apis::GameMarquees marquees(game::State& s) {
  return {game::areas::Marquees(s.pools.dbPoolManager),
          master::GameMaster(s.pools.gameServerLinkManager, s.gameMasterSender)};
}
apis::SystemMails system_mails(game::State& s) {
  return {game::areas::SystemMails(s.pools.dbPoolManager),
          master::GameMaster(s.pools.gameServerLinkManager, s.gameMasterSender)};
}
// The snapshot waits for what the game side stores after 63014, so its
// command is posted on the request's thread, not handed to the sender.
apis::GameRoles roles(game::State& s) {
  return {game::areas::GameRoles(s.pools.dbPoolManager, s.pools.redisPoolManager),
          master::GameMaster(s.pools.gameServerLinkManager)};
}
apis::RoleLogs role_logs(game::State& s) { return {game::areas::AccountLogs(game::GlobalOf(s))}; }
apis::LtvFigures ltv(game::State& s) { return {game::areas::AccountLogs(game::GlobalOf(s))}; }
apis::RedeemCodes redeem_codes(game::State& s) { return {game::areas::RedeemCodes(s.pools.dbPoolManager)}; }
apis::MuteWords mute_words(game::State& s) { return {game::areas::MuteWords(s.pools.dbPoolManager)}; }
apis::ItemNames item_names(game::State& s) { return {game::areas::ItemNames(s.pools.dbPoolManager)}; }

}  // namespace

// The game operations; the handler names are the ones the console's API
// records and operation log know.
void registerGameServer(RouterGroup& v1, const JwtMiddleware& auth, game::State& state) {
  using namespace apis;
  auto g = v1.Group("/game-server", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/getServerList",
        Handler("SysStatics.GetServerList", [&state](Context& c) { server_registry(state).GetServerList(c); }));
  g.GET("/updateClientVersion", Handler("SysStatics.UpdateClientVersion",
                                        [&state](Context& c) { server_registry(state).UpdateClientVersion(c); }));
  g.GET("/getServerListAllInfo", Handler("SysStatics.GetServerListAllInfo",
                                         [&state](Context& c) { server_registry(state).GetServerListAllInfo(c); }));
  g.PUT("/updateServerStatus", Handler("SysStatics.UpdateServerStatus",
                                       [&state](Context& c) { server_registry(state).UpdateServerStatus(c); }));
  g.GET("/listGameNotice",
        Handler("SysStatics.GetGameNotice", [&state](Context& c) { notices(state).GetGameNotice(c); }));
  g.PUT("/createGameNotice",
        Handler("SysStatics.CreateGameNotice", [&state](Context& c) { notices(state).CreateGameNotice(c); }));
  g.PUT("/delGameNotice",
        Handler("SysStatics.DelGameNotice", [&state](Context& c) { notices(state).DelGameNotice(c); }));
  g.PUT("/updateGameNoticeStatus", Handler("SysStatics.UpdateGameNoticeStatus",
                                           [&state](Context& c) { notices(state).UpdateGameNoticeStatus(c); }));
  g.PUT("/listSysMarquee",
        Handler("SysStatics.ListSysMarquee", [&state](Context& c) { marquees(state).ListSysMarquee(c); }));
  g.PUT("/addSysMarquee",
        Handler("SysStatics.AddSysMarquee", [&state](Context& c) { marquees(state).AddSysMarquee(c); }));
  g.PUT("/updSysMarquee",
        Handler("SysStatics.UpdSysMarquee", [&state](Context& c) { marquees(state).UpdSysMarquee(c); }));
  g.PUT("/sendSystemMail",
        Handler("SysStatics.SendSystemMail", [&state](Context& c) { system_mails(state).SendSystemMail(c); }));
  g.GET("/getSystemMail",
        Handler("SysStatics.GetSystemMail", [&state](Context& c) { system_mails(state).GetSystemMail(c); }));
  g.GET("/listGameRoleInfo",
        Handler("SysStatics.GetGameRoleInfo", [&state](Context& c) { roles(state).GetGameRoleInfo(c); }));
  g.PUT("/setGameRoleRights",
        Handler("SysStatics.SetGameRoleRights", [&state](Context& c) { roles(state).SetGameRoleRights(c); }));
  g.PUT("/getGameRoleDetailInfo",
        Handler("SysStatics.GetGameRoleDetailInfo", [&state](Context& c) { roles(state).GetGameRoleDetailInfo(c); }));
  g.GET("/getLTVData", Handler("SysStatics.GetLTVData", [&state](Context& c) { ltv(state).GetLTVData(c); }));
  g.PUT("/getRoleLog", Handler("SysStatics.GetRoleLog", [&state](Context& c) { role_logs(state).GetRoleLog(c); }));
  g.GET("/getItemConfig",
        Handler("SysStatics.GetItemConfig", [&state](Context& c) { item_names(state).GetItemConfig(c); }));
  g.GET("/getRedeemCode",
        Handler("SysStatics.GetRedeemCode", [&state](Context& c) { redeem_codes(state).GetRedeemCode(c); }));
  g.GET("/getRedeemCodeRecord", Handler("SysStatics.GetRedeemCodeRecord",
                                        [&state](Context& c) { redeem_codes(state).GetRedeemCodeRecord(c); }));
  g.GET("/getMuteWords",
        Handler("SysStatics.GetMuteWords", [&state](Context& c) { mute_words(state).GetMuteWords(c); }));
  g.PUT("/addMuteWords",
        Handler("SysStatics.AddMuteWords", [&state](Context& c) { mute_words(state).AddMuteWords(c); }));
  g.PUT("/deleteMuteWords",
        Handler("SysStatics.DeleteMuteWords", [&state](Context& c) { mute_words(state).DeleteMuteWords(c); }));
}

}  // namespace app::admin::game::router
