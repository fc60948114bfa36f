// The API document of the console-administration routes, registered with
// the documentation viewer's registry under the instance name "admin".
#pragma once

#include <string_view>

#include "platform/swagger/swagger.h"

namespace docs::admin {

inline constexpr std::string_view kInstanceName = "admin";

// The document record as registered: every field empty but the name and
// the template, so the served document names no host, base path or
// scheme and the viewer addresses the paths relative to its own server.
platform::swagger::Spec SwaggerInfo();

// Registers SwaggerInfo(); runs once at process start.
void Register();

}  // namespace docs::admin
