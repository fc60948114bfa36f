/*
 * Wires the game operations of the console: it builds one handler record per area and binds their
 * methods to the routes of a single group. Areas on the game's MySQL or Redis get the pool
 * managers directly, while the two log-based areas look up the global database through a lambda.
 * Commands to the game servers go through a GameMaster, with or without the background sender. The
 * records are shared and const, so several routes use one record, and state must outlive them all.
 */
#include "app/admin/game/apis/game_server.h"

#include <memory>

#include "app/admin/game/apis/game_ltv.h"
#include "app/admin/game/apis/game_marquee.h"
#include "app/admin/game/apis/game_notice.h"
#include "app/admin/game/apis/game_role.h"
#include "app/admin/game/apis/game_role_log.h"
#include "app/admin/game/apis/shared_tables.h"
#include "app/admin/game/apis/system_mail.h"
#include "app/admin/game/router/record_handler.h"
#include "app/admin/game/router/router.h"
#include "app/admin/game/state/state.h"
#include "common/actions/permission.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::game::router {

// The game operations; the handler names are the ones the console's API
// records and operation log know.
void registerGameServer(RouterGroup& v1, const JwtMiddleware& auth, State& state) {
  using namespace apis;
  // A reference, not a copy: the services below work on the managers that state owns.
  auto& pools = state.pools;
  // Each area's handler record, its service given the pools and clients it uses.
  const auto registry =
      std::make_shared<const GameServers>(GameServers{areas::ServerRegistry(state.gameServerInfoManager)});
  // Notices, marquees and mails are given this one, which has the sender as well as the links; the
  // roles get a GameMaster without it.
  const master::GameMaster sender(pools.gameServerLinkManager, state.gameMasterSender);
  // The using directive brings in the handler records, so the unqualified GameNotices is the apis
  // type and areas::GameNotices the service inside it. The same pairing of names recurs for the
  // mails, roles, codes, words and items.
  const auto notices =
      std::make_shared<const GameNotices>(GameNotices{areas::GameNotices(pools.dbPoolManager), sender});
  const auto marquees =
      std::make_shared<const GameMarquees>(GameMarquees{areas::Marquees(pools.dbPoolManager), sender});
  const auto mails = std::make_shared<const SystemMails>(SystemMails{areas::SystemMails(pools.dbPoolManager), sender});
  // The snapshot waits for what the game side stores after 63014, so its
  // command is posted on the request's thread, not handed to the sender.
  const auto roles = std::make_shared<const GameRoles>(GameRoles{
      areas::GameRoles(pools.dbPoolManager, pools.redisPoolManager), master::GameMaster(pools.gameServerLinkManager)});
  // Role logs and LTV figures both read through AccountLogs, but each has its own record and its
  // own look-up of the global database.
  const auto role_logs =
      std::make_shared<const RoleLogs>(RoleLogs{[&state] { return areas::AccountLogs(GlobalOf(state)); }});
  const auto ltv =
      std::make_shared<const LtvFigures>(LtvFigures{[&state] { return areas::AccountLogs(GlobalOf(state)); }});
  const auto codes = std::make_shared<const RedeemCodes>(RedeemCodes{areas::RedeemCodes(pools.dbPoolManager)});
  const auto words = std::make_shared<const MuteWords>(MuteWords{areas::MuteWords(pools.dbPoolManager)});
  // Gets the same pool manager as the codes and words, although item names live in the pool
  // "Config" and those two in "Shared".
  const auto items = std::make_shared<const ItemNames>(ItemNames{areas::ItemNames(pools.dbPoolManager)});

  auto g = v1.Group("/game-server", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/getServerList", HandlerOf("SysStatics.GetServerList", registry, &GameServers::GetServerList));
  g.GET("/updateClientVersion",
        HandlerOf("SysStatics.UpdateClientVersion", registry, &GameServers::UpdateClientVersion));
  g.GET("/getServerListAllInfo",
        HandlerOf("SysStatics.GetServerListAllInfo", registry, &GameServers::GetServerListAllInfo));
  g.PUT("/updateServerStatus", HandlerOf("SysStatics.UpdateServerStatus", registry, &GameServers::UpdateServerStatus));
  // Path, handler name and method are separate: /listGameNotice is known as
  // SysStatics.GetGameNotice and runs GameNotices::GetGameNotice. The SysStatics prefix stays
  // whichever record answers, because the console's records look for that name.
  g.GET("/listGameNotice", HandlerOf("SysStatics.GetGameNotice", notices, &GameNotices::GetGameNotice));
  g.PUT("/createGameNotice", HandlerOf("SysStatics.CreateGameNotice", notices, &GameNotices::CreateGameNotice));
  g.PUT("/delGameNotice", HandlerOf("SysStatics.DelGameNotice", notices, &GameNotices::DelGameNotice));
  g.PUT("/updateGameNoticeStatus",
        HandlerOf("SysStatics.UpdateGameNoticeStatus", notices, &GameNotices::UpdateGameNoticeStatus));
  // A PUT although it lists, so the verb does not tell reading from writing in this group; clients
  // have to use the one registered here.
  g.PUT("/listSysMarquee", HandlerOf("SysStatics.ListSysMarquee", marquees, &GameMarquees::ListSysMarquee));
  g.PUT("/addSysMarquee", HandlerOf("SysStatics.AddSysMarquee", marquees, &GameMarquees::AddSysMarquee));
  g.PUT("/updSysMarquee", HandlerOf("SysStatics.UpdSysMarquee", marquees, &GameMarquees::UpdSysMarquee));
  g.PUT("/sendSystemMail", HandlerOf("SysStatics.SendSystemMail", mails, &SystemMails::SendSystemMail));
  g.GET("/getSystemMail", HandlerOf("SysStatics.GetSystemMail", mails, &SystemMails::GetSystemMail));
  g.GET("/listGameRoleInfo", HandlerOf("SysStatics.GetGameRoleInfo", roles, &GameRoles::GetGameRoleInfo));
  g.PUT("/setGameRoleRights", HandlerOf("SysStatics.SetGameRoleRights", roles, &GameRoles::SetGameRoleRights));
  g.PUT("/getGameRoleDetailInfo",
        HandlerOf("SysStatics.GetGameRoleDetailInfo", roles, &GameRoles::GetGameRoleDetailInfo));
  g.GET("/getLTVData", HandlerOf("SysStatics.GetLTVData", ltv, &LtvFigures::GetLTVData));
  g.PUT("/getRoleLog", HandlerOf("SysStatics.GetRoleLog", role_logs, &RoleLogs::GetRoleLog));
  g.GET("/getItemConfig", HandlerOf("SysStatics.GetItemConfig", items, &ItemNames::GetItemConfig));
  // The codes and their use records are two tables, redeem_code and redeem_code_record, served by
  // one handler record.
  g.GET("/getRedeemCode", HandlerOf("SysStatics.GetRedeemCode", codes, &RedeemCodes::GetRedeemCode));
  g.GET("/getRedeemCodeRecord", HandlerOf("SysStatics.GetRedeemCodeRecord", codes, &RedeemCodes::GetRedeemCodeRecord));
  g.GET("/getMuteWords", HandlerOf("SysStatics.GetMuteWords", words, &MuteWords::GetMuteWords));
  // Adding and deleting take the same body, a MuteWords row with ID and MuteWords; on insert the
  // database gives the ID.
  g.PUT("/addMuteWords", HandlerOf("SysStatics.AddMuteWords", words, &MuteWords::AddMuteWords));
  g.PUT("/deleteMuteWords", HandlerOf("SysStatics.DeleteMuteWords", words, &MuteWords::DeleteMuteWords));
}

}  // namespace app::admin::game::router
