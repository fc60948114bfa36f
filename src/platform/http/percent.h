// The percent codec of URIs and form bodies, apart from the request
// context so that code reading a body's text needs no more than this.
#pragma once

#include <string>
#include <string_view>

namespace platform::http {

// Percent-decodes `in`; with `plus_as_space`, "+" becomes a blank. False on a bad escape.
bool PercentDecode(std::string_view in, std::string& out, bool plus_as_space);

}  // namespace platform::http
