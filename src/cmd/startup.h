// The process-start sequence that every command pays before its command
// line is read.
#pragma once

namespace cmd {

void ProcessStart();

}  // namespace cmd
