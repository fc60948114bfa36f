/*
 * Makes a captcha and answers its image and id. The expected answer goes to the captcha store
 * through the callback given to Generate and is not put into the reply.
 */
#include "app/admin/apis/system.h"

#include <boost/json.hpp>

#include "common/api/serve.h"
#include "platform/captcha/captcha.h"

namespace app::admin::apis {

void System::GenerateCaptchaHandler(platform::http::Context& c) {
  constexpr auto kFailed = common::api::FailureAnswer::Fixed("验证码获取失败").Logged("captcha Generate error, %s");
  common::api::Serve(
      c, common::api::kNoRequest, kFailed, "", [this](common::api::Api&) -> common::api::Result<common::api::Reply> {
        return platform::captcha::Generate(
                   {}, [this](const std::string& id, const std::string& answer) { return captcha.Set(id, answer); })
            .transform([](const platform::captcha::Issued& issued) {
              boost::json::object answer;
              answer["code"] = 200;
              answer["data"] = issued.data_uri;
              answer["id"] = issued.id;
              answer["msg"] = "success";
              // Custom takes the place of the usual envelope, which is why code and msg are set by
              // hand above.
              return common::api::Reply::Custom(std::move(answer));
            });
      });
}

}  // namespace app::admin::apis
