// JSON text helpers beyond Boost.JSON: indented writing and parse errors
// that name only the position and kind of the fault, never the text around it.
#pragma once

#include <boost/json.hpp>
#include <expected>
#include <string>
#include <string_view>

namespace platform::json {

// Writes v with `indent` spaces per level, members in their stored order,
// in the layout of an indenting JSON marshaller ("key": value, one per line).
std::string pretty(const boost::json::value& v, int indent);

// "line L, column C" of a byte offset into text, for error messages that
// must not quote the text itself.
std::string line_column(std::string_view text, size_t offset);

// Parses JSON text; a failure reads "json: <kind> at line L, column C".
std::expected<boost::json::value, std::string> parse(std::string_view text);

}  // namespace platform::json
