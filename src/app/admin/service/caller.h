// What a caller whose role is not admin may do to console users and roles,
// decided in one place so that no route of the two areas grants more than
// another: such a caller acts only on what its own role's rights hold.
//
// - It gives a user only a role whose rights its own role holds, and puts
//   into a role only menus and rules its own role holds.
// - It changes, resets the password of, changes the status of or deletes
//   only users whose role's rights its own role holds, whatever its data
//   scope lets it see: the admin, and any user above it, stay out of reach.
// - It changes the key or status of, deletes, or sets the data scope of
//   only roles whose rights its own role holds (the admin role holds every
//   right, so never that one).
// - It sets a role's data scope and departments only so that the role sees
//   no more rows than the caller itself sees, and never those of its own
//   role.
// - It puts a user only into a department its own data scope sees, and
//   never moves itself to another department.
//
// A caller of role key "admin" may do all of it. The services ask before
// their first write, so a refusal changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/admin/service/sys_role.h"
#include "common/actions/permission.h"
#include "common/service/service.h"
#include "platform/policy/policy.h"

namespace app::admin::service {

inline constexpr std::string_view kUserBeyondRights = "无权操作该用户：该用户角色的菜单或接口权限超出了您自己的权限";
inline constexpr std::string_view kRoleAboveRights = "无权操作该角色：该角色的菜单或接口权限超出了您自己的权限";
inline constexpr std::string_view kScopeBeyondOwn = "无权设置超出您自己数据范围的数据权限";
inline constexpr std::string_view kOwnRoleScope = "无权修改自己角色的数据权限";
inline constexpr std::string_view kDeptBeyondOwn = "无权分配该部门：该部门超出了您自己的数据范围";
inline constexpr std::string_view kOwnDept = "无权修改自己的部门";

// The rows a data scope shows, measured for a holder placed where the
// caller is (its department, its own rows): every row, the rows made by
// the users of some departments, or the holder's own rows. Scopes that read
// the holder's place ("3", "4", "5") differ by that place, so two scopes
// are compared as if the caller held both.
struct DataView {
  enum class Kind { kAll, kDepts, kOwnRows };
  Kind kind = Kind::kAll;
  std::set<int64_t> depts;  // kDepts

  // Whether `outer` shows every row this view shows, for a holder in the
  // department `own_dept` (whose own rows are among its department's).
  bool Within(const DataView& outer, int64_t own_dept) const;
};

class Caller {
 public:
  // The caller by its login claims; `engine` holds the rules of its host.
  Caller(platform::sql::Database& db, const platform::log::Logger& log, std::string role_key, int64_t user_id,
         std::shared_ptr<platform::policy::Engine> engine);

  bool Admin() const;
  // The rights of its role key (read once).
  common::service::Result<Rights> Own();

  // Refuses (kRoleBeyondRights) giving a user the live role `role_id`.
  common::service::Result<> MayGiveRole(int64_t role_id);
  // Refuses (kMenusBeyondRights) putting `selection` into a role.
  common::service::Result<> MayFillRole(const Rights& selection);
  // Refuses (kUserBeyondRights) acting on users of the roles `role_ids`.
  common::service::Result<> MayActOnUsersOf(const std::set<int64_t>& role_ids);
  // Refuses (kRoleAboveRights) changing the key or status of, or deleting,
  // the live role `role_id`; a role no live row has holds nothing.
  common::service::Result<> MayChangeRole(int64_t role_id);
  // Refuses setting the data scope `scope` with the department links
  // `depts` on the role `role_id`: its own role (kOwnRoleScope), a role
  // above it (kRoleAboveRights), or a view beyond its own (kScopeBeyondOwn).
  common::service::Result<> MaySetDataScope(int64_t role_id, const std::string& scope, const std::set<int64_t>& depts);
  // Refuses (kScopeBeyondOwn) a new role that would see beyond the caller.
  common::service::Result<> MayMakeDataScope(const std::string& scope, const std::set<int64_t>& depts);
  // Refuses putting the user `user_id` (0: a new one) from the department
  // `from` into the department `to`: itself into another one (kOwnDept),
  // or anyone into one its own view does not hold (kDeptBeyondOwn). A user
  // left where it is, is not put anywhere.
  common::service::Result<> MayPlaceUser(int64_t user_id, int64_t from, int64_t to);

 private:
  // Refuses with `refusal` unless the rights of the live role `role_id`
  // (none when no live role has it) lie within its own.
  common::service::Result<> within_rights(int64_t role_id, std::string_view refusal);
  // The caller's own scope, department and role as its row says (read once).
  common::service::Result<common::actions::DataPermission> place();
  // What `scope` with the links `depts` shows when held at the caller's place.
  common::service::Result<DataView> view_of(const std::string& scope, const std::set<int64_t>& depts);
  common::service::Result<> within_own_view(const std::string& scope, const std::set<int64_t>& depts);
  // What the caller's own scope shows, held where it is.
  common::service::Result<DataView> own_view();

  platform::sql::Database* db_;
  const platform::log::Logger* log_;
  std::string role_key_;
  int64_t user_id_;
  std::shared_ptr<platform::policy::Engine> engine_;
  std::optional<Rights> own_;
  std::optional<common::actions::DataPermission> place_;
};

}  // namespace app::admin::service
