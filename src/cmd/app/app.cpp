#include "cmd/app/app.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/file/file.h"
#include "platform/result/result.h"
#include "platform/template/template.h"

namespace cmd::app {

namespace {

namespace tt = platform::text_template;

constexpr const char* kApiTemplate = "template/cmd_api.template";
constexpr const char* kRouterTemplate = "template/router.template";
constexpr const char* kSourceExtension = ".cpp";
// The colon is the full-width one (U+FF1A).
constexpr const char* kNameEmpty = "arg `name` invalid \uff1aname is empty";

// Creates the module's folders, then fills the two templates into the start
// hook under ./cmd/api/ (a folder this step never creates) and the module's
// router. A template that fails while it is filled leaves its file with the
// text produced up to the failure; a file that cannot be written is logged
// and the next one is still written.
platform::Result<> Generate(const std::string& name) {
  if (name.empty()) return std::unexpected(kNameEmpty);
  const std::string root = "app/" + name;
  for (const char* folder : {"", "/apis", "/models", "/router", "/service", "/service/dto"}) {
    std::error_code ec;
    std::filesystem::create_directories(root + folder, ec);
    if (ec) return std::unexpected(ec.message());
  }

  return tt::parse_file(kApiTemplate)
      .transform([&](const tt::Template& api) {
        platform::file::WriteLogged("./cmd/api/" + name + kSourceExtension,
                                    api.execute(tt::Object{{"appName", name}}).text);
      })
      .and_then([] { return tt::parse_file(kRouterTemplate); })
      .transform([&](const tt::Template& router) {
        platform::file::WriteLogged(root + "/router/router" + kSourceExtension, router.execute(tt::Value()).text);
      });
}

}  // namespace

CLI::App* Register(CLI::App& root) {
  auto* c = root.add_subcommand("app", "Create a new app");
  c->description("Use when you need to create a new app");
  c->footer("Example: brandel app -n admin");
  // The parser's target for the life of the command line: start-up's own.
  static std::string name;
  c->add_option("-n,--name", name, "Start server with provided configuration file");
  c->callback([] {
    std::printf("start init\ngenerate migration file\n");
    std::fflush(stdout);
    // The command ends normally whatever the generation met: what it could
    // not do is visible in the files it left (and the logged write failures).
    (void)Generate(name);
  });
  return c;
}

}  // namespace cmd::app
