/*
 * Mounts the game operations of the console under "/game-server". A request passes the group's
 * checks, then a lambda fetches the current game state, has one of the helper functions build a
 * handler record from it, and calls a single method on that record. The record is a temporary that
 * ends with the call, so nothing kept in it reaches the next request. The helpers alone decide
 * which pools and clients an area can use; the routes only pair a path with a method.
 */
#include "app/admin/apis/game_server.h"

#include "app/admin/apis/game_ltv.h"
#include "app/admin/apis/game_marquee.h"
#include "app/admin/apis/game_notice.h"
#include "app/admin/apis/game_role.h"
#include "app/admin/apis/game_role_log.h"
#include "app/admin/apis/shared_tables.h"
#include "app/admin/apis/system_mail.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/state/state.h"
#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

using platform::http::Context;
using platform::http::Handler;

namespace {

// Each area's handler record, its service given the pools and clients it uses.
apis::GameServers server_registry(game::State& s) { return {game::areas::ServerRegistry(s.gameServerInfoManager)}; }
// Notices need two things: the database pools for the service, and a GameMaster for commands to
// the game servers.
apis::GameNotices notices(game::State& s) {
  // The GameMaster gets the sender as well as the server links here; roles() leaves the sender out
  // on purpose.
  return {game::areas::GameNotices(s.pools.dbPoolManager),
          apis::GameMaster(s.pools.gameServerLinkManager, s.gameMasterSender)};
}
// Wired like notices(): database pools for the service, server links and sender for the commands.
apis::GameMarquees marquees(game::State& s) {
  return {game::areas::Marquees(s.pools.dbPoolManager),
          apis::GameMaster(s.pools.gameServerLinkManager, s.gameMasterSender)};
}
// Mail takes the same pair of service and GameMaster as notices and marquees, so a change to how
// commands are sent concerns all three helpers.
apis::SystemMails system_mails(game::State& s) {
  return {game::areas::SystemMails(s.pools.dbPoolManager),
          apis::GameMaster(s.pools.gameServerLinkManager, s.gameMasterSender)};
}
// The snapshot waits for what the game side stores after 63014, so its
// command is posted on the request's thread, not handed to the sender.
apis::GameRoles roles(game::State& s) {
  // This is the one area here that also gets the redis pools. Adding the sender to the GameMaster
  // would take the command off the request's thread, and the snapshot could then run too early.
  return {game::areas::GameRoles(s.pools.dbPoolManager, s.pools.redisPoolManager),
          apis::GameMaster(s.pools.gameServerLinkManager)};
}
// Role logs and the LTV figures below share one service type, AccountLogs, over the same global
// source; a change to that service affects both.
apis::RoleLogs role_logs(game::State& s) { return {game::areas::AccountLogs(game::dao::GlobalOf(s))}; }
apis::LtvFigures ltv(game::State& s) { return {game::areas::AccountLogs(game::dao::GlobalOf(s))}; }
// This helper and the two after it pass only the database pools. Their records hold no GameMaster,
// so a handler that has to command a game server needs more wiring here first.
apis::RedeemCodes redeem_codes(game::State& s) { return {game::areas::RedeemCodes(s.pools.dbPoolManager)}; }
apis::MuteWords mute_words(game::State& s) { return {game::areas::MuteWords(s.pools.dbPoolManager)}; }
apis::ItemNames item_names(game::State& s) { return {game::areas::ItemNames(s.pools.dbPoolManager)}; }

}  // namespace

// The game operations; the handler names are the ones the console's API
// records and operation log know.
void registerGameServer(RouterGroup& v1, const JwtMiddleware& auth) {
  using namespace apis;
  // The three wrappers are set once on the group, so no route below can leave one out by accident.
  auto g = v1.Group("/game-server", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  // The "SysStatics." prefix is not the handler's type, which is GameServers here. Keep the string
  // when renaming a type or method, since stored records are matched by it.
  g.GET("/getServerList",
        Handler("SysStatics.GetServerList", [](Context& c) { server_registry(game::Current()).GetServerList(c); }));
  // Reached by GET although the method's name speaks of an update; console callers depend on the
  // verb as well as on the path.
  g.GET("/updateClientVersion", Handler("SysStatics.UpdateClientVersion",
                                        [](Context& c) { server_registry(game::Current()).UpdateClientVersion(c); }));
  g.GET("/getServerListAllInfo", Handler("SysStatics.GetServerListAllInfo",
                                         [](Context& c) { server_registry(game::Current()).GetServerListAllInfo(c); }));
  g.PUT("/updateServerStatus", Handler("SysStatics.UpdateServerStatus",
                                       [](Context& c) { server_registry(game::Current()).UpdateServerStatus(c); }));
  // Path and handler name differ: "listGameNotice" is known as GetGameNotice, so a search for one
  // does not find the other.
  g.GET("/listGameNotice",
        Handler("SysStatics.GetGameNotice", [](Context& c) { notices(game::Current()).GetGameNotice(c); }));
  g.PUT("/createGameNotice",
        Handler("SysStatics.CreateGameNotice", [](Context& c) { notices(game::Current()).CreateGameNotice(c); }));
  g.PUT("/delGameNotice",
        Handler("SysStatics.DelGameNotice", [](Context& c) { notices(game::Current()).DelGameNotice(c); }));
  g.PUT("/updateGameNoticeStatus", Handler("SysStatics.UpdateGameNoticeStatus",
                                           [](Context& c) { notices(game::Current()).UpdateGameNoticeStatus(c); }));
  // A listing mounted for PUT, so a GET on this path finds no route in this group.
  g.PUT("/listSysMarquee",
        Handler("SysStatics.ListSysMarquee", [](Context& c) { marquees(game::Current()).ListSysMarquee(c); }));
  g.PUT("/addSysMarquee",
        Handler("SysStatics.AddSysMarquee", [](Context& c) { marquees(game::Current()).AddSysMarquee(c); }));
  g.PUT("/updSysMarquee",
        Handler("SysStatics.UpdSysMarquee", [](Context& c) { marquees(game::Current()).UpdSysMarquee(c); }));
  g.PUT("/sendSystemMail",
        Handler("SysStatics.SendSystemMail", [](Context& c) { system_mails(game::Current()).SendSystemMail(c); }));
  g.GET("/getSystemMail",
        Handler("SysStatics.GetSystemMail", [](Context& c) { system_mails(game::Current()).GetSystemMail(c); }));
  // Another path that differs from its name: "listGameRoleInfo" runs GetGameRoleInfo.
  g.GET("/listGameRoleInfo",
        Handler("SysStatics.GetGameRoleInfo", [](Context& c) { roles(game::Current()).GetGameRoleInfo(c); }));
  g.PUT("/setGameRoleRights",
        Handler("SysStatics.SetGameRoleRights", [](Context& c) { roles(game::Current()).SetGameRoleRights(c); }));
  g.PUT("/getGameRoleDetailInfo", Handler("SysStatics.GetGameRoleDetailInfo",
                                          [](Context& c) { roles(game::Current()).GetGameRoleDetailInfo(c); }));
  g.GET("/getLTVData", Handler("SysStatics.GetLTVData", [](Context& c) { ltv(game::Current()).GetLTVData(c); }));
  // The log query is a PUT, while the LTV query just above it is a GET.
  g.PUT("/getRoleLog", Handler("SysStatics.GetRoleLog", [](Context& c) { role_logs(game::Current()).GetRoleLog(c); }));
  g.GET("/getItemConfig",
        Handler("SysStatics.GetItemConfig", [](Context& c) { item_names(game::Current()).GetItemConfig(c); }));
  g.GET("/getRedeemCode",
        Handler("SysStatics.GetRedeemCode", [](Context& c) { redeem_codes(game::Current()).GetRedeemCode(c); }));
  g.GET("/getRedeemCodeRecord", Handler("SysStatics.GetRedeemCodeRecord",
                                        [](Context& c) { redeem_codes(game::Current()).GetRedeemCodeRecord(c); }));
  g.GET("/getMuteWords",
        Handler("SysStatics.GetMuteWords", [](Context& c) { mute_words(game::Current()).GetMuteWords(c); }));
  g.PUT("/addMuteWords",
        Handler("SysStatics.AddMuteWords", [](Context& c) { mute_words(game::Current()).AddMuteWords(c); }));
  g.PUT("/deleteMuteWords",
        Handler("SysStatics.DeleteMuteWords", [](Context& c) { mute_words(game::Current()).DeleteMuteWords(c); }));
}

}  // namespace app::admin::router
