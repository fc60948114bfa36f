#include "app/admin/apis/system.h"

#include <boost/json.hpp>

#include "platform/captcha/captcha.h"
#include "platform/http/response.h"

namespace app::admin::apis {

void System::GenerateCaptchaHandler(platform::http::Context& c) {
  const auto& log = c.Log();
  auto issued = platform::captcha::Generate(
      {}, [this](const std::string& id, const std::string& answer) { return captcha.Set(id, answer); });
  if (!issued) {
    log.Error("captcha Generate error, " + issued.error());
    platform::http::response::Error(c, 500, "验证码获取失败");
    return;
  }
  boost::json::object answer;
  answer["code"] = 200;
  answer["data"] = issued->data_uri;
  answer["id"] = issued->id;
  answer["msg"] = "success";
  platform::http::response::Custom(c, std::move(answer));
}

}  // namespace app::admin::apis
