#include "app/admin/models/sys_user.h"

#include "common/service/error.h"
#include "platform/bcrypt/bcrypt.h"

namespace app::admin::models {

common::service::Result<> SysUser::Encrypt() {
  if (Password.empty()) return {};
  auto hashed = platform::bcrypt::HashBounded(Password);
  if (!hashed) return std::unexpected(hashed.error().text);
  Password = std::move(*hashed);
  return {};
}

}  // namespace app::admin::models
