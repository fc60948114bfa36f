// Content sniffing: the content type of a resource from its leading bytes,
// by the standard tables of signatures for an unknown type (scriptable
// types included: HTML, XML, PDF), then PostScript and byte-order marks,
// images, audio and video, archives, then "text/plain" when the bytes hold
// no binary byte, else "application/octet-stream".
//
// Every byte given counts, zero bytes included: a caller that sniffs a
// fixed-size buffer padded with zeros gets "application/octet-stream" for a
// short text without a signature.
#pragma once

#include <string_view>

namespace platform::sniff {

inline constexpr std::string_view kOctetStream = "application/octet-stream";

std::string_view DetectContentType(std::string_view header);

}  // namespace platform::sniff
