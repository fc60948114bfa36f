/*
 * Mounts the dictionary in two groups with the same checks: upkeep of entries and types under
 * "/dict", and the entries' option list under "/dict-data". Most handlers come from the Handlers
 * template.
 */
#include "app/admin/apis/sys_dict.h"

#include "app/admin/router/router.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::router {

using platform::http::Handler;

void registerDictRouter(RouterGroup& v1, const JwtMiddleware& auth) {
  using common::api::Handlers;
  // Entries and types share this group, so each route spells out its "/data" or "/type" part.
  auto dict = v1.Group("/dict", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  // An entry is keyed by its "dictCode".
  using Data = Handlers<apis::SysDictData>;
  dict.GET("/data", Handler("SysDictData.GetPage", Data::GetPage<>));
  dict.GET("/data/:dictCode", Handler("SysDictData.Get", Data::Get));
  dict.POST("/data", Handler("SysDictData.Insert", Data::Insert));
  dict.PUT("/data/:dictCode", Handler("SysDictData.Update", Data::Update));
  dict.DELETE("/data", Handler("SysDictData.Delete", Data::Delete));
  // A path segment of its own, so it cannot be taken for an id under "/type/:id".
  dict.GET("/type-option-select", Handler("SysDictType.GetAll", Handlers<apis::SysDictType>::GetAll<>));
  using Type = Handlers<apis::SysDictType>;
  dict.GET("/type", Handler("SysDictType.GetPage", Type::GetPage<>));
  dict.GET("/type/:id", Handler("SysDictType.Get", Type::Get));
  // Insert and Delete of a type are SysDictType's own functions; its other routes use the
  // template.
  dict.POST("/type", Handler("SysDictType.Insert", apis::SysDictType::Insert));
  dict.PUT("/type/:id", Handler("SysDictType.Update", Type::Update));
  dict.DELETE("/type", Handler("SysDictType.Delete", apis::SysDictType::Delete));

  auto data = v1.Group("/dict-data", auth.MiddlewareFunc, common::middleware::AuthCheckRole());
  // The template argument names the response type, where the list of types above takes the
  // default.
  data.GET("/option-select",
           Handler("SysDictData.GetAll", Handlers<apis::SysDictData>::GetAll<service::dto::SysDictDataGetAllResp>));
}

}  // namespace app::admin::router
