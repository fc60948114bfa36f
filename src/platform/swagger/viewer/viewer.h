// The API-documentation viewer: a small page of our own that reads the
// rendered document of one registry instance and lists its operations.
//
// Registered on a route ending in "*any" ("/swagger/admin/*any"), it serves
// by the last part of the path:
//   index.html   the viewer page
//   doc.json     the instance's rendered document
//   viewer.css, viewer.js, favicon.svg   the page's own files
// and answers any other name with the router's not-found answer.
#pragma once

#include <string>

#include "platform/http/context.h"

namespace platform::swagger::viewer {

platform::http::Handler WrapHandler(std::string instance_name);

}  // namespace platform::swagger::viewer
