// The handlers of the console users ("/sys-user", "/user/status",
// "/user/pwd/reset") and of the caller's own account ("/user/profile",
// "/user/avatar", "/user/pwd/set", "/getinfo").
#pragma once

#include "platform/http/context.h"

namespace app::admin::apis {

struct SysUser {
  // GET "/sys-user": a page of users, each with its department.
  static void GetPage(platform::http::Context& c);
  // GET "/sys-user/:id".
  static void Get(platform::http::Context& c);
  // POST "/sys-user": answers the request's userId (0 unless it gave one).
  static void Insert(platform::http::Context& c);
  // PUT "/sys-user": answers the request's userId.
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
