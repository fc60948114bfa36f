// The interrupt the server waits for. It is taken by sigwaitinfo from a
// blocked set, not by a handler: nothing but the signal itself can end the
// wait (no descriptor that a stray close elsewhere could end early), and the
// wait learns who sent it.
#pragma once

#include <sys/types.h>

#include <string>

namespace cmd::api {

struct Interrupt {
  int signal = 0;
  pid_t sender = 0;  // 0 when the kernel sent it (a terminal's Ctrl+C)
};

// Blocks the interrupt in the calling thread. Threads inherit the mask, so
// this must run before any other thread starts: a thread that left it
// unblocked would take the signal with its default action and end the
// process without the shutdown lines.
void BlockInterrupt();
// Lets the interrupt end the calling thread's process again (commands that
// do not wait for it).
void UnblockInterrupt();

// Waits until the interrupt arrives; nothing else ends the wait.
Interrupt WaitForInterrupt();

// "signal SIGINT from pid 4711".
std::string Describe(const Interrupt& interrupt);

}  // namespace cmd::api
