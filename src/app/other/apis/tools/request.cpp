/*
 * Turns request text into values the handlers can use: form values are looked up by key, read as
 * whole numbers, and cut at commas. The strict parser reports what is wrong with a text, and the
 * lenient reader built on it turns those errors into 0, so reading the paging values never fails.
 */
#include "app/other/apis/tools/request.h"

#include <charconv>

#include "common/service/error.h"
#include "platform/http/multipart.h"

namespace app::other::apis::tools {

std::optional<std::string> FormValue(const platform::http::Context& c, std::string_view key) {
  return platform::http::Form(c).Value(key);
}

common::service::Result<int64_t> ParseWholeNumber(std::string_view text) {
  const std::string quoted = "parsing \"" + std::string(text) + "\": ";
  std::string_view digits = text;
  // std::from_chars accepts a leading "-" but no "+", so one "+" is dropped first.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return std::unexpected(quoted + "invalid syntax");
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The end is checked before the range because from_chars passes over all digits even on
  // overflow: "99999999999999999999x" is a syntax error, the same digits alone are out of range.
  if (end != digits.data() + digits.size() || ec == std::errc::invalid_argument)
    return std::unexpected(quoted + "invalid syntax");
  if (ec == std::errc::result_out_of_range) return std::unexpected(quoted + "value out of range");
  return n;
}

int64_t WholeNumber(std::string_view text) { return ParseWholeNumber(text).value_or(0); }

int64_t FormNumber(const platform::http::Context& c, std::string_view key, int64_t fallback) {
  const auto value = FormValue(c, key);
  // The fallback covers only an absent key: "pageSize=abc" reads as 0, not as 10.
  return value ? WholeNumber(*value) : fallback;
}

PageParams ReadPage(const platform::http::Context& c) {
  return {FormNumber(c, "pageIndex", 1), FormNumber(c, "pageSize", 10)};
}

std::vector<std::string> SplitCommas(std::string_view text) {
  std::vector<std::string> parts;
  while (true) {
    const size_t cut = text.find(',');
    // Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part.
    parts.emplace_back(text.substr(0, cut));
    if (cut == std::string_view::npos) return parts;
    text.remove_prefix(cut + 1);
  }
}

}  // namespace app::other::apis::tools
