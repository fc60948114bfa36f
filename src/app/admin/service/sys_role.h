// The role service: roles with their menu and department links, the access
// policies that follow a role's menu selection, and the look-ups of a
// role's links that other areas use.
//
// A change writes the role's own row and its link rows in one transaction
// on the request's handle; the menus and departments it links are read,
// never written. The policy engine writes its rules through its own store,
// so rules changed before a rollback stay changed.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/admin/models/sys_role.h"
#include "app/admin/service/dto/sys_role.h"
#include "common/service/service.h"
#include "platform/policy/policy.h"

namespace app::admin::service {

// The key of the role that holds every right.
inline constexpr std::string_view kAdminRoleKey = "admin";

// The refusal of a role key that another live role holds.
inline constexpr std::string_view kRoleKeyTaken = "roleKey已存在，需更换在提交！";

// The refusals of a caller who would give away more than its own role
// holds: a role for a user, and menus or API rights for a role.
inline constexpr std::string_view kRoleBeyondRights = "无权分配该角色：该角色的菜单或接口权限超出了您自己的权限";
inline constexpr std::string_view kMenusBeyondRights = "无权分配超出您自己权限的菜单或接口";

// The rules of a menu selection: (role key, path, method) of every API row
// of every menu, in that order, each distinct rule once.
std::vector<platform::policy::Rule> PolicyRows(const std::string& role_key, const std::vector<models::SysMenu>& menus);

// What a role holds and so may hand on: the menus it links and the (path,
// method) of the rules its key holds. The key "admin" passes the role check
// by name, so it holds every right, whatever its menus.
struct Rights {
  bool all = false;
  std::set<int64_t> menus;
  std::set<std::pair<std::string, std::string>> rules;

  // Whether every right of `other` is one of these; a rule of method "*"
  // holds every method of its path.
  bool Covers(const Rights& other) const;
};

// The rights a menu selection puts into a role of key `role_key`.
Rights RightsOfSelection(const std::string& role_key, const std::vector<models::SysMenu>& menus);

// Who asks for a change, and what it may do (caller.h).
class Caller;

class SysRole : public common::service::Records<models::SysRole> {
 public:
  // Every failure of the role rows' own steps is logged as "db error:%s".
  SysRole(platform::sql::Database& db, const platform::log::Logger& log) : Records(db, log, {.page = "db error:%s"}) {}

  // The locker the creates and renames of a role key take turns on with the
  // other server processes (UniqueGuard::HoldShared); none: with this
  // process's requests only.
  std::shared_ptr<platform::locker::Locker> SharedLocker;

  // A page of the roles the search matches, each with its menus (without
  // their API rows).
  common::service::Result<common::service::Page<models::SysRole>> GetPage(
      const common::dto::Search& search, common::dto::Pagination& paging,
      const std::vector<platform::sql::Scope>& extra = {});
  // The live role `id` with its menu ids.
  common::service::Result<models::SysRole> Get(int64_t id, const std::vector<platform::sql::Scope>& extra = {});
  // Creates the role with its menu links, the links of the listed live
  // departments, and the rules of its menus. The key must be free among the
  // live roles; creates of one key take turns (among processes too, with a
  // shared locker). What the `caller` may not do is refused before anything
  // changes: a selection beyond its rights, a data scope beyond its own.
  common::service::Result<> Insert(dto::SysRoleInsertReq& req, platform::policy::Engine* engine, Caller& caller);
  // Saves the role as the request gives it (an absent key creates it),
  // replaces its menu links, links the listed live departments, and
  // replaces the rules of its key (and of its previous key). A key that
  // another live role holds, or what the `caller` may not do (a selection
  // beyond its rights, a new key for a role above it, a new data scope it
  // may not set), is refused before anything changes.
  common::service::Result<> Update(dto::SysRoleUpdateReq& req, platform::policy::Engine* engine, Caller& caller);
  // Deletes the live role with the lowest key among the ids, its links and
  // its rules, unless it lies beyond the `caller`'s rights.
  common::service::Result<> Remove(const dto::SysRoleDeleteReq& req, platform::policy::Engine* engine, Caller& caller);
  // Sets the status, unless the role lies beyond the `caller`'s rights.
  common::service::Result<> UpdateStatus(const dto::UpdateStatusReq& req, Caller& caller);
  // Sets the data scope and links exactly the live departments among the
  // request's ids; the menu links stay. Refused unless the `caller` may set
  // that scope on that role.
  common::service::Result<> UpdateDataScope(const dto::RoleDataScopeReq& req, Caller& caller);

  // The keys of the live menus linked to the live role `role_id`, in the
  // order read; [] when it has none. No such role: its error and [].
  common::service::Result<std::vector<int64_t>> GetRoleMenuId(int64_t role_id);
  // The same for the live role whose key is `role_key`.
  common::service::Result<std::vector<int64_t>> GetRoleMenuIdByKey(const std::string& role_key);
  // The permission text of each live menu linked to the live role
  // `role_id`, in the same order, empty texts kept.
  common::service::Result<std::vector<std::string>> GetById(int64_t role_id);

  // The rights of the caller's role key (the login claim) as the engine
  // holds them now; a key no live role has links no menus.
  common::service::Result<Rights> RightsOfKey(const std::string& role_key, const platform::policy::Engine* engine);
  // The rights of the live role `role_id`; none when no live role has it.
  common::service::Result<Rights> RightsOfRole(int64_t role_id, const platform::policy::Engine* engine);

 private:
  // The rights of the live role `role` finds, under `role_key` (empty: the
  // key of the role read); no menus when it finds none.
  common::service::Result<Rights> rights_of(const platform::sql::Query& role, std::string role_key,
                                            const platform::policy::Engine* engine);
  // The linked live menus of the role `role` finds, read into `Row`.
  template <typename Row>
  common::service::Result<std::vector<Row>> linked_menus(const platform::sql::Query& role);
  // Refuses what a change of the stored role would do that the `caller`
  // may not: a new key for a role above it, a new data scope or new
  // department links it may not set.
  common::service::Result<> may_update(const dto::SysRoleUpdateReq& req, Caller& caller);
};

}  // namespace app::admin::service
