// The department area's handlers ("/dept", "/deptTree" and the frame's
// "/roleDeptTreeselect/:roleId").
#pragma once

#include "platform/http/context.h"

namespace app::admin::apis {

struct SysDept {
  // GET "/dept": the record tree of the matching departments (a list).
  static void GetPage(platform::http::Context& c);
  // GET "/dept/:id".
  static void Get(platform::http::Context& c);
  // POST "/dept": answers the request's deptId (0 unless it gave one).
  static void Insert(platform::http::Context& c);
  // PUT "/dept/:id": answers the department's key.
  static void Update(platform::http::Context& c);
  // DELETE "/dept": answers the ids.
  static void Delete(platform::http::Context& c);
  // GET "/deptTree": the label tree of the matching departments.
  static void Get2Tree(platform::http::Context& c);
  // GET "/api/v1/roleDeptTreeselect/:roleId": the label tree of all
  // departments and the department ids of the role's custom data scope.
  static void GetDeptTreeRoleSelect(platform::http::Context& c);
};

}  // namespace app::admin::apis
