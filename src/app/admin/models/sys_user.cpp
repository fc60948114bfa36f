/*
 * Hashes a user's password in place just before the row is written, for creates and updates alike.
 */
#include "app/admin/models/sys_user.h"

#include "common/service/error.h"
#include "platform/bcrypt/bcrypt.h"

namespace app::admin::models {

common::service::Result<> SysUser::Encrypt() {
  // With no password there is nothing to hash, so the field stays empty and the write goes on.
  if (Password.empty()) return {};
  // transform runs the lambda only on success, so a refused password leaves the field untouched
  // and its error is returned.
  return platform::bcrypt::HashBounded(Password).transform([&](std::string hashed) { Password = std::move(hashed); });
}

}  // namespace app::admin::models
