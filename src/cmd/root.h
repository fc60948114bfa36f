// The executable's root command and its five subcommands.
#pragma once

#include <string>

namespace cmd {

inline constexpr const char* kVersion = "2.1.0";

// Runs the process-start sequence, then the command line. Returns the
// process's exit status: 255 when the command line is refused, else 0.
int Execute(int argc, char** argv);

// The welcome line (and, for the root, the guide line).
void RootTip();
// The welcome line and the blank line after it.
std::string ServerTipText();
void ServerTip();

}  // namespace cmd
