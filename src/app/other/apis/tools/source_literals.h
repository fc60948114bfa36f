// Stored texts (table and column comments, names) placed in generated
// source: each gives the body of a string literal that reads back as the
// same bytes, whatever quotes, backslashes, line breaks or comment marks it
// holds.
#pragma once

#include <string>
#include <string_view>

namespace app::other::apis::tools {

// Between the quotes of a C++ "..." literal. Bytes of 0x80 and above stay
// (the sources are UTF-8); control bytes become three-digit octal escapes,
// which, unlike hex escapes, never swallow a following digit.
std::string CppStringBody(std::string_view text);

// Between the quotes of a JavaScript '...', "..." or `...` literal, also
// where that literal stands in an HTML attribute or <script> element: the
// quotes, "$", "&", "<" and ">" become hex escapes, so the body holds none
// of them, and so do the line separators U+2028 and U+2029.
std::string JsStringBody(std::string_view text);

}  // namespace app::other::apis::tools
