#include "app/admin/apis/sys_dept.h"

namespace app::admin::apis {

namespace rec = platform::record;
using platform::http::Context;

namespace {
service::SysDept depts(common::api::Api& e) { return service::SysDept(e.Db(), e.Log()); }
}  // namespace

void SysDept::Get2Tree(Context& c) {
  common::api::Serve(c, common::api::Bind<PageReq>{common::api::kFromQueryForm}, Answer::Fixed("查询失败"), "",
                     [](Api& e, PageReq& req) {
                       return common::service::Mapped(depts(e).SetDeptTree(req),
                                                      [](const auto& tree) { return rec::to_json(tree); });
                     });
}

void SysDept::GetDeptTreeRoleSelect(Context& c) {
  common::api::Serve(c, common::api::kOpenDb, Answer::ErrorText(), "", [&](Api& e) -> Result<> {
    // A role id that is not a number reads as 0: the tree without selection.
    int64_t role_id = 0;
    if (!rec::from_text(c.Param("roleId"), role_id)) role_id = 0;
    service::SysDept s = depts(e);
    auto labels = s.SetDeptLabel();
    if (!labels) return std::unexpected(labels.error());
    auto checked = role_id != 0 ? s.GetWithRoleId(role_id) : Result<std::vector<int64_t>>{};
    if (!checked) return std::unexpected(checked.error());
    return boost::json::object{{"depts", rec::to_json(*labels)}, {"checkedKeys", rec::to_json(*checked)}};
  });
}

}  // namespace app::admin::apis
