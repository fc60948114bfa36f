#include "cmd/app/app.h"

#include <cstdio>

namespace cmd::app {

CLI::App* Register(CLI::App& root) {
  auto* c = root.add_subcommand("app", "Create a new app");
  c->description("Use when you need to create a new app");
  c->footer("Example: brandel app -n admin");
  static std::string name;
  c->add_option("-n,--name", name, "Start server with provided configuration file");
  c->callback([] {
    std::printf("start init\ngenerate migration file\n");
    // The module generator (templates into app/<name>/) is not built yet.
  });
  return c;
}

}  // namespace cmd::app
