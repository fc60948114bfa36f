/*
 * Escapes stored text into the body of a C++ or JavaScript string literal, in one pass from front
 * to back. Both writers try the shared short escapes first, then the rules of their own language,
 * and copy whatever is left unchanged. They add no surrounding quotes; those belong to the caller.
 */
#include "app/other/apis/tools/source_literals.h"

#include <cstdio>
#include <string_view>

namespace app::other::apis::tools {

namespace {
std::string escaped(const char* format, unsigned char ch) {
  // Both formats used here give four characters, such as "\177" or "\x7F", so eight bytes hold
  // them and the closing zero.
  char buf[8];
  std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(ch));
  return buf;
}

// The escapes both languages write alike; "" for any other character.
std::string_view common_escape(char ch) {
  switch (ch) {
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return {};
  }
}
}  // namespace

std::string CppStringBody(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Where plain char is signed, bytes of 0x80 and above are negative and would count as control
    // bytes in the "< 0x20" test.
    const auto byte = static_cast<unsigned char>(ch);
    if (const auto short_form = common_escape(ch); !short_form.empty())
      out += short_form;
    else if (ch == '"')
      out += "\\\"";
    else if (byte < 0x20 || byte == 0x7f)
      out += escaped("\\%03o", byte);
    else
      out += ch;
  }
  return out;
}

std::string JsStringBody(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto byte = static_cast<unsigned char>(ch);
    // U+2028 and U+2029 end a line in older JavaScript literals.
    if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") {
      // The two separators differ only in their third byte.
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Together with the loop's own step this passes all three bytes.
      i += 2;
      continue;
    }
    if (const auto short_form = common_escape(ch); !short_form.empty())
      out += short_form;
    else if (byte < 0x20 || byte == 0x7f || std::string_view("\"'`$&<>").find(ch) != std::string_view::npos)
      out += escaped("\\x%02X", byte);
    else
      out += ch;
  }
  return out;
}

}  // namespace app::other::apis::tools
