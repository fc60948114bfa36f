// Menus: the console's directories ("M"), pages ("C") and buttons ("F") in
// one tree, each linked to the API routes it uses.
#pragma once

#include <vector>

#include "app/admin/models/sys_api.h"
#include "common/models/models.h"

namespace app::admin::models {

namespace rec = platform::record;

inline constexpr std::string_view kMenuDirectory = "M";
inline constexpr std::string_view kMenuPage = "C";
inline constexpr std::string_view kMenuButton = "F";

struct SysMenu : common::models::Stored<SysMenu>, common::models::ControlBy, common::models::ModelTime {
  int64_t MenuId = 0;
  std::string MenuName;  // route name
  std::string Title;     // shown name; the label of the label tree
  std::string Icon;
  std::string Path;   // the console's route path
  std::string Paths;  // id path: "/0/" and the key on top, else the parent's paths, "/" and the key
  std::string MenuType;
  std::string Action;      // request method of a button
  std::string Permission;  // permission code
  int64_t ParentId = 0;    // 0 on top
  bool NoCache = false;
  std::string Breadcrumb;
  std::string Component;
  int64_t Sort = 0;  // order among siblings, ascending
  std::string Visible;
  std::string IsFrame;
  std::vector<models::SysApi> SysApi;  // the linked rows of "sys_api"
  std::vector<int64_t> Apis;           // their ids
  std::string DataScope, Params;
  int64_t RoleId = 0;
  std::vector<models::SysMenu> Children;  // sub-entries in the trees
  bool IsSelect = false;

  static constexpr std::string_view kTable = "sys_menu";
  static constexpr auto kFields =
      std::tuple_cat(std::tuple{BRANDEL_FIELD(SysMenu, MenuId, {.flags = rec::kKey | rec::kAutoIncrement}),
                                BRANDEL_FIELD(SysMenu, MenuName, {.size = 128}),
                                BRANDEL_FIELD(SysMenu, Title, {.size = 128}),
                                BRANDEL_FIELD(SysMenu, Icon, {.size = 128}),
                                BRANDEL_FIELD(SysMenu, Path, {.size = 128}),
                                BRANDEL_FIELD(SysMenu, Paths, {.size = 128}),
                                BRANDEL_FIELD(SysMenu, MenuType, {.size = 1}),
                                BRANDEL_FIELD(SysMenu, Action, {.size = 16}),
                                BRANDEL_FIELD(SysMenu, Permission, {.size = 255}),
                                BRANDEL_FIELD(SysMenu, ParentId, {.size = 11}),
                                BRANDEL_FIELD(SysMenu, NoCache, {.size = 8}),
                                BRANDEL_FIELD(SysMenu, Breadcrumb, {.size = 255}),
                                BRANDEL_FIELD(SysMenu, Component, {.size = 255}),
                                BRANDEL_FIELD(SysMenu, Sort, {.size = 4}),
                                BRANDEL_FIELD(SysMenu, Visible, {.size = 1}),
                                BRANDEL_FIELD(SysMenu, IsFrame, {.size = 1}),
                                BRANDEL_FIELD(SysMenu, SysApi, {.flags = rec::kNoColumn}),
                                BRANDEL_FIELD(SysMenu, Apis, {.flags = rec::kNoColumn}),
                                BRANDEL_FIELD(SysMenu, DataScope, {.flags = rec::kNoColumn}),
                                BRANDEL_FIELD(SysMenu, Params, {.flags = rec::kNoColumn}),
                                BRANDEL_FIELD(SysMenu, RoleId, {.json = "RoleId", .flags = rec::kNoColumn}),
                                BRANDEL_FIELD(SysMenu, Children, {.flags = rec::kNoColumn | rec::kOmitEmpty}),
                                BRANDEL_FIELD(SysMenu, IsSelect, {.json = "is_select", .flags = rec::kNoColumn})},
                     ControlBy::kFields, ModelTime::kFields);
};

// A row of "sys_menu_api_rule": one menu linked to one API row.
struct SysMenuApiRule {
  int64_t SysMenuMenuId = 0;
  int64_t SysApiId = 0;
  static constexpr std::string_view kTable = "sys_menu_api_rule";
  static constexpr auto kFields =
      std::tuple{BRANDEL_FIELD(SysMenuApiRule, SysMenuMenuId), BRANDEL_FIELD(SysMenuApiRule, SysApiId)};
};

// A node of the label tree; every key holding 0, an empty text or an empty
// list is left out of its JSON.
struct MenuLabel {
  int64_t Id = 0;
  std::string Label;
  std::vector<MenuLabel> Children;
  static constexpr auto kFields = std::tuple{BRANDEL_FIELD(MenuLabel, Id, {.flags = rec::kOmitEmpty}),
                                             BRANDEL_FIELD(MenuLabel, Label, {.flags = rec::kOmitEmpty}),
                                             BRANDEL_FIELD(MenuLabel, Children, {.flags = rec::kOmitEmpty})};
};

// A list of menus ordered by Sort, ascending (entries of equal Sort keep
// no fixed order).
using SysMenuSlice = std::vector<SysMenu>;
void SortBySort(SysMenuSlice& menus);

}  // namespace app::admin::models
