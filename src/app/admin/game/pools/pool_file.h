// Reading a pool file: an object of environments, each holding `Settings`
// (pool name to settings, or one link record), in the order of the file.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace app::admin::game::pools {

template <class Settings>
struct PoolFile {
  std::string first_env;  // empty when the file names none
  std::map<std::string, Settings> envs;
};

// The file's text, or "open <path>: <reason>".
std::expected<std::string, std::string> ReadPoolFileText(const std::string& path);

// Defined for the three kinds of settings the pool files hold.
template <class Settings>
std::expected<PoolFile<Settings>, std::string> ParsePoolFile(std::string_view text);

template <class Settings>
std::expected<PoolFile<Settings>, std::string> ReadPoolFile(const std::string& path) {
  auto text = ReadPoolFileText(path);
  if (!text) return std::unexpected(text.error());
  return ParsePoolFile<Settings>(*text);
}

}  // namespace app::admin::game::pools
