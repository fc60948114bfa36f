// Readers of the caller's login claims, used by every area that needs to
// know who is asking. A missing claim prints one warning line on standard
// output ("<local time> [WARING] <method> <path> <reader> 缺少 <claim>") and
// reads as 0 or the empty text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/http/context.h"

namespace common::middleware {

int64_t GetUserId(const platform::http::Context& c);         // "identity"
std::string GetUserIdStr(const platform::http::Context& c);  // "identity" as decimal text
std::string GetUserName(const platform::http::Context& c);   // "nice"
std::string GetRoleKey(const platform::http::Context& c);    // "rolekey"
int64_t GetRoleId(const platform::http::Context& c);         // "roleid"

}  // namespace common::middleware
