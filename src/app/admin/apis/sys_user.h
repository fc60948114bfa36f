// The handlers of the console users ("/sys-user", "/user/status",
// "/user/pwd/reset") and of the caller's own account ("/user/profile",
// "/user/avatar", "/user/pwd/set", "/getinfo").
#pragma once

#include "app/admin/service/dto/sys_user.h"
#include "app/admin/service/sys_user.h"
#include "common/api/crud.h"

namespace app::admin::apis {

// GET "/sys-user" (a page of users, each with its department) and GET
// "/sys-user/:id" read within the caller's data scope.
struct SysUser : common::api::StoredArea<SysUser, models::SysUser> {
  static constexpr unsigned kOwnSteps = common::api::kOwnService | common::api::kOwnScopes | common::api::kOwnInsert |
                                        common::api::kOwnUpdate | common::api::kOwnDelete;
  using Service = service::SysUser;
  using PageReq = service::dto::SysUserGetPageReq;
  using GetReq = service::dto::SysUserById;
  using InsertReq = service::dto::SysUserInsertReq;
  using UpdateReq = service::dto::SysUserUpdateReq;
  using DeleteReq = service::dto::SysUserById;
  // A failed change answers the service's error, logged.
  static constexpr Answer kChangeFailed = Answer::ErrorText().Logged();
  static constexpr common::api::Options kOptions{.name = "SysUser",
                                                 .keyed_update = false,
                                                 .list_from = common::api::kFromQuery,
                                                 .update_from = common::api::kFromJson,
                                                 .update_stamps_changer = false,
                                                 .messages = {.get = Answer::Fixed("查询失败").Code(422),
                                                              .insert = kChangeFailed,
                                                              .update = kChangeFailed,
                                                              .remove = kChangeFailed}};

  static std::vector<platform::sql::Scope> Scopes(platform::http::Context& c);
  // POST "/sys-user": answers the request's userId (0 unless it gave one).
  static Result<int64_t> Insert(Api& e, InsertReq& req);
  // PUT "/sys-user": answers the request's userId.
  static Result<int64_t> Update(Api& e, UpdateReq& req);
  // DELETE "/sys-user": answers the ids the delete aimed at.
  static Result<> Delete(Api& e, DeleteReq& req);
  // PUT "/user/status".
  static void UpdateStatus(platform::http::Context& c);
  // PUT "/user/pwd/reset".
  static void ResetPwd(platform::http::Context& c);

  // GET "/user/profile": the caller with department, roles and posts.
  static void GetProfile(platform::http::Context& c);
  // POST "/user/avatar": every "upload[]" file of the multipart form to one
  // new path, the last one staying; answers that path.
  static void InsetAvatar(platform::http::Context& c);
  // PUT "/user/pwd/set": the caller's own password.
  static void UpdatePwd(platform::http::Context& c);
  // GET "/getinfo": what the console shell shows of the caller.
  static void GetInfo(platform::http::Context& c);
};

}  // namespace app::admin::apis
