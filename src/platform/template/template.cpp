#include "platform/template/template.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/template/parse.h"

namespace platform::text_template {

std::expected<Template, std::string> Template::parse(std::string_view name, std::string_view text) {
  auto set = detail::parse_set(name, text);
  if (!set) return std::unexpected(std::move(set.error()));
  return Template(std::move(*set));
}

const std::string& Template::name() const { return set_->name; }

std::expected<Template, std::string> parse_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::unexpected("open " + path + ": " + std::strerror(errno));
  std::string text;
  char buf[65536];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) return std::unexpected("read " + path + ": " + std::strerror(error));
  return Template::parse(std::filesystem::path(path).filename().string(), text);
}

}  // namespace platform::text_template
