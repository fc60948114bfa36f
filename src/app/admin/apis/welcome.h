// The welcome page, GET "/" outside mode "prod".
#pragma once

#include <string_view>

#include "platform/http/context.h"

namespace app::admin::apis {

// The page: its frame shows the API documentation, which the same modes serve.
// It loads no script from elsewhere; its own script keeps script errors
// quiet and sizes the frame to the window once the document is ready.
extern const std::string_view kWelcomePage;

// HTTP 200, "text/html; charset=utf-8", kWelcomePage.
void WelcomePage(platform::http::Context& c);

}  // namespace app::admin::apis
