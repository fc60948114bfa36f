// The command line's application type, declared only: CLI11's header takes
// seconds to parse in every unit that includes it, so the commands' headers
// name the type and only the files that build the command line include
// <CLI/CLI.hpp>.
#pragma once

namespace CLI {
class App;
}  // namespace CLI
