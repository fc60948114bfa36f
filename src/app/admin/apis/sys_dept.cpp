#include "app/admin/apis/sys_dept.h"

#include "app/admin/service/dto/sys_dept.h"
#include "app/admin/service/sys_dept.h"
#include "common/api/api.h"
#include "common/api/crud.h"
#include "common/middleware/auth/claims.h"

namespace app::admin::apis {

namespace dto = service::dto;
namespace rec = platform::record;
using common::api::Api;
using common::api::From;
using platform::http::Context;

void SysDept::GetPage(Context& c) {
  Api e(c);
  dto::SysDeptGetPageReq req;
  if (e.Bind(req, {From::kQuery, From::kForm}).Failed()) return;
  auto tree = service::SysDept(e.Db(), e.Log()).SetDeptPage(req);
  if (!tree) return e.Error(500, "查询失败");
  e.OK(rec::to_json(*tree), "查询成功");
}

void SysDept::Get(Context& c) {
  Api e(c);
  common::api::GetReq req;
  if (e.Bind(req, {From::kJson, From::kPath}).Failed()) return;
  models::SysDept dept;
  if (!service::SysDept(e.Db(), e.Log()).Get(req.Id, dept)) return e.Error(500, "查询失败");
  e.OK(rec::to_json(dept), "查询成功");
}

void SysDept::Insert(Context& c) {
  Api e(c);
  dto::SysDeptInsertReq req;
  if (e.Bind(req, {From::kJson}).Failed()) return;
  req.CreateBy = common::middleware::GetUserId(c);
  if (!service::SysDept(e.Db(), e.Log()).Insert(req)) return e.Error(500, "创建失败");
  e.OK(req.DeptId, "创建成功");
}

void SysDept::Update(Context& c) {
  Api e(c);
  dto::SysDeptUpdateReq req;
  // The body first, then the path: the path's id wins over a body "deptId".
  if (e.Bind(req, {From::kJson, From::kPath}).Failed()) return;
  req.UpdateBy = common::middleware::GetUserId(c);
  if (auto r = service::SysDept(e.Db(), e.Log()).Update(req); !r) return e.Error(500, r.error());
  e.OK(req.DeptId, "更新成功");
}

void SysDept::Delete(Context& c) {
  Api e(c);
  common::api::DeleteReq req;
  if (e.Bind(req, {From::kJson, From::kPath}).Failed()) return;
  if (!service::SysDept(e.Db(), e.Log()).Remove(req.Ids)) return e.Error(500, "删除失败");
  e.OK(rec::to_json(req.Ids), "删除成功");
}

void SysDept::Get2Tree(Context& c) {
  Api e(c);
  dto::SysDeptGetPageReq req;
  if (e.Bind(req, {From::kQuery, From::kForm}).Failed()) return;
  auto tree = service::SysDept(e.Db(), e.Log()).SetDeptTree(req);
  if (!tree) return e.Error(500, "查询失败");
  e.OK(rec::to_json(*tree), "");
}

void SysDept::GetDeptTreeRoleSelect(Context& c) {
  Api e(c);
  if (e.Failed()) return;
  // A role id that is not a number reads as 0: the tree without selection.
  int64_t role_id = 0;
  if (!rec::from_text(c.Param("roleId"), role_id)) role_id = 0;
  service::SysDept s(e.Db(), e.Log());
  auto depts = s.SetDeptLabel();
  if (!depts) return e.Error(500, depts.error());
  std::vector<int64_t> checked;
  if (role_id != 0) {
    auto ids = s.GetWithRoleId(role_id);
    if (!ids) return e.Error(500, ids.error());
    checked = std::move(*ids);
  }
  e.OK(boost::json::object{{"depts", rec::to_json(*depts)}, {"checkedKeys", rec::to_json(checked)}}, "");
}

}  // namespace app::admin::apis
