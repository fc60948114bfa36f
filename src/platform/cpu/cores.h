// The cores this process may run on: what sizes the threads that should
// each have a core of their own.
#pragma once

namespace platform::cpu {

// The cores of the process's affinity (a process pinned to two cores has
// two, however many the machine has); at least 1.
unsigned UsableCores();

}  // namespace platform::cpu
