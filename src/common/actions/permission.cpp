#include "common/actions/permission.h"

namespace common::actions {

DataPermission GetPermissionFromContext(const platform::http::Context& c) {
  if (const auto* p = c.Get<DataPermission>(kDataPermissionKey)) return *p;
  return {};
}

platform::http::Handler PermissionAction() {
  return platform::http::Handler("PermissionAction", [](platform::http::Context&) {});
}

platform::sql::Scope Permission(std::string table, DataPermission p) {
  return [table = std::move(table), p = std::move(p)](platform::sql::Query&) {};
}

}  // namespace common::actions
