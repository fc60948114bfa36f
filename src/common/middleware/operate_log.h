// Text helpers of the operation log (operate_log_text.cpp): what is
// recorded of a request body and URI, and how long a request took.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace common::middleware {

// The most bytes of a request body or an answer the log keeps.
inline constexpr std::size_t kMaxRecordedBytes = 64 * 1024;

// Everything the server logs or stores of a request (its log line and the
// rows of both operation logs) passes these: MaskUri for its URI and
// RecordedBody for its body.

// The body with the values of "password", "oldPassword" and "newPassword"
// replaced by "******"; every other byte stays as sent. Names are compared
// as the binder reads them: without regard to case, JSON member names with
// their escapes decoded at any depth, form pair names percent-decoded.
// Members are found by their tokens, not by parsing: a body that is no
// valid JSON (cut short, too deep, too large, broken) is masked all the
// same. A body of the form type is masked as pairs whatever its shape.
std::string MaskBody(std::string_view body, std::string_view content_type = {});

// What the log keeps of a body: masked, then at most kMaxRecordedBytes (cut at a
// character boundary); a multipart or non-UTF-8 body as a short description.
std::string RecordedBody(std::string_view body, std::string_view content_type);

// The URI with the values of the query parameters "token", "password",
// "oldPassword" and "newPassword" (decoded names; the password names
// without regard to case) replaced by "******".
std::string MaskUri(std::string_view uri);

// At most `max_chars` UTF-8 characters of `text`, cut at a character boundary.
std::string CutToChars(std::string_view text, size_t max_chars);

// "350µs", "1.5ms", "2m3.25s", "1h0m0s", "0s".
std::string DurationText(std::chrono::nanoseconds d);

}  // namespace common::middleware
