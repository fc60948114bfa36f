// Reading a pool file: an object of environments, each holding `Settings`
// (pool name to settings, or one link record), in the order of the file.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "common/service/error.h"

namespace app::admin::game::pools {

template <class Settings>
struct PoolFile {
  std::string first_env;  // empty when the file names none
  std::map<std::string, Settings> envs;
};

// The file's text, or "open <path>: <reason>".
common::service::Result<std::string> ReadPoolFileText(const std::string& path);

// Defined for the three kinds of settings the pool files hold.
template <class Settings>
common::service::Result<PoolFile<Settings>> ParsePoolFile(std::string_view text);

template <class Settings>
common::service::Result<PoolFile<Settings>> ReadPoolFile(const std::string& path) {
  return ReadPoolFileText(path).and_then([](const std::string& text) { return ParsePoolFile<Settings>(text); });
}

}  // namespace app::admin::game::pools
