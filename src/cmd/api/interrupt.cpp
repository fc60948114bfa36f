/*
 * Blocking, unblocking and waiting all use the same one-signal set, SIGINT. BlockInterrupt must
 * come before WaitForInterrupt, because an unblocked signal would act before sigwaitinfo could
 * take it.
 */
#include "cmd/api/interrupt.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstring>  // sigabbrev_np

namespace cmd::api {

namespace {
sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  return set;
}
}  // namespace

void BlockInterrupt() {
  const sigset_t set = interrupt_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void UnblockInterrupt() {
  const sigset_t set = interrupt_set();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

Interrupt WaitForInterrupt() {
  const sigset_t set = interrupt_set();
  siginfo_t info{};
  // EINTR: another signal's handler ran (a debugger, a profiler); keep waiting.
  while (sigwaitinfo(&set, &info) < 0) {
  }
  // The sender's pid is read only for kill and sigqueue codes; for other codes that field need not
  // hold a pid, so 0 is given.
  return {info.si_signo, info.si_code == SI_USER || info.si_code == SI_QUEUE ? info.si_pid : 0};
}

std::string Describe(const Interrupt& interrupt) {
  const char* abbrev = sigabbrev_np(interrupt.signal);
  std::string text = "signal ";
  text += abbrev ? std::string("SIG") + abbrev : std::to_string(interrupt.signal);
  text += " from pid " + std::to_string(interrupt.sender);
  return text;
}

}  // namespace cmd::api
