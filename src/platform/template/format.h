// Printing of values as templates print them (internal to this folder):
// `{{.}}` and `print` write a value's plain form (lists as [a b], maps as
// map[k:v] in key order, records as {v1 v2}); `printf` takes the familiar
// verbs (%v %d %s %q %x %X %o %b %c %U %e %f %g %t %T, flags, width,
// precision, %[n] argument indexes) and marks a misfit in the text instead of
// failing: %!d(string=abc), %!s(MISSING), %!(EXTRA int=1).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/template/value.h"

namespace platform::text_template::detail {

void append_utf8(uint32_t rune, std::string& out);
// The code point at s[i] and its length in bytes; an invalid byte reads as
// U+FFFD of length 1.
uint32_t decode_utf8(std::string_view s, size_t i, size_t& length);

// Whether a code point shows as itself; the others are escaped by %q and js.
bool is_print(uint32_t rune);

// The type's name in messages: int, uint, float64, string, bool, ...
std::string type_name(const Value& v);

void print_value(const Value& v, std::string& out);
std::string sprint(std::span<const Value* const> args);
std::string sprintln(std::span<const Value* const> args);
std::string sprintf(std::string_view format, std::span<const Value* const> args);

}  // namespace platform::text_template::detail
