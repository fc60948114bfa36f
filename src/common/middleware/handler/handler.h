// Handlers of the frame routes that belong to the login: the liveness
// answer of GET "/info" and the logout of POST "/api/v1/logout".
#pragma once

#include "common/global/runtime.h"
#include "platform/http/context.h"

namespace common::middleware::handler {

// HTTP 200 {"message":"ok"}.
void Ping(platform::http::Context& c);

// Sends the logout's login-log record (to `runtime`'s queue), then HTTP 200
// {"code":200,"msg":"退出成功"}. Tokens are stateless, so nothing is revoked.
void LogOut(global::Runtime& runtime, platform::http::Context& c);

}  // namespace common::middleware::handler
