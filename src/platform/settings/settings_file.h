// Settings files: reading by extension into one JSON tree, environment
// substitution, and watching the file for changes.
#pragma once

#include <boost/json.hpp>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result/result.h"

namespace platform::settings {

// Replaces every "${NAME}" (NAME of letters, digits and underscores) by the
// environment variable's value, or by nothing when it is unset.
std::string SubstituteEnv(std::string_view text);

// Parses settings text of the format named by an extension ("yaml", "yml",
// "json", "toml", "xml"). YAML scalars become numbers and switches when they
// read as such. A failure names the position and the kind of the fault only.
Result<boost::json::value> Parse(std::string_view text, std::string_view extension);

// Reads, substitutes and parses a settings file.
Result<boost::json::value> ReadFile(const std::string& path);

// Calls `on_change` on a thread of its own after each change of the file
// (writes, replacements by rename, re-creation). Destroying it stops watching.
class Watcher {
 public:
  static Result<std::unique_ptr<Watcher>> Start(const std::string& path, std::function<void()> on_change);
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

 private:
  struct Impl;
  explicit Watcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::settings
