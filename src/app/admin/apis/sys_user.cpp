/*
 * Answers the HTTP requests on console users and on the caller's own account by passing each one
 * to a service built for that request. Serve takes the binding, the failure answer and the success
 * text; the lambda it is given runs the service step and turns the result into the answer's data.
 * Operator changes pass on the caller from CallerOf, and changes of existing users also the data
 * permission, while the own-account handlers take the user id from the request context and not
 * from a body.
 */
#include "app/admin/apis/sys_user.h"

#include "app/admin/apis/sys_role.h"
#include "app/admin/service/dto/sys_user.h"
#include "app/admin/service/sys_role.h"
#include "app/admin/service/sys_user.h"
#include "common/actions/permission.h"
#include "common/api/api.h"
#include "common/middleware/auth/claims.h"
#include "common/middleware/middleware.h"
#include "common/upload/upload.h"
#include "platform/http/multipart.h"

namespace app::admin::apis {

namespace dto = service::dto;
namespace rec = platform::record;
using common::actions::GetPermissionFromContext;
using common::api::Api;
using platform::http::Context;

namespace {

// The locker, the access check and the unique guard are set only after construction, so a service
// built directly would go without them. Handlers get theirs here for that reason.
service::SysUser users(Api& e) {
  service::SysUser users(e.Db(), e.Log());
  users.SharedLocker = common::middleware::RequestLocker(e.Context());
  users.Access = common::middleware::RequestAccess(e.Context());
  users.Uniques = common::middleware::RequestUniqueGuard(e.Context());
  return users;
}
common::actions::DataPermission permission(Api& e) { return GetPermissionFromContext(e.Context()); }

// A change of one user by an operator: the changer's id into the request,
// the service's `step` within the caller's data scope; answers the user id.
template <class Req, auto step>
void change(Context& c) {
  common::api::Serve(c, common::api::Bind<Req>{.from = common::api::kFromJson, .stamp = common::api::Stamp::kChanger},
                     SysUser::kChangeFailed, "更新成功", [&](Api& e, Req& req) -> SysUser::Result<int64_t> {
                       auto caller = CallerOf(e);
                       // `step` is a member pointer fixed at compile time, so one body serves both
                       // the status and the password change. transform runs only on success; a
                       // failed step hands its error on to kChangeFailed.
                       return (users(e).*step)(req, permission(e), caller).transform([&] { return req.GetId(); });
                     });
}

}  // namespace

std::vector<platform::sql::Scope> SysUser::Scopes(Context& c) {
  // The permission needs a table name, which a default-made record supplies. The list reaches the
  // stored area's reads through kOptions.
  return {common::actions::Permission(models::SysUser{}.TableName(), GetPermissionFromContext(c))};
}

void SysUser::Insert(Context& c) {
  common::api::Serve(c, common::api::kCreating<InsertReq>, kChangeFailed, "创建成功", [](Api& e, InsertReq& req) {
    auto caller = CallerOf(e);
    // Only the caller is passed here, no data scope as in Update and Delete. The id is read from
    // the request once the service has succeeded.
    return users(e).Insert(req, caller).transform([&] { return req.GetId(); });
  });
}

void SysUser::Update(Context& c) {
  common::api::Serve(c, common::api::Bind<UpdateReq>{common::api::kFromJson}, kChangeFailed, "更新成功",
                     [](Api& e, UpdateReq& req) {
                       auto caller = CallerOf(e);
                       return users(e).Update(req, permission(e), caller).transform([&] { return req.GetId(); });
                     });
}

void SysUser::Delete(Context& c) {
  common::api::Serve(c, common::api::Bind<DeleteReq>{common::api::kFromJson}, kChangeFailed, "删除成功",
                     [](Api& e, DeleteReq& req) {
                       auto caller = CallerOf(e);
                       // Remove has appended the single id to a given list: the
                       // answer names exactly what the delete aimed at.
                       return users(e).Remove(req, permission(e), caller).transform([&] {
                         // Read after Remove has run, hence the capture by reference. Ids [3, 4]
                         // with Id 5 answers [3, 4, 5]; Id 5 without a list answers the bare
                         // number 5.
                         return req.Ids.empty() ? boost::json::value(req.Id) : rec::to_json(req.Ids);
                       });
                     });
}

void SysUser::UpdateStatus(Context& c) { change<dto::UpdateSysUserStatusReq, &service::SysUser::UpdateStatus>(c); }

void SysUser::ResetPwd(Context& c) { change<dto::ResetSysUserPwdReq, &service::SysUser::ResetPwd>(c); }

void SysUser::GetProfile(Context& c) {
  // The client gets the fixed text only; the service's error goes to the log in place of %s.
  constexpr Answer kFailed = Answer::Fixed("获取用户信息失败").Logged("get user profile error, %s");
  common::api::Serve(c, common::api::kOpenDb, kFailed, "查询成功", [&](Api& e) {
    return users(e).GetProfile(common::middleware::GetUserId(c)).transform([](const service::SysUser::Profile& p) {
      return boost::json::value{
          {"user", rec::to_json(p.user)}, {"roles", rec::to_json(p.roles)}, {"posts", rec::to_json(p.posts)}};
    });
  });
}

// The order matters: the folder must exist before a file is saved, and the user's record is
// updated last, so it never names a file whose save failed. Each failure returns at once and skips
// the later steps.
void SysUser::InsetAvatar(Context& c) {
  common::api::Serve(
      c, common::api::kOpenDb, Answer::ErrorText(), "修改成功", [&](Api& e) -> Result<boost::json::value> {
        const common::actions::DataPermission p = GetPermissionFromContext(c);
        const platform::http::Form form(c);
        const auto files = form.Files("upload[]");
        if (files.empty()) return std::unexpected(std::string("请上传头像文件"));
        if (auto made = common::upload::EnsureFolder(); !made)
          return common::service::Failure(e.Log(), "", made.error());
        // Made once, ahead of the loop, so that all files of the form share one path.
        const std::string name = common::upload::NewStoredName(".jpg");
        const std::string path = std::string(common::upload::kFolder) + name;
        for (const auto* file : files) {
          e.Log().Debug("upload avatar file: " + file->filename);
          // Replacing is needed because a second file meets the first one under the same name: of
          // three files, the third stays.
          if (auto saved = common::upload::Save(name, file->data, common::upload::Existing::kReplace); !saved)
            return common::service::Failure(e.Log(), "save file error, ", saved.error());
        }
        dto::UpdateSysUserAvatarReq req;
        req.UserId = p.UserId;
        // The record keeps the path with a leading slash, while the answer below gives it without
        // one.
        req.Avatar = "/" + path;
        if (auto r = users(e).UpdateAvatar(req, p); !r) return common::service::Failure(e.Log(), "", r.error());
        return boost::json::string(path);
      });
}

void SysUser::UpdatePwd(Context& c) {
  // The client sees the same text and code 403 whatever made the change fail; the cause is found
  // in the log.
  constexpr Answer kFailed = Answer::Fixed("密码修改失败").Logged().Code(403);
  common::api::Serve(c, common::api::Bind<dto::PassWord>{common::api::kFromJson}, kFailed, "密码修改成功",
                     [&](Api& e, dto::PassWord& req) {
                       auto r = users(e).UpdatePwd(common::middleware::GetUserId(c), req.OldPassword, req.NewPassword,
                                                   permission(e));
                       return r.transform([] { return boost::json::value(nullptr); });
                     });
}

void SysUser::GetInfo(Context& c) {
  common::api::Serve(
      c, common::api::kOpenDb, Answer::Fixed("登录失败").Code(401), "", [&](Api& e) -> Result<boost::json::value> {
        const std::string role_key = common::middleware::GetRoleKey(c);
        boost::json::value permissions = nullptr;
        // These two role keys get the wildcard without a look-up. For another role the texts are
        // read by role id, and a failed read is no error: permissions stays null and the answer
        // still goes out.
        if (role_key == "admin" || role_key == "系统管理员") {
          permissions = boost::json::array{"*:*:*"};
        } else if (auto texts = service::SysRole(e.Db(), e.Log()).GetById(common::middleware::GetRoleId(c))) {
          permissions = rec::to_json(*texts);
        }
        return users(e).Get(common::middleware::GetUserId(c)).transform([&](const models::SysUser& user) {
          boost::json::object data;
          // The request carries a single role key, sent as a list of one.
          data["roles"] = boost::json::array{boost::json::string(role_key)};
          data["permissions"] = permissions;
          // Buttons and permissions get the same value, the wildcard list or null included.
          data["buttons"] = permissions;
          data["introduction"] = " am a super administrator";
          // A user without an avatar is shown the default one from the settings.
          data["avatar"] =
              user.Avatar.empty() ? common::middleware::RequestSettings(c).Extend.DefaultAvatar : user.Avatar;
          data["userName"] = user.NickName;
          data["userId"] = user.UserId;
          data["deptId"] = user.DeptId;
          data["name"] = user.NickName;
          data["code"] = 200;
          return boost::json::value(std::move(data));
        });
      });
}

}  // namespace app::admin::apis
