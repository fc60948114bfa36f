// PNG and Base64 for the captcha's data URI.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/captcha/digits.h"
#include "platform/result/result.h"

namespace platform::captcha {

// An 8-bit RGB PNG of the image; the error is libpng's message.
Result<std::string> EncodePng(const Image& image);

// Standard alphabet, "=" padding.
std::string Base64(std::string_view bytes);

}  // namespace platform::captcha
