// The websocket routes bind the path's ":id" to the caller: a client may
// only connect or disconnect under its own user id (claim "identity").
#pragma once

#include <string_view>

#include "common/middleware/auth/auth.h"
#include "platform/http/context.h"

namespace app::admin::router {

// True when `id` is the decimal text of the claims' integral "identity".
bool IdentityMatches(const common::middleware::Claims& claims, std::string_view id);

// The wrapper put after the token check on the websocket routes. It refuses
// with {"code":403,"msg":...} when the stored claims name another user or
// none are stored.
platform::http::Handler WsIdentityCheck();

}  // namespace app::admin::router
