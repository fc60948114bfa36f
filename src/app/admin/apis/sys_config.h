// The handlers of the parameters area ("/config", "/configKey",
// "/app-config", "/set-config").
#pragma once

#include "app/admin/models/sys_config.h"
#include "app/admin/service/dto/sys_config.h"
#include "app/admin/service/sys_config.h"
#include "common/api/crud.h"

namespace app::admin::apis {

struct SysConfig : common::api::StoredArea<SysConfig, models::SysConfig> {
  using PageReq = service::dto::SysConfigGetPageReq;
  using InsertReq = service::dto::SysConfigControl;
  using UpdateReq = service::dto::SysConfigControl;
  static constexpr common::api::Options kOptions{.name = "SysConfig",
                                                 .get_from = common::api::kFromJsonPath,
                                                 .messages = {.insert = Answer::Fixed("创建失败"),
                                                              .update = Answer::Fixed("更新失败"),
                                                              .remove = Answer::Fixed("删除失败")},
                                                 .log_lines = service::kSysConfigLogLines};

  // GET "/configKey/:configKey": the key and value of the first row holding
  // the key, deleted rows included; no message.
  static void GetSysConfigByKEYForService(platform::http::Context& c);
  // GET "/app-config" (no token): every front-end key and its value.
  static void Get2SysApp(platform::http::Context& c);
  // GET "/set-config": every key and its value.
  static void Get2Set(platform::http::Context& c);
  // PUT "/set-config": a list of keys and values; each changed value is
  // written to the first live row holding its key, in order, until one fails.
  static void Update2Set(platform::http::Context& c);
};

}  // namespace app::admin::apis
