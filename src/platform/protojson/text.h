// Text pieces of the protocol's JSON form beyond plain JSON strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::protojson {

// Bytes fields travel as standard base64 with padding.
void AppendBase64(std::string_view bytes, std::string& out);
std::optional<std::string> DecodeBase64(std::string_view text);

// A short quoted excerpt of outside text for an error message: at most a few
// dozen bytes, everything but printable ASCII escaped.
std::string Excerpt(std::string_view text);

}  // namespace platform::protojson
