/*
 * Reads a body that is a bare JSON array of integers, and sends the bare HTTP 400 answer.
 * BindIntArray parses the text and gives each element to integer_of, which checks its kind and its
 * range for the target type. The first element that fails ends the reading, so a caller gets all
 * the numbers or an error, not a part of them.
 */
#include "app/admin/game/apis/game_request.h"

#include <boost/json.hpp>
#include <limits>

#include "common/service/error.h"
#include "platform/json/json.h"

namespace app::admin::game::apis {

namespace {

// Plain digits only: Boost.JSON keeps a number written with a fraction or
// an exponent as a double, whatever its value.
template <class Int>
common::service::Result<Int> integer_of(const boost::json::value& v) {
  if (v.is_int64()) {
    const int64_t n = v.get_int64();
    if constexpr (std::is_signed_v<Int>) {
      if (n >= std::numeric_limits<Int>::min() && n <= std::numeric_limits<Int>::max()) return static_cast<Int>(n);
    } else {
      // The sign is tested before the cast: -1 as uint64_t would be 18446744073709551615, which an
      // unsigned 64-bit Int would accept.
      if (n >= 0 && static_cast<uint64_t>(n) <= std::numeric_limits<Int>::max()) return static_cast<Int>(n);
    }
    return std::unexpected("number out of range");
  }
  // Boost.JSON's parser uses this kind for integers above the int64_t maximum: 9223372036854775808
  // fits uint64_t and is out of range for the other three types.
  if (v.is_uint64()) {
    if (v.get_uint64() <= static_cast<uint64_t>(std::numeric_limits<Int>::max()))
      return static_cast<Int>(v.get_uint64());
    return std::unexpected("number out of range");
  }
  if (v.is_double()) return std::unexpected("expected an integer in plain digits");
  return std::unexpected("expected an integer");
}

}  // namespace

template <class Int>
common::service::Result<std::vector<Int>> BindIntArray(const platform::http::Context& c) {
  const std::string& body = c.Body();
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) return std::unexpected("EOF");
  return platform::json::parse(body).and_then(
      [](const boost::json::value& tree) -> common::service::Result<std::vector<Int>> {
        if (tree.is_null()) return std::vector<Int>{};
        if (!tree.is_array()) return common::service::Fault("expected an array of integers");
        std::vector<Int> out;
        out.reserve(tree.get_array().size());
        for (const auto& element : tree.get_array()) {
          auto n = integer_of<Int>(element);
          // The earlier elements are all in out, so its size is the index of the failing one: [5,
          // 7, "x"] gives "element 2: expected an integer".
          if (!n) return common::service::Fault("element " + std::to_string(out.size()) + ": " + n.error().text);
          out.push_back(*n);
        }
        return out;
      });
}

// The template body is visible in this file alone, so a further Int needs a line here and its
// extern declaration in the header, or its callers do not link.
template common::service::Result<std::vector<int32_t>> BindIntArray<int32_t>(const platform::http::Context&);
template common::service::Result<std::vector<int64_t>> BindIntArray<int64_t>(const platform::http::Context&);
template common::service::Result<std::vector<uint32_t>> BindIntArray<uint32_t>(const platform::http::Context&);
template common::service::Result<std::vector<uint64_t>> BindIntArray<uint64_t>(const platform::http::Context&);

void AbortBadRequest(platform::http::Context& c, std::string_view message) {
  common::api::FailureAnswer::AnswerBare(c, 400, message);
}

}  // namespace app::admin::game::apis
