/*
 * Turns database names into the spellings used by the generator. ClassForm and CamelForm share one
 * splitting loop and differ only in how they map the first byte of each part, while DashForm
 * replaces byte by byte and so keeps a dash for an empty part.
 */
#include "app/other/models/tools/names.h"

namespace app::other::models::tools {

namespace {

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Joins the parts of `name`, each with its head mapped by `head_of(first)`.
template <class HeadOf>
std::string join_parts(std::string_view name, HeadOf head_of) {
  std::string out;
  out.reserve(name.size());
  bool first = true;
  while (true) {
    const size_t cut = name.find('_');
    const std::string_view part = name.substr(0, cut);
    if (!part.empty()) {
      out += head_of(first, part.front());
      out.append(part.substr(1));
    }
    // The flag falls even when the first part was empty, so the camel form of "_user" is "User",
    // not "user".
    first = false;
    if (cut == std::string_view::npos) return out;
    name.remove_prefix(cut + 1);
  }
}

}  // namespace

std::string ClassForm(std::string_view name) {
  return join_parts(name, [](bool, char head) { return ascii_upper(head); });
}

std::string CamelForm(std::string_view name) {
  return join_parts(name, [](bool first, char head) { return first ? ascii_lower(head) : ascii_upper(head); });
}

std::string DashForm(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

}  // namespace app::other::models::tools
