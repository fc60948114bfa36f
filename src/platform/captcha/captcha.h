// The digit captcha of the login form: a new answer, its image as a PNG
// data URI, and an id under which the answer waits for the login.
//
//   auto issued = platform::captcha::Generate({}, store_answer);
//   // issued->id, issued->data_uri ("data:image/png;base64,...")
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "platform/captcha/digits.h"
#include "platform/captcha/random.h"
#include "platform/result/result.h"

namespace platform::captcha {

inline constexpr std::string_view kDataUriPrefix = "data:image/png;base64,";
inline constexpr std::size_t kIdLength = 20;

struct Captcha {
  std::string id;  // kIdLength characters of [0-9A-Za-z]
  std::string answer;
  std::string data_uri;
};

// A new captcha; fails only when the random source or the PNG encoder does.
Result<Captcha> NewDigitCaptcha(const Options& options, Random& random);

// Keeps an answer under its id for the login; the error is the cause text.
using AnswerStore = std::function<Result<void>(const std::string& id, const std::string& answer)>;

struct Issued {
  std::string id;
  std::string data_uri;
};

// A new captcha whose answer `store` has kept: a captcha whose answer could
// not be kept could never be answered, so that is a failure too.
Result<Issued> Generate(const Options& options, const AnswerStore& store);
Result<Issued> Generate(const Options& options, const AnswerStore& store, Random& random);

}  // namespace platform::captcha
