/*
 * Fills one-slot message templates by plain text search, so other percent signs stay literal.
 */
#include "common/service/service.h"

namespace common::service {

std::string Formatted(std::string_view format, std::string_view text) {
  const size_t at = format.find("%s");
  if (at == std::string_view::npos) return std::string(format) + std::string(text);
  std::string out(format.substr(0, at));
  out += text;
  // Skips the marker's two characters; "db error:%s \r" keeps its " \r" tail.
  out += format.substr(at + 2);
  return out;
}

}  // namespace common::service
