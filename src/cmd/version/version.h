#pragma once
#include <CLI/CLI.hpp>
namespace cmd::version {
// `version`: prints "2.1.0".
CLI::App* Register(CLI::App& root);
}  // namespace cmd::version
