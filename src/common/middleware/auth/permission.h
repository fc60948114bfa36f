// The role check: the wrapper that admits a request when the caller's role
// may use the route's path and method.
//
// Until access policies are loaded, it lets every request pass.
#pragma once

#include "platform/http/context.h"

namespace common::middleware {

platform::http::Handler AuthCheckRole();

}  // namespace common::middleware
