// JSON text helpers beyond Boost.JSON: indented writing and parse errors
// that name only the position and kind of the fault, never the text around it.
#pragma once

#include <boost/json.hpp>
#include <expected>
#include <string>
#include <string_view>

#include "platform/result/result.h"

namespace platform::json {

// Writes v with `indent` spaces per level, members in their stored order,
// in the layout of an indenting JSON marshaller ("key": value, one per line).
std::string pretty(const boost::json::value& v, int indent);

// "line L, column C" of a byte offset into text, for error messages that
// must not quote the text itself.
std::string line_column(std::string_view text, size_t offset);

// Compact JSON text of v, as Boost.JSON writes it except for doubles, which
// take the shortest text that reads back to the same value (0.25, 30, 1e+21):
// figures in answers must read as a person writes them.
std::string serialize(const boost::json::value& v);

// Appends the shortest round-trip text of d; non-finite values, which JSON
// cannot carry, are written as null.
void append_double(double d, std::string& out);

// Escapes beyond the ones JSON needs.
struct StringEscapes {
  bool markup = false;  // "<", ">" and "&" as \u003c, \u003e and \u0026
};

// Appends s as a JSON string literal (quotes included). The text written is
// always valid UTF-8: each byte that does not belong to a valid sequence
// (a stray continuation byte, a cut sequence, an overlong form, a surrogate,
// a code point above U+10FFFF, FE, FF) is written as \ufffd. Every JSON text
// the server writes (answers, websocket texts, queue messages, the protocol
// form) goes through here.
void append_string(std::string_view s, std::string& out, StringEscapes escapes = {});

// Appends what append_string writes between the quotes: for a literal whose
// quotes a template already holds.
void append_escaped(std::string_view s, std::string& out, StringEscapes escapes = {});

// The two-character escape JSON has for c (\", \\, \n, \r, \t, \b, \f);
// empty for any other byte.
std::string_view short_escape(unsigned char c);

// Parses JSON text; a failure reads "json: <kind> at line L, column C".
Result<boost::json::value> parse(std::string_view text);

}  // namespace platform::json
