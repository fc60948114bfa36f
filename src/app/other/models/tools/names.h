// The names the generator derives from database names: "sys_user" gives
// the class form SysUser, the camel form sysUser and the dash form sys-user.
// Names are split at every "_"; a part keeps its tail exactly as written, and
// only its first byte changes case (ASCII letters only). An empty part (two
// "_" in a row, or one at either end) adds nothing to the class and camel
// forms.
#pragma once

#include <string>
#include <string_view>

namespace app::other::models::tools {

// Each part's head upper-cased, followed by its tail ("user_ID" -> "UserID").
std::string ClassForm(std::string_view name);
// The first part's head lower-cased, the other parts as in the class form
// ("sys_user" -> "sysUser", "ID" -> "iD").
std::string CamelForm(std::string_view name);
// Every "_" replaced by "-".
std::string DashForm(std::string_view name);

}  // namespace app::other::models::tools
