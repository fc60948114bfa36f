#include "cmd/root.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "cmd/api/interrupt.h"
#include "cmd/api/server.h"
#include "cmd/app/app.h"
#include "cmd/config/config.h"
#include "cmd/migrate/migrate.h"
#include "cmd/startup.h"
#include "cmd/version/version.h"
#include "platform/log/log.h"

namespace cmd {

namespace {
using platform::log::Green;
using platform::log::Red;

constexpr const char* kProduct = "brandel 2.1.0";
constexpr const char* kGuide = "README.md";
// The three-word gaps are no-break spaces (U+00A0).
constexpr const char* kNoArgError = "requires\u00a0at\u00a0least\u00a0one\u00a0arg";

// Words after a command are taken and ignored; flags it does not declare are
// still a parser failure. The word list is hidden from the help text.
void accept_words(CLI::App* command) {
  // The parser's target for the life of the command line: start-up's own.
  static std::vector<std::string> ignored;
  command->add_option("words", ignored)->group("");
}

// "help [command]": the help of the root or of the named command.
CLI::App* register_help(CLI::App& root) {
  // The parser's target for the life of the command line: start-up's own.
  static std::vector<std::string> names;
  auto* c = root.add_subcommand("help", "Help about any command");
  c->add_option("command", names, "the command to show");
  c->callback([&root] {
    CLI::App* shown = &root;
    std::string usage = root.get_name();
    if (!names.empty()) {
      try {
        shown = root.get_subcommand(names.front());
        usage += " " + shown->get_name();
      } catch (const CLI::OptionNotFound&) {
        std::cerr << "Unknown help topic \"" << names.front() << "\"\n";
      }
    }
    // The formatter directly: App::help() would describe the parsed command,
    // which is this one.
    std::cout << shown->get_formatter()->make_help(shown, usage, CLI::AppFormatMode::Normal);
  });
  return c;
}

std::string welcome_line() {
  return std::string("欢迎使用 ") + Green(kProduct) + " 可以使用 " + Red("-h") + " 查看命令";
}
}  // namespace

void RootTip() {
  std::cout << welcome_line() << "\n"
            << "也可以参考 " << kGuide << " 的相关内容"
            << "\n"
            << std::flush;
}

std::string ServerTipText() { return welcome_line() + " \n\n"; }

void ServerTip() { std::cout << ServerTipText() << std::flush; }

int Execute(int argc, char** argv) {
  // Before the process start sequence, which may start threads: the server
  // waits for the interrupt with it blocked everywhere.
  api::BlockInterrupt();
  // Never destroyed: tasks still in flight at exit (queue consumers, job
  // runs, the hub's loops) may still read it.
  Shared& shared = *new Shared;
  ProcessStart(shared);

  CLI::App root{"brandel", "brandel"};
  accept_words(&root);
  root.require_subcommand(0, 1);
  root.fallthrough(false);

  // Registered in this order; words after a command are accepted and ignored.
  auto* server = api::Register(root, shared);
  auto* migrate = migrate::Register(root, shared.runtime);
  auto* version = version::Register(root);
  auto* config = config::Register(root, shared.runtime);
  auto* app = app::Register(root);
  register_help(root);
  // Runs before the chosen command's callback: any command but the server
  // ends on the interrupt as a program does by default.
  root.parse_complete_callback([server] {
    if (!server->parsed()) api::UnblockInterrupt();
  });
  for (auto* c : {server, migrate, version, config, app}) accept_words(c);

  if (argc <= 1) {
    RootTip();
    std::fflush(stdout);
    std::cerr << "Error: " << Red(kNoArgError) << "\n";
    return 255;
  }
  try {
    root.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return root.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return root.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "Error: " << e.what() << "\n";
    return 255;
  }
  if (root.get_subcommands().empty()) {
    RootTip();
    return 0;
  }
  return 0;
}

}  // namespace cmd
