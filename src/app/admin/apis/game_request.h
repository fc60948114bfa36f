// Request bodies and refusals shared by the game-operation handlers, which
// take bare JSON arrays of numbers ([server id, status], [role id, rights],
// a list of ids) and refuse what they cannot accept with HTTP status 400
// and {"error": <message>} instead of the response envelope.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/context.h"

namespace app::admin::apis {

inline constexpr std::string_view kInvalidRequestData = "无效的请求数据";

// The body as one JSON array of integers of type Int: the literal null is
// the empty array. An empty body, text that is not JSON, another kind of
// value, or an element that is not an integer written in plain digits
// (a text, null, a fraction, an exponent) or does not fit Int does not
// bind; the failure names the fault, never the input.
template <class Int>
std::expected<std::vector<Int>, std::string> BindIntArray(const platform::http::Context& c);

extern template std::expected<std::vector<int32_t>, std::string> BindIntArray<int32_t>(const platform::http::Context&);
extern template std::expected<std::vector<int64_t>, std::string> BindIntArray<int64_t>(const platform::http::Context&);
extern template std::expected<std::vector<uint32_t>, std::string> BindIntArray<uint32_t>(
    const platform::http::Context&);
extern template std::expected<std::vector<uint64_t>, std::string> BindIntArray<uint64_t>(
    const platform::http::Context&);

// Answers HTTP 400 {"error": message} and ends the chain.
void AbortBadRequest(platform::http::Context& c, std::string_view message);

}  // namespace app::admin::apis
