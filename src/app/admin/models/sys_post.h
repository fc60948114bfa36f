// Posts: the job titles that console users carry.
#pragma once

#include "common/models/models.h"

namespace app::admin::models {

// One job title per row. The entries of kFields tie the members to their columns, and the members
// inherited from ControlBy and ModelTime join through the lists of those bases.
struct SysPost : common::models::Stored<SysPost>, common::models::ControlBy, common::models::ModelTime {
  int64_t PostId = 0;
  std::string PostName, PostCode;
  int64_t Sort = 0, Status = 0;
  std::string Remark;
  std::string DataScope, Params;  // not stored; always empty in answers

  static constexpr std::string_view kTable = "sys_post";
  // The two kNoColumn entries come after the inherited ones; the flag keeps them out of the table
  // while they remain fields of the record.
  static constexpr auto kFields = std::tuple_cat(
      std::tuple{BRANDEL_FIELD(SysPost, PostId, {.flags = platform::record::kKey | platform::record::kAutoIncrement}),
                 BRANDEL_FIELD(SysPost, PostName), BRANDEL_FIELD(SysPost, PostCode), BRANDEL_FIELD(SysPost, Sort),
                 BRANDEL_FIELD(SysPost, Status), BRANDEL_FIELD(SysPost, Remark)},
      ControlBy::kFields, ModelTime::kFields,
      std::tuple{BRANDEL_FIELD(SysPost, DataScope, {.flags = platform::record::kNoColumn}),
                 BRANDEL_FIELD(SysPost, Params, {.flags = platform::record::kNoColumn})});
};

}  // namespace app::admin::models
