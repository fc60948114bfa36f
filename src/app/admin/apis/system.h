// The captcha of the login form.
#pragma once

#include "common/storage/captcha_store.h"
#include "platform/http/context.h"

namespace app::admin::apis {

struct System {
  common::storage::CaptchaStore captcha;

  // GET "/api/v1/captcha", no token: a new 4-digit captcha, its answer kept
  // in the captcha store for 600 seconds. Answers the free object
  // {"code":200,"data":"data:image/png;base64,...","id","msg":"success","requestId"};
  // when no captcha can be made or its answer cannot be kept, code 500
  // "验证码获取失败" in the envelope.
  void GenerateCaptchaHandler(platform::http::Context& c);
};

}  // namespace app::admin::apis
