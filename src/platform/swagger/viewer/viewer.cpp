/*
 * Serves the documentation viewer: one handler answers for the rendered document and for the
 * page's embedded files, chosen by the rest of the request path. Any other name gets the router's
 * usual 404 body.
 */
#include "platform/swagger/viewer/viewer.h"

#include <string_view>

#include "platform/http/router.h"
#include "platform/swagger/swagger.h"

namespace platform::swagger::viewer {

// The page's files, embedded at build time.
std::string_view IndexHtml();
std::string_view ViewerCss();
std::string_view ViewerJs();
std::string_view FaviconSvg();

namespace {

// Holds a function rather than the bytes, so the table can be constexpr while the contents are
// defined elsewhere.
struct Asset {
  std::string_view name;
  std::string_view content_type;
  std::string_view (*bytes)();
};

// Names keep their leading slash because they are compared whole with the path parameter.
constexpr Asset kAssets[] = {
    {"/index.html", "text/html; charset=utf-8", IndexHtml},
    {"/viewer.css", "text/css; charset=utf-8", ViewerCss},
    {"/viewer.js", "application/javascript", ViewerJs},
    {"/favicon.svg", "image/svg+xml", FaviconSvg},
};

void not_found(platform::http::Context& c) {
  c.String(404, "text/plain", std::string(platform::http::Engine::kNotFoundBody));
}

}  // namespace

platform::http::Handler WrapHandler(std::string instance_name) {
  return platform::http::Handler("swagger.viewer", [instance = std::move(instance_name)](platform::http::Context& c) {
    const std::string_view name = c.Param("any");
    // Looked up on each request, so a document registered again later is served without a new
    // handler.
    if (name == "/doc.json") {
      auto doc = platform::swagger::ReadDoc(instance);
      if (!doc) return not_found(c);
      return c.Data(200, "application/json; charset=utf-8", std::move(*doc));
    }
    for (const auto& asset : kAssets) {
      if (name == asset.name) return c.Data(200, asset.content_type, std::string(asset.bytes()));
    }
    not_found(c);
  });
}

}  // namespace platform::swagger::viewer
