#pragma once
#include <string>

#include "cmd/cli.h"
#include "common/global/runtime.h"
#include "common/global/settings.h"
namespace cmd::config {
// `config`: prints the effective settings (loaded into `runtime`), secrets masked.
CLI::App* Register(CLI::App& root, common::global::Runtime& runtime);
// The five blocks that `config` prints.
std::string Render(const common::global::Settings& s);
}  // namespace cmd::config
