// The welcome page, GET "/" outside mode "prod".
#pragma once

#include "platform/http/context.h"

namespace app::admin::apis {

void Quoril(platform::http::Context& c);

}  // namespace app::admin::apis
