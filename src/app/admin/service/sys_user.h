// The console user service: the operators' administration of users and the
// caller's own account. Every read and change of an existing user carries
// the caller's data scope `p`, the caller's own row included (an empty p
// filters nothing). Passwords and hashes appear in no error and no log line.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/admin/models/sys_post.h"
#include "app/admin/models/sys_role.h"
#include "app/admin/models/sys_user.h"
#include "app/admin/service/dto/sys_user.h"
#include "common/actions/permission.h"
#include "common/global/access_generation.h"
#include "common/service/service.h"

namespace app::admin::service {

using common::actions::DataPermission;
using common::service::Result;

inline constexpr std::string_view kUserNameTaken = "用户名已存在！";
inline constexpr std::string_view kUpdateUserInfoError = "update userinfo error";
inline constexpr std::string_view kSetPasswordError = "set password error";

class Caller;

// The changes of existing users refuse, before they write, a user whose
// role lies beyond the `caller`'s rights (caller.h), and a new role or
// department for a user that the caller may not give. A change of a
// user's role, status or existence ends what the token checks of this
// process keep of users (it moves `Access`).
class SysUser : public common::service::Service {
 public:
  using Service::Service;

  // The locker the creates and renames of a user name take turns on with
  // the other server processes (UniqueGuard::HoldShared); none: with this
  // process's requests only.
  std::shared_ptr<platform::locker::Locker> SharedLocker;
  // The access generation of the registry the request is served from;
  // none: no token check keeps anything.
  std::shared_ptr<common::global::AccessGeneration> Access;

  // A page of the users the search matches within the `extra` scopes, each
  // with its department, and the count of all of them. Its statements are
  // written to the SQL log.
  Result<common::service::Page<models::SysUser>> GetPage(const common::dto::Search& search,
                                                         common::dto::Pagination& paging,
                                                         const std::vector<platform::sql::Scope>& extra);
  // The user `id` within the `extra` scopes. Its statements are written to
  // the SQL log.
  Result<models::SysUser> Get(int64_t id, const std::vector<platform::sql::Scope>& extra = {});
  // Creates the user unless a live row holds its name or the `caller` may
  // not give its role or department; concurrent creates of one name take turns (among
  // processes too, with a shared locker), so one of them wins.
  Result<> Insert(const dto::SysUserInsertReq& req, Caller& caller);
  // Writes the request's non-empty fields over the row; never the password.
  Result<> Update(const dto::SysUserUpdateReq& req, const DataPermission& p, Caller& caller);
  Result<> UpdateStatus(const dto::UpdateSysUserStatusReq& req, const DataPermission& p, Caller& caller);
  // The caller's own avatar.
  Result<> UpdateAvatar(const dto::UpdateSysUserAvatarReq& req, const DataPermission& p);
  // Sets a new password; a password bcrypt refuses changes nothing.
  Result<> ResetPwd(const dto::ResetSysUserPwdReq& req, const DataPermission& p, Caller& caller);
  // Soft-deletes the users of the request's ids.
  Result<> Remove(dto::SysUserById& req, const DataPermission& p, Caller& caller);
  // The caller's own password change, after the old password is checked.
  Result<> UpdatePwd(int64_t id, const std::string& old_password, const std::string& new_password,
                     const DataPermission& p);
  // The user with its department, its roles and its posts; no data scope.
  struct Profile {
    models::SysUser user;
    std::vector<models::SysRole> roles;
    std::vector<models::SysPost> posts;
  };
  Result<Profile> GetProfile(int64_t id);

 private:
  // The live rows of `ids` within the data scope.
  platform::sql::Query visible(const common::dto::IdOrIds& ids, const DataPermission& p) const;
  // Refuses acting on the live users of `ids` within the data scope when
  // the role of one of them lies beyond the `caller`'s rights.
  Result<> may_act_on(const common::dto::IdOrIds& ids, const DataPermission& p, Caller& caller);
  // Reads the row of `id` within the data scope, logging a failure in `line`.
  Result<> read_visible(int64_t id, const DataPermission& p, models::SysUser& out, std::string_view line);
  // Reads the row of `id` within the data scope, then writes its user_id,
  // the column `column` and update_by (when not 0), leaving updated_at as
  // it was.
  Result<> update_one_column(int64_t id, std::string_view column, const std::string& value, int64_t update_by,
                             const DataPermission& p);
  // Puts each user's department in (one read of all of them).
  Result<> load_depts(platform::sql::Executor& db, std::span<models::SysUser> users);
  void access_moved() const {
    if (Access) Access->Moved();
  }
};

}  // namespace app::admin::service
