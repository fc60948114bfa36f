// The request records of the menus area.
#pragma once

#include <vector>

#include "app/admin/models/sys_menu.h"
#include "common/dto/pagination.h"
#include "common/models/models.h"
#include "common/service/service.h"
#include "platform/json/record.h"

namespace app::admin::service::dto {

namespace rec = platform::record;

// The tree's search; the paging keys are read but the tree is never paged.
struct SysMenuGetPageReq {
  static constexpr std::string_view kTable = models::SysMenu::kTable;
  common::dto::Pagination Pagination;
  std::string Title;
  int64_t Visible = 0;  // 0 sets no condition
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysMenuGetPageReq, Pagination, {.search = "-", .flags = rec::kEmbedded}),
      BRANDEL_FIELD(SysMenuGetPageReq, Title, {.search = "type:contains"}),
      BRANDEL_FIELD(SysMenuGetPageReq, Visible, {.search = "type:exact"}),
  };
};

// Create and update: the key from the body key "menuId" or the path key
// "id". Create writes the new key back into MenuId.
struct SysMenuInsertReq : common::models::ControlBy {
  int64_t MenuId = 0;
  std::string MenuName, Title, Icon, Path, Paths, MenuType;
  std::vector<models::SysApi> SysApi;
  std::vector<int64_t> Apis;  // the ids of the API rows to link
  std::string Action, Permission;
  int64_t ParentId = 0;
  bool NoCache = false;
  std::string Breadcrumb, Component;
  int64_t Sort = 0;
  std::string Visible, IsFrame;

  // Lays the request over a stored record: the key when it is not 0, the
  // editable fields, and the creator and changer when they are not 0 (the
  // API ids are the service's to link).
  void Generate(models::SysMenu& menu) const;

  static constexpr auto kFields = std::tuple_cat(
      std::tuple{BRANDEL_FIELD(SysMenuInsertReq, MenuId, {.form = "id"}), BRANDEL_FIELD(SysMenuInsertReq, MenuName),
                 BRANDEL_FIELD(SysMenuInsertReq, Title), BRANDEL_FIELD(SysMenuInsertReq, Icon),
                 BRANDEL_FIELD(SysMenuInsertReq, Path), BRANDEL_FIELD(SysMenuInsertReq, Paths),
                 BRANDEL_FIELD(SysMenuInsertReq, MenuType), BRANDEL_FIELD(SysMenuInsertReq, SysApi),
                 BRANDEL_FIELD(SysMenuInsertReq, Apis), BRANDEL_FIELD(SysMenuInsertReq, Action),
                 BRANDEL_FIELD(SysMenuInsertReq, Permission), BRANDEL_FIELD(SysMenuInsertReq, ParentId),
                 BRANDEL_FIELD(SysMenuInsertReq, NoCache), BRANDEL_FIELD(SysMenuInsertReq, Breadcrumb),
                 BRANDEL_FIELD(SysMenuInsertReq, Component), BRANDEL_FIELD(SysMenuInsertReq, Sort),
                 BRANDEL_FIELD(SysMenuInsertReq, Visible), BRANDEL_FIELD(SysMenuInsertReq, IsFrame)},
      ControlBy::kFields);
};
struct SysMenuUpdateReq : SysMenuInsertReq {};

inline void SysMenuInsertReq::Generate(models::SysMenu& menu) const {
  const std::vector<int64_t> apis = menu.Apis;
  common::service::CopyFields(*this, menu, MenuId != 0);
  menu.Apis = apis;
}

// The role whose menus the label tree marks, from the path key "roleId".
struct SelectRole {
  int64_t RoleId = 0;
  static constexpr auto kFields = std::tuple{BRANDEL_FIELD(SelectRole, RoleId)};
};

}  // namespace app::admin::service::dto
