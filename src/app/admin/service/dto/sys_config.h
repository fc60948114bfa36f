// The request and answer records of the parameters area.
#pragma once

#include "app/admin/models/sys_config.h"
#include "common/dto/pagination.h"
#include "common/models/models.h"
#include "common/service/service.h"
#include "platform/json/record.h"

namespace app::admin::service::dto {

namespace rec = platform::record;

// The list's order keys: "asc" or "desc" (any case) orders by the column.
struct SysConfigOrder {
  static constexpr std::string_view kTable = models::SysConfig::kTable;
  std::string IdOrder, ConfigNameOrder, ConfigKeyOrder, ConfigTypeOrder, CreatedAtOrder;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysConfigOrder, IdOrder, {.search = "type:order;column:id"}),
      BRANDEL_FIELD(SysConfigOrder, ConfigNameOrder, {.search = "type:order;column:config_name"}),
      BRANDEL_FIELD(SysConfigOrder, ConfigKeyOrder, {.search = "type:order;column:config_key"}),
      BRANDEL_FIELD(SysConfigOrder, ConfigTypeOrder, {.search = "type:order;column:config_type"}),
      BRANDEL_FIELD(SysConfigOrder, CreatedAtOrder, {.search = "type:order;column:created_at"}),
  };
};

struct SysConfigGetPageReq {
  static constexpr std::string_view kTable = models::SysConfig::kTable;
  common::dto::Pagination Pagination;
  std::string ConfigName, ConfigKey, ConfigType, IsFrontend;
  SysConfigOrder Order;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysConfigGetPageReq, Pagination, {.search = "-", .flags = rec::kEmbedded}),
      BRANDEL_FIELD(SysConfigGetPageReq, ConfigName, {.search = "type:contains"}),
      BRANDEL_FIELD(SysConfigGetPageReq, ConfigKey, {.search = "type:contains"}),
      BRANDEL_FIELD(SysConfigGetPageReq, ConfigType, {.search = "type:exact"}),
      BRANDEL_FIELD(SysConfigGetPageReq, IsFrontend, {.search = "type:exact"}),
      BRANDEL_FIELD(SysConfigGetPageReq, Order, {.flags = rec::kEmbedded}),
  };
};

// The front-end values: the handler always asks for is_frontend "1".
struct SysConfigGetToSysAppReq {
  static constexpr std::string_view kTable = models::SysConfig::kTable;
  std::string IsFrontend;
  static constexpr auto kFields =
      std::tuple{BRANDEL_FIELD(SysConfigGetToSysAppReq, IsFrontend, {.search = "type:exact"})};
};

// Create and change alike. The key comes from the body's "id" alone (no
// path or query parameter fills it), and the copy never carries it over: a
// change saves under the key of the row it read, a create under a new one.
struct SysConfigControl : common::models::ControlBy {
  int64_t Id = 0;
  std::string ConfigName, ConfigKey, ConfigValue, ConfigType, IsFrontend, Remark;

  static constexpr auto kFill = common::service::Fill::kOwnGenerate;

  // Every field, empty ones included; not the key, not the changer ids.
  void Generate(models::SysConfig& m) const {
    common::service::CopyFields(*this, m, common::service::Copy{.key = false, .changer = false});
  }

  static constexpr auto kFields = std::tuple_cat(
      std::tuple{BRANDEL_FIELD(SysConfigControl, Id, {.form = "-"}), BRANDEL_FIELD(SysConfigControl, ConfigName),
                 BRANDEL_FIELD(SysConfigControl, ConfigKey), BRANDEL_FIELD(SysConfigControl, ConfigValue),
                 BRANDEL_FIELD(SysConfigControl, ConfigType), BRANDEL_FIELD(SysConfigControl, IsFrontend),
                 BRANDEL_FIELD(SysConfigControl, Remark)},
      ControlBy::kFields);
};

// One entry of the set form, and what the form reads.
struct GetSetSysConfigReq {
  std::string ConfigKey, ConfigValue;
  static constexpr auto kFields =
      std::tuple{BRANDEL_FIELD(GetSetSysConfigReq, ConfigKey), BRANDEL_FIELD(GetSetSysConfigReq, ConfigValue)};
};

// The answer of the look-up by key.
struct GetSysConfigByKEYForServiceResp {
  std::string ConfigKey, ConfigValue;
  static constexpr auto kFields = std::tuple{BRANDEL_FIELD(GetSysConfigByKEYForServiceResp, ConfigKey),
                                             BRANDEL_FIELD(GetSysConfigByKEYForServiceResp, ConfigValue)};
};

struct SysConfigByKeyReq {
  std::string ConfigKey;  // the path parameter "configKey"
  static constexpr auto kFields = std::tuple{BRANDEL_FIELD(SysConfigByKeyReq, ConfigKey)};
};

}  // namespace app::admin::service::dto
