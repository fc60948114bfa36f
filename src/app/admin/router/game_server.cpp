#include "app/admin/apis/sys_statics.h"
#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/api/api.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

void registerGameServer(RouterGroup& v1, const JwtMiddleware& auth) {
  using apis::SysStatics;
  using common::api::Method;
  auto g = v1.Group("/game-server", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/getServerList", Method<&SysStatics::GetServerList>("SysStatics.GetServerList"));
  g.GET("/updateClientVersion", Method<&SysStatics::UpdateClientVersion>("SysStatics.UpdateClientVersion"));
  g.GET("/getServerListAllInfo", Method<&SysStatics::GetServerListAllInfo>("SysStatics.GetServerListAllInfo"));
  g.PUT("/updateServerStatus", Method<&SysStatics::UpdateServerStatus>("SysStatics.UpdateServerStatus"));
  g.GET("/listGameNotice", Method<&SysStatics::GetGameNotice>("SysStatics.GetGameNotice"));
  g.PUT("/createGameNotice", Method<&SysStatics::CreateGameNotice>("SysStatics.CreateGameNotice"));
  g.PUT("/delGameNotice", Method<&SysStatics::DelGameNotice>("SysStatics.DelGameNotice"));
  g.PUT("/updateGameNoticeStatus", Method<&SysStatics::UpdateGameNoticeStatus>("SysStatics.UpdateGameNoticeStatus"));
  g.PUT("/listSysMarquee", Method<&SysStatics::ListSysMarquee>("SysStatics.ListSysMarquee"));
  g.PUT("/addSysMarquee", Method<&SysStatics::AddSysMarquee>("SysStatics.AddSysMarquee"));
  g.PUT("/updSysMarquee", Method<&SysStatics::UpdSysMarquee>("SysStatics.UpdSysMarquee"));
  g.PUT("/sendSystemMail", Method<&SysStatics::SendSystemMail>("SysStatics.SendSystemMail"));
  g.GET("/getSystemMail", Method<&SysStatics::GetSystemMail>("SysStatics.GetSystemMail"));
  g.GET("/listGameRoleInfo", Method<&SysStatics::GetGameRoleInfo>("SysStatics.GetGameRoleInfo"));
  g.PUT("/setGameRoleRights", Method<&SysStatics::SetGameRoleRights>("SysStatics.SetGameRoleRights"));
  g.PUT("/getGameRoleDetailInfo", Method<&SysStatics::GetGameRoleDetailInfo>("SysStatics.GetGameRoleDetailInfo"));
  g.GET("/getLTVData", Method<&SysStatics::GetLTVData>("SysStatics.GetLTVData"));
  g.PUT("/getRoleLog", Method<&SysStatics::GetRoleLog>("SysStatics.GetRoleLog"));
  g.GET("/getItemConfig", Method<&SysStatics::GetItemConfig>("SysStatics.GetItemConfig"));
  g.GET("/getRedeemCode", Method<&SysStatics::GetRedeemCode>("SysStatics.GetRedeemCode"));
  g.GET("/getRedeemCodeRecord", Method<&SysStatics::GetRedeemCodeRecord>("SysStatics.GetRedeemCodeRecord"));
  g.GET("/getMuteWords", Method<&SysStatics::GetMuteWords>("SysStatics.GetMuteWords"));
  g.PUT("/addMuteWords", Method<&SysStatics::AddMuteWords>("SysStatics.AddMuteWords"));
  g.PUT("/deleteMuteWords", Method<&SysStatics::DeleteMuteWords>("SysStatics.DeleteMuteWords"));
}

}  // namespace app::admin::router
