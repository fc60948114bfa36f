#include "app/admin/apis/sys_channel.h"

#include "app/admin/router/router.h"
#include "common/actions/permission.h"
#include "common/api/api.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

// The channel list (handlers of SysChannel).
void registerSysChannel(RouterGroup& v1, const JwtMiddleware& auth) {
  using apis::SysChannel;
  auto g = v1.Group("/channel", auth.MiddlewareFunc, common::middleware::AuthCheckRole(),
                    common::actions::PermissionAction());
  g.GET("/listAllChannel", common::api::Method<&SysChannel::ListAllChannel>("SysChannel.ListAllChannel"));
}

}  // namespace app::admin::router
