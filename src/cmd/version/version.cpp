/*
 * Adds a subcommand whose callback prints the version constant when the parser runs it while
 * parsing.
 */
#include "cmd/version/version.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "cmd/root.h"

namespace cmd::version {

CLI::App* Register(CLI::App& root) {
  auto* c = root.add_subcommand("version", "Get version info");
  c->footer("Example: brandel version");
  c->callback([] { std::printf("%s\n", kVersion); });
  return c;
}

}  // namespace cmd::version
