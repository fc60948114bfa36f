// The answer of a console handler whose area is not built yet: HTTP 501
// {"code":501,"msg":"<what> is not available yet"}.
#pragma once

#include <string_view>

#include "platform/http/context.h"

namespace app::admin::apis {

void NotAvailable(platform::http::Context& c, std::string_view what);

}  // namespace app::admin::apis
