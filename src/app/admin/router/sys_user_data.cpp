#include "app/admin/apis/sys_user_data.h"

#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/api/api.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

// The player accounts, their flags and the user series (handlers of
// SysUserData).
void registerUserDataStatics(RouterGroup& v1, const JwtMiddleware& auth) {
  using apis::SysUserData;
  using common::api::Method;
  auto g = v1.Group("/sys-user-data", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listRegist", Method<&SysUserData::ListRegist>("SysUserData.ListRegist"));
  g.PUT("/setUserRights", Method<&SysUserData::SetUserRights>("SysUserData.SetUserRights"));
  g.PUT("/setUserRob", Method<&SysUserData::SetUserRob>("SysUserData.SetUserRob"));
  g.GET("/listNewDau", Method<&SysUserData::ListNewDau>("SysUserData.ListNewDau"));
  g.GET("/listActiveDau", Method<&SysUserData::ListActiveDau>("SysUserData.ListActiveDau"));
}

}  // namespace app::admin::router
