// Text helpers of the operation log: what is recorded of a request body and
// URI, and how long a request took.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace common::middleware {

// The body with the values of "password", "oldPassword" and "newPassword"
// (names compared without case, at any depth of JSON, or as form pairs)
// replaced by "******"; every other byte stays as sent. Any other form of
// body is returned unchanged.
std::string MaskBody(std::string_view body);

// What the log keeps of a body: at most 64 KiB (cut at a character
// boundary); a multipart or non-UTF-8 body as a short description.
std::string RecordedBody(std::string_view body, std::string_view content_type);

// The URI with the value of a "token" query parameter replaced by "******".
std::string MaskTokenInUri(std::string_view uri);

// At most `max_chars` UTF-8 characters of `text`, cut at a character boundary.
std::string CutToChars(std::string_view text, size_t max_chars);

// "350µs", "1.5ms", "2m3.25s", "1h0m0s", "0s".
std::string DurationText(std::chrono::nanoseconds d);

}  // namespace common::middleware
