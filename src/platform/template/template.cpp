/*
 * Turns template text, given directly or read whole from a file, into an immutable Template that
 * shares ownership of its parsed set.
 */
#include "platform/template/template.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/template/parse.h"

namespace platform::text_template {

Result<Template> Template::parse(std::string_view name, std::string_view text) {
  // A parse error passes through transform untouched.
  return detail::parse_set(name, text).transform([](auto set) { return Template(std::move(set)); });
}

const std::string& Template::name() const { return set_->name; }

Result<Template> parse_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::unexpected("open " + path + ": " + std::strerror(errno));
  std::string text;
  char buf[65536];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
  // fread returns 0 at end of file and on error alike; only ferror tells them apart.
  const bool failed = std::ferror(file) != 0;
  // Saved first because fclose may overwrite errno.
  const int error = errno;
  std::fclose(file);
  if (failed) return std::unexpected("read " + path + ": " + std::strerror(error));
  // For example, "conf/mail.tmpl" is parsed under the name "mail.tmpl".
  return Template::parse(std::filesystem::path(path).filename().string(), text);
}

}  // namespace platform::text_template
