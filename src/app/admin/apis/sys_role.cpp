#include "app/admin/apis/sys_role.h"

#include "app/admin/service/dto/sys_role.h"
#include "app/admin/service/sys_role.h"
#include "common/api/api.h"
#include "common/api/crud.h"
#include "common/database/database.h"
#include "common/global/runtime.h"
#include "common/middleware/auth/claims.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::apis {

namespace dto = service::dto;
namespace rec = platform::record;
using common::api::Api;
using common::api::From;
using platform::http::Context;

namespace {

// A list of ids as the console's messages print it: "[7 3]", "[]".
std::string plain(const std::vector<int64_t>& ids) {
  std::string text = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(ids[i]);
  }
  return text + "]";
}

// When binding collected an error: logs it, answers code 500 with
// `before` + its text + `after`, and returns true.
bool failed(Api& e, std::string_view before, std::string_view after = {}) {
  if (!e.HasErrors()) return false;
  const std::string error = e.ErrorText();
  e.Log().Error(error);
  e.Error(500, std::string(before) + error + std::string(after));
  return true;
}

std::shared_ptr<platform::policy::Engine> engine_of(Context& c) {
  return common::global::Runtime::Instance().GetCasbinKey(std::string(c.Host()));
}

// After a change of a role: the other instances reload their policies.
void announce(Context& c) { common::database::AnnouncePolicyChange(c.Log()); }

// After a change of rules: the engine reloads them all from its store, then
// the other instances do.
common::service::Result<> reload(Context& c) {
  if (auto loaded = common::middleware::LoadPolicy(c); !loaded) return std::unexpected(loaded.error());
  announce(c);
  return {};
}

}  // namespace

void SysRole::GetPage(Context& c) {
  Api e(c);
  dto::SysRoleGetPageReq req;
  if (e.Bind(req, {From::kQuery, From::kForm}).Failed()) return;
  std::vector<models::SysRole> list;
  int64_t count = 0;
  common::dto::Pagination& paging = req.Pagination;
  if (!service::SysRole(e.Db(), e.Log()).GetPage(req, paging, list, count)) return e.Error(500, "查询失败");
  e.PageOK(rec::to_json(list), count, paging.GetPageIndex(), paging.GetPageSize(), "查询成功");
}

void SysRole::Get(Context& c) {
  Api e(c);
  common::api::GetReq req;
  if (failed(e.Bind(req, {From::kPath}), " ", " ")) return;
  models::SysRole role;
  if (!service::SysRole(e.Db(), e.Log()).Get(req.Id, role)) return e.Error(422, "查询失败");
  e.OK(role.ToJson(), "查询成功");
}

void SysRole::Insert(Context& c) {
  Api e(c);
  dto::SysRoleInsertReq req;
  if (e.Bind(req, {From::kJson}).Failed()) return;
  req.CreateBy = common::middleware::GetUserId(c);
  if (req.Status.empty()) req.Status = "2";
  auto done = service::SysRole(e.Db(), e.Log()).Insert(req, engine_of(c).get());
  if (done) done = reload(c);
  if (!done) return e.Error(500, "创建失败," + done.error());
  e.OK(req.RoleId, "创建成功");
}

void SysRole::Update(Context& c) {
  Api e(c);
  dto::SysRoleUpdateReq req;
  if (e.Bind(req, {From::kPath, From::kJson}).Failed()) return;
  req.UpdateBy = common::middleware::GetUserId(c);
  auto done = service::SysRole(e.Db(), e.Log()).Update(req, engine_of(c).get());
  if (done) done = reload(c);
  if (!done) return e.Error(500, "更新失败," + done.error());
  e.OK(req.RoleId, "更新成功");
}

void SysRole::Delete(Context& c) {
  Api e(c);
  dto::SysRoleDeleteReq req;
  e.Bind(req, {From::kJson});
  if (failed(e, "删除角色 " + plain(req.Ids) + " 失败，\r\n失败信息 ")) return;
  if (auto r = service::SysRole(e.Db(), e.Log()).Remove(req, engine_of(c).get()); !r) return e.Error(500, r.error());
  announce(c);
  e.OK(rec::to_json(req.Ids), "删除角色角色 " + plain(req.Ids) + " 状态成功！");
}

void SysRole::Update2Status(Context& c) {
  Api e(c);
  dto::UpdateStatusReq req;
  constexpr std::string_view kFailed = "更新角色状态失败，失败原因：";
  if (failed(e.Bind(req, {From::kJson, From::kPath}), kFailed, " ")) return;
  req.UpdateBy = common::middleware::GetUserId(c);
  if (auto r = service::SysRole(e.Db(), e.Log()).UpdateStatus(req); !r)
    return e.Error(500, std::string(kFailed) + r.error() + " ");
  announce(c);
  e.OK(req.RoleId, "更新角色 " + std::to_string(req.RoleId) + " 状态成功！");
}

void SysRole::Update2DataScope(Context& c) {
  Api e(c);
  dto::RoleDataScopeReq req;
  if (e.Bind(req, {From::kJson, From::kPath}).Failed()) return;
  if (auto r = service::SysRole(e.Db(), e.Log()).UpdateDataScope(req); !r)
    return e.Error(500, "更新角色数据权限失败！错误详情：" + r.error());
  announce(c);
  e.OK(nullptr, "操作成功");
}

}  // namespace app::admin::apis
