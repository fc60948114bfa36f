// The API registry: one row per route of the server, which menus link to.
#pragma once

#include "common/models/models.h"

namespace app::admin::models {

struct SysApi : common::models::Stored<SysApi>,
                common::models::Model,
                common::models::ModelTime,
                common::models::ControlBy {
  std::string Handle;  // the route's handler name
  std::string Title;   // the summary of the API document
  std::string Path;    // the route pattern, parameters written ":name"
  std::string Action;  // the method in capitals
  std::string Type;

  std::string TableName() const override { return "sys_api"; }
  static constexpr auto kFields =
      std::tuple_cat(Model::kFields,
                     std::tuple{BRANDEL_FIELD(SysApi, Handle, {.size = 128}),
                                BRANDEL_FIELD(SysApi, Title, {.size = 128}), BRANDEL_FIELD(SysApi, Path, {.size = 128}),
                                BRANDEL_FIELD(SysApi, Action, {.size = 16}), BRANDEL_FIELD(SysApi, Type, {.size = 16})},
                     ModelTime::kFields, ControlBy::kFields);
};

}  // namespace app::admin::models
