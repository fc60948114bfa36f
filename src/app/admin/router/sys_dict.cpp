#include "app/admin/apis/sys_dict.h"

#include "app/admin/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

using platform::http::Handler;

void registerDictRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  using common::api::Handlers;
  auto dict = v1.Group("/dict", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  common::api::CrudRoutes<apis::SysDictData>(dict, "/data");
  dict.GET("/type-option-select", Handler("SysDictType.GetAll", Handlers<apis::SysDictType>::GetAll<>));
  common::api::CrudRoutes<apis::SysDictType>(dict, "/type");

  auto data = v1.Group("/dict-data", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  data.GET("/option-select",
           Handler("SysDictData.GetAll", Handlers<apis::SysDictData>::GetAll<service::dto::SysDictDataGetAllResp>));
}

}  // namespace app::admin::router
