#include "app/admin/apis/game_server.h"

#include "app/admin/apis/game_ltv.h"
#include "app/admin/apis/game_marquee.h"
#include "app/admin/apis/game_notice.h"
#include "app/admin/apis/game_role.h"
#include "app/admin/apis/game_role_log.h"
#include "app/admin/apis/shared_tables.h"
#include "app/admin/apis/system_mail.h"
#include "app/admin/router/game_handlers.h"
#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

namespace {

// Each area's handler record, its service given the pools and clients it uses.
apis::GameServers server_registry(game::State& s) { return {game::areas::ServerRegistry(s.gameServerInfoManager)}; }
apis::GameNotices notices(game::State& s) {
  return {game::areas::GameNotices(s.pools.dbPoolManager),
          apis::GameMaster(s.pools.gameServerLinkManager, s.gameMasterSender)};
}
apis::GameMarquees marquees(game::State& s) {
  return {game::areas::Marquees(s.pools.dbPoolManager),
          apis::GameMaster(s.pools.gameServerLinkManager, s.gameMasterSender)};
}
apis::SystemMails system_mails(game::State& s) {
  return {game::areas::SystemMails(s.pools.dbPoolManager),
          apis::GameMaster(s.pools.gameServerLinkManager, s.gameMasterSender)};
}
// The snapshot waits for what the game side stores after 63014, so its
// command is posted on the request's thread, not handed to the sender.
apis::GameRoles roles(game::State& s) {
  return {game::areas::GameRoles(s.pools.dbPoolManager, s.pools.redisPoolManager),
          apis::GameMaster(s.pools.gameServerLinkManager)};
}
apis::RoleLogs role_logs(game::State& s) { return {game::GlobalOf(s)}; }
apis::LtvFigures ltv(game::State& s) { return {game::GlobalOf(s)}; }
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
  g.GET("/getServerList", GameMethod<&GameServers::GetServerList>("SysStatics.GetServerList", state, server_registry));
  g.GET("/updateClientVersion",
        GameMethod<&GameServers::UpdateClientVersion>("SysStatics.UpdateClientVersion", state, server_registry));
  g.GET("/getServerListAllInfo",
        GameMethod<&GameServers::GetServerListAllInfo>("SysStatics.GetServerListAllInfo", state, server_registry));
  g.PUT("/updateServerStatus",
        GameMethod<&GameServers::UpdateServerStatus>("SysStatics.UpdateServerStatus", state, server_registry));
  g.GET("/listGameNotice", GameMethod<&GameNotices::GetGameNotice>("SysStatics.GetGameNotice", state, notices));
  g.PUT("/createGameNotice", GameMethod<&GameNotices::CreateGameNotice>("SysStatics.CreateGameNotice", state, notices));
  g.PUT("/delGameNotice", GameMethod<&GameNotices::DelGameNotice>("SysStatics.DelGameNotice", state, notices));
  g.PUT("/updateGameNoticeStatus",
        GameMethod<&GameNotices::UpdateGameNoticeStatus>("SysStatics.UpdateGameNoticeStatus", state, notices));
  g.PUT("/listSysMarquee", GameMethod<&GameMarquees::ListSysMarquee>("SysStatics.ListSysMarquee", state, marquees));
  g.PUT("/addSysMarquee", GameMethod<&GameMarquees::AddSysMarquee>("SysStatics.AddSysMarquee", state, marquees));
  g.PUT("/updSysMarquee", GameMethod<&GameMarquees::UpdSysMarquee>("SysStatics.UpdSysMarquee", state, marquees));
  g.PUT("/sendSystemMail", GameMethod<&SystemMails::SendSystemMail>("SysStatics.SendSystemMail", state, system_mails));
  g.GET("/getSystemMail", GameMethod<&SystemMails::GetSystemMail>("SysStatics.GetSystemMail", state, system_mails));
  g.GET("/listGameRoleInfo", GameMethod<&GameRoles::GetGameRoleInfo>("SysStatics.GetGameRoleInfo", state, roles));
  g.PUT("/setGameRoleRights", GameMethod<&GameRoles::SetGameRoleRights>("SysStatics.SetGameRoleRights", state, roles));
  g.PUT("/getGameRoleDetailInfo",
        GameMethod<&GameRoles::GetGameRoleDetailInfo>("SysStatics.GetGameRoleDetailInfo", state, roles));
  g.GET("/getLTVData", GameMethod<&LtvFigures::GetLTVData>("SysStatics.GetLTVData", state, ltv));
  g.PUT("/getRoleLog", GameMethod<&RoleLogs::GetRoleLog>("SysStatics.GetRoleLog", state, role_logs));
  g.GET("/getItemConfig", GameMethod<&ItemNames::GetItemConfig>("SysStatics.GetItemConfig", state, item_names));
  g.GET("/getRedeemCode", GameMethod<&RedeemCodes::GetRedeemCode>("SysStatics.GetRedeemCode", state, redeem_codes));
  g.GET("/getRedeemCodeRecord",
        GameMethod<&RedeemCodes::GetRedeemCodeRecord>("SysStatics.GetRedeemCodeRecord", state, redeem_codes));
  g.GET("/getMuteWords", GameMethod<&MuteWords::GetMuteWords>("SysStatics.GetMuteWords", state, mute_words));
  g.PUT("/addMuteWords", GameMethod<&MuteWords::AddMuteWords>("SysStatics.AddMuteWords", state, mute_words));
  g.PUT("/deleteMuteWords", GameMethod<&MuteWords::DeleteMuteWords>("SysStatics.DeleteMuteWords", state, mute_words));
}

}  // namespace app::admin::router
