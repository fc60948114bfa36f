#pragma once
#include "cmd/cli.h"
namespace cmd::version {
// `version`: prints "2.1.0".
CLI::App* Register(CLI::App& root);
}  // namespace cmd::version
