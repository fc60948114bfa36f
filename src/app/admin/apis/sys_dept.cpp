#include "app/admin/apis/sys_dept.h"

namespace app::admin::apis {

namespace rec = platform::record;
using common::api::From;
using platform::http::Context;

namespace {
service::SysDept depts(common::api::Api& e) { return service::SysDept(e.Db(), e.Log()); }
}  // namespace

void SysDept::Get2Tree(Context& c) {
  Api e(c);
  PageReq req;
  if (e.Bind(req, {From::kQuery, From::kForm}).Failed()) return;
  auto tree = depts(e).SetDeptTree(req);
  if (!tree) return e.Error(500, "查询失败");
  e.OK(rec::to_json(*tree), "");
}

void SysDept::GetDeptTreeRoleSelect(Context& c) {
  Api e(c);
  if (e.Failed()) return;
  // A role id that is not a number reads as 0: the tree without selection.
  int64_t role_id = 0;
  if (!rec::from_text(c.Param("roleId"), role_id)) role_id = 0;
  service::SysDept s = depts(e);
  auto labels = s.SetDeptLabel();
  if (!labels) return e.Error(500, labels.error());
  std::vector<int64_t> checked;
  if (role_id != 0) {
    auto ids = s.GetWithRoleId(role_id);
    if (!ids) return e.Error(500, ids.error());
    checked = std::move(*ids);
  }
  e.OK(boost::json::object{{"depts", rec::to_json(*labels)}, {"checkedKeys", rec::to_json(checked)}}, "");
}

}  // namespace app::admin::apis
