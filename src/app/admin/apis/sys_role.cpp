#include "app/admin/apis/sys_role.h"

#include "app/admin/service/sys_role.h"
#include "common/database/database.h"
#include "common/global/runtime.h"
#include "common/middleware/auth/permission.h"

namespace app::admin::apis {

namespace dto = service::dto;
namespace rec = platform::record;
using common::api::From;
using platform::http::Context;

namespace {

service::SysRole roles(common::api::Api& e) { return service::SysRole(e.Db(), e.Log()); }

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
bool failed(common::api::Api& e, std::string_view before, std::string_view after = {}) {
  if (!e.HasErrors()) return false;
  SysRole::Answer::Prefix(before).Then(after).Logged().Answer(e, e.ErrorText());
  return true;
}

std::shared_ptr<platform::policy::Engine> engine_of(common::api::Api& e) {
  return common::global::Runtime::Instance().GetCasbinKey(std::string(e.Context().Host()));
}

// After a change of a role: the other instances reload their policies.
void announce(common::api::Api& e) { common::database::AnnouncePolicyChange(e.Context().Log()); }

// After a change of rules: the engine reloads them all from its store, then
// the other instances do.
common::service::Result<> reload(common::api::Api& e) {
  if (auto loaded = common::middleware::LoadPolicy(e.Context()); !loaded) return std::unexpected(loaded.error());
  announce(e);
  return {};
}

}  // namespace

SysRole::Result<> SysRole::GetPage(Api& e, PageReq& req, int64_t& count) {
  std::vector<models::SysRole> list;
  return common::api::AnsweredJson(roles(e).GetPage(req, req.Pagination, list, count), list);
}

SysRole::Result<> SysRole::Get(Api& e, GetReq& req) {
  models::SysRole role;
  if (auto r = roles(e).Get(req.Id, role); !r) return std::unexpected(r.error());
  return role.ToJson();
}

SysRole::Result<int64_t> SysRole::Insert(Api& e, InsertReq& req) {
  if (req.Status.empty()) req.Status = "2";
  auto done = roles(e).Insert(req, engine_of(e).get());
  if (done) done = reload(e);
  return common::api::Answered(done, req.RoleId);
}

SysRole::Result<int64_t> SysRole::Update(Api& e, UpdateReq& req) {
  auto done = roles(e).Update(req, engine_of(e).get());
  if (done) done = reload(e);
  return common::api::Answered(done, req.RoleId);
}

void SysRole::Delete(Context& c) {
  Api e(c);
  dto::SysRoleDeleteReq req;
  e.Bind(req, {From::kJson});
  if (failed(e, "删除角色 " + plain(req.Ids) + " 失败，\r\n失败信息 ")) return;
  if (auto r = roles(e).Remove(req, engine_of(e).get()); !r) return e.Error(500, r.error());
  announce(e);
  e.OK(rec::to_json(req.Ids), "删除角色角色 " + plain(req.Ids) + " 状态成功！");
}

void SysRole::Update2Status(Context& c) {
  Api e(c);
  dto::UpdateStatusReq req;
  constexpr std::string_view kFailed = "更新角色状态失败，失败原因：";
  if (failed(e.Bind(req, {From::kJson, From::kPath}), kFailed, " ")) return;
  req.UpdateBy = common::middleware::GetUserId(c);
  if (auto r = roles(e).UpdateStatus(req); !r) return Answer::Prefix(kFailed).Then(" ").Answer(e, r.error());
  announce(e);
  e.OK(req.RoleId, "更新角色 " + std::to_string(req.RoleId) + " 状态成功！");
}

void SysRole::Update2DataScope(Context& c) {
  Api e(c);
  dto::RoleDataScopeReq req;
  if (e.Bind(req, {From::kJson, From::kPath}).Failed()) return;
  if (auto r = roles(e).UpdateDataScope(req); !r) return e.Error(500, "更新角色数据权限失败！错误详情：" + r.error());
  announce(e);
  e.OK(nullptr, "操作成功");
}

}  // namespace app::admin::apis
