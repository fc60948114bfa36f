/*
 * Each byte is looked at once and multi-byte UTF-8 passes through unchanged; text that is already
 * escaped gets its ampersands escaped again.
 */
#include "platform/html/escape.h"

namespace platform::html {

std::string Escape(std::string_view text, Escapes escapes) {
  std::string out;
  // Only a lower bound, as replacements make the text longer.
  out.reserve(text.size());
  for (char c : text) {
    // clang-format off
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      case '\0': if (escapes.nul_as_replacement) out += "\uFFFD"; else out += c; break;
      default: out += c;
    }
    // clang-format on
  }
  return out;
}

}  // namespace platform::html
