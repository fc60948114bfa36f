/*
 * Serves a fixed HTML page whose frame loads the API documentation.
 */
#include "app/admin/apis/welcome.h"

#include "common/api/serve.h"

namespace app::admin::apis {

// The text opens with a line break, which is sent too. The script sets the frame's height in
// pixels: a window 800 high gives "800px", as headerHeight is 0.
const std::string_view kWelcomePage = R"(
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>brandel欢迎您</title>
<style>
body { margin: 0; padding: 0; overflow-y: hidden; }
</style>
<script>
window.onerror = function () { return true; };
document.addEventListener("DOMContentLoaded", function () {
  var headerHeight = 0;
  document.getElementById("iframe").style.height = (window.innerHeight - headerHeight) + "px";
});
</script>
</head>
<body>
<iframe id="iframe" src="/swagger/admin/index.html" frameborder="0" style="border: 0; width: 100%;"></iframe>
</body>
</html>
)";

void WelcomePage(platform::http::Context& c) {
  common::api::Serve(c, common::api::kNoRequest, common::api::FailureAnswer::ErrorText(), "",
                     [](common::api::Api&) -> common::api::Result<common::api::Reply> {
                       // Plain sends the page itself as the body, with no JSON envelope around it.
                       return common::api::Reply::Plain("text/html; charset=utf-8", std::string(kWelcomePage));
                     });
}

}  // namespace app::admin::apis
