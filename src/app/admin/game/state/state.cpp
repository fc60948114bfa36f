#include "app/admin/game/state/state.h"

#include <atomic>

namespace app::admin::game {

namespace {

// Atomic because a test's workers may still read it while the next test
// makes its own state current.
std::atomic<State*> installed{nullptr};

State& ProcessState() {
  // Never destroyed, so a task still in flight at exit finds it.
  static State* const process = new State;
  return *process;
}

}  // namespace

State& Current() {
  State* state = installed.load(std::memory_order_acquire);
  return state ? *state : ProcessState();
}

ScopedState::ScopedState(State& state) : previous_(installed.exchange(&state, std::memory_order_acq_rel)) {}

ScopedState::~ScopedState() { installed.store(previous_, std::memory_order_release); }

}  // namespace app::admin::game
