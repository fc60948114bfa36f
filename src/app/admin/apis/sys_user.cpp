#include "app/admin/apis/sys_user.h"

#include "app/admin/service/dto/sys_user.h"
#include "app/admin/service/sys_role.h"
#include "app/admin/service/sys_user.h"
#include "common/actions/permission.h"
#include "common/api/api.h"
#include "common/global/settings.h"
#include "common/middleware/auth/claims.h"
#include "common/upload/upload.h"
#include "platform/http/multipart.h"

namespace app::admin::apis {

namespace dto = service::dto;
namespace rec = platform::record;
using common::actions::GetPermissionFromContext;
using common::api::Answered;
using common::api::AnsweredJson;
using common::api::Api;
using common::api::From;
using platform::http::Context;

namespace {

constexpr std::string_view kNoAvatarFile = "请上传头像文件";

service::SysUser users(Api& e) { return service::SysUser(e.Db(), e.Log()); }
common::actions::DataPermission permission(Api& e) { return GetPermissionFromContext(e.Context()); }

// Logs the service's error and answers it as the message.
void answer_error(Api& e, const std::string& error) { SysUser::kChangeFailed.Answer(e, error); }

// A change of one user by an operator: the changer's id into the request,
// the service's `step` within the caller's data scope; answers the user id.
template <class Req, auto step>
void change(Context& c) {
  Api e(c);
  Req req;
  if (e.Bind(req, {From::kJson}).Failed()) return;
  req.UpdateBy = common::middleware::GetUserId(c);
  if (auto r = (users(e).*step)(req, permission(e)); !r) return answer_error(e, r.error());
  e.OK(req.GetId(), "更新成功");
}

bool is_super_role(std::string_view role_key) { return role_key == "admin" || role_key == "系统管理员"; }

}  // namespace

SysUser::Result<> SysUser::GetPage(Api& e, PageReq& req, int64_t& count) {
  std::vector<models::SysUser> list;
  return AnsweredJson(users(e).GetPage(req, permission(e), list, count), list);
}

SysUser::Result<> SysUser::Get(Api& e, GetReq& req) {
  models::SysUser user;
  return AnsweredJson(users(e).Get(req, permission(e), user), user);
}

SysUser::Result<int64_t> SysUser::Insert(Api& e, InsertReq& req) { return Answered(users(e).Insert(req), req.GetId()); }

SysUser::Result<int64_t> SysUser::Update(Api& e, UpdateReq& req) {
  return Answered(users(e).Update(req, permission(e)), req.GetId());
}

SysUser::Result<> SysUser::Delete(Api& e, DeleteReq& req) {
  if (auto r = users(e).Remove(req, permission(e)); !r) return std::unexpected(r.error());
  // Remove has appended the single id to a given list: the answer names
  // exactly what the delete aimed at.
  return req.Ids.empty() ? boost::json::value(req.Id) : rec::to_json(req.Ids);
}

void SysUser::UpdateStatus(Context& c) { change<dto::UpdateSysUserStatusReq, &service::SysUser::UpdateStatus>(c); }

void SysUser::ResetPwd(Context& c) { change<dto::ResetSysUserPwdReq, &service::SysUser::ResetPwd>(c); }

void SysUser::GetProfile(Context& c) {
  Api e(c);
  if (e.Failed()) return;
  dto::SysUserById req;
  req.Id = common::middleware::GetUserId(c);
  models::SysUser user;
  std::vector<models::SysRole> roles;
  std::vector<models::SysPost> posts;
  if (auto r = users(e).GetProfile(req, user, roles, posts); !r) {
    e.Log().Error("get user profile error, " + r.error());
    return e.Error(500, "获取用户信息失败");
  }
  boost::json::object data;
  data["user"] = rec::to_json(user);
  data["roles"] = rec::to_json(roles);
  data["posts"] = rec::to_json(posts);
  e.OK(std::move(data), "查询成功");
}

void SysUser::InsetAvatar(Context& c) {
  Api e(c);
  if (e.Failed()) return;
  const common::actions::DataPermission p = GetPermissionFromContext(c);
  const platform::http::Form form(c);
  const auto files = form.Files("upload[]");
  if (files.empty()) return e.Error(500, kNoAvatarFile);
  if (auto made = common::upload::EnsureFolder(); !made) return answer_error(e, made.error());
  const std::string name = common::upload::NewStoredName(".jpg");
  const std::string path = std::string(common::upload::kFolder) + name;
  for (const auto* file : files) {
    e.Log().Debug("upload avatar file: " + file->filename);
    if (auto saved = common::upload::Save(name, file->data, common::upload::Existing::kReplace); !saved) {
      e.Log().Error("save file error, " + saved.error());
      return e.Error(500, saved.error());
    }
  }
  dto::UpdateSysUserAvatarReq req;
  req.UserId = p.UserId;
  req.Avatar = "/" + path;
  if (auto r = users(e).UpdateAvatar(req, p); !r) return answer_error(e, r.error());
  e.OK(boost::json::string(path), "修改成功");
}

void SysUser::UpdatePwd(Context& c) {
  Api e(c);
  dto::PassWord req;
  if (e.Bind(req, {From::kJson}).Failed()) return;
  auto r = users(e).UpdatePwd(common::middleware::GetUserId(c), req.OldPassword, req.NewPassword,
                              GetPermissionFromContext(c));
  if (!r) {
    e.Log().Error(r.error());
    return e.Error(403, "密码修改失败");
  }
  e.OK(nullptr, "密码修改成功");
}

void SysUser::GetInfo(Context& c) {
  Api e(c);
  if (e.Failed()) return;
  const std::string role_key = common::middleware::GetRoleKey(c);
  boost::json::value permissions = nullptr;
  if (is_super_role(role_key)) {
    permissions = boost::json::array{"*:*:*"};
  } else if (auto texts = service::SysRole(e.Db(), e.Log()).GetById(common::middleware::GetRoleId(c))) {
    permissions = rec::to_json(*texts);
  }
  dto::SysUserById req;
  req.Id = common::middleware::GetUserId(c);
  models::SysUser user;
  if (!users(e).Get(req, {}, user)) return e.Error(401, "登录失败");

  boost::json::object data;
  data["roles"] = boost::json::array{boost::json::string(role_key)};
  data["permissions"] = permissions;
  data["buttons"] = permissions;
  data["introduction"] = " am a super administrator";
  data["avatar"] = user.Avatar.empty() ? common::global::CurrentSettings()->Extend.DefaultAvatar : user.Avatar;
  data["userName"] = user.NickName;
  data["userId"] = user.UserId;
  data["deptId"] = user.DeptId;
  data["name"] = user.NickName;
  data["code"] = 200;
  e.OK(std::move(data), "");
}

}  // namespace app::admin::apis
