// Parameters: named values kept for the console's front end and for
// services that ask for them by key.
#pragma once

#include "common/models/models.h"

namespace app::admin::models {

struct SysConfig : common::models::Stored<SysConfig>,
                   common::models::Model,
                   common::models::ControlBy,
                   common::models::ModelTime {
  std::string ConfigName;
  std::string ConfigKey;  // not unique: several rows may share a key
  std::string ConfigValue, ConfigType;
  std::string IsFrontend;  // "1": served to the front end without login
  std::string Remark;

  static constexpr std::string_view kTable = "sys_config";
  static constexpr auto kFields =
      std::tuple_cat(Model::kFields,
                     std::tuple{BRANDEL_FIELD(SysConfig, ConfigName), BRANDEL_FIELD(SysConfig, ConfigKey),
                                BRANDEL_FIELD(SysConfig, ConfigValue), BRANDEL_FIELD(SysConfig, ConfigType),
                                BRANDEL_FIELD(SysConfig, IsFrontend), BRANDEL_FIELD(SysConfig, Remark)},
                     ControlBy::kFields, ModelTime::kFields);
};

}  // namespace app::admin::models
