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
struct SysUser : common::api::StoredArea<SysUser, models::SysUser, service::SysUser> {
  using PageReq = service::dto::SysUserGetPageReq;
  using GetReq = service::dto::SysUserById;
  using InsertReq = service::dto::SysUserInsertReq;
  using UpdateReq = service::dto::SysUserUpdateReq;
  using DeleteReq = service::dto::SysUserById;
  // A failed change answers the service's error, logged.
  static constexpr Answer kChangeFailed = Answer::ErrorText().Logged();
  static std::vector<platform::sql::Scope> Scopes(platform::http::Context& c);
  static constexpr common::api::Options kOptions{
      .name = "SysUser", .scopes = Scopes, .messages = {.get = Answer::Fixed("查询失败").Code(422)}};

  // POST "/sys-user": answers the request's userId (0 unless it gave one).
  static void Insert(platform::http::Context& c);
  // PUT "/sys-user" (the key from the body): answers the request's userId.
  static void Update(platform::http::Context& c);
  // DELETE "/sys-user": answers the ids the delete aimed at.
  static void Delete(platform::http::Context& c);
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
