// Giving freed memory back to the system.
//
// glibc returns a freed block to the system at once only when it was
// mapped on its own; everything else goes back to its arena, and an arena
// keeps the pages of a freed peak for as long as anything above them lives.
// After a burst of large requests the process would stay at the burst's
// size. A request that took much memory asks for the return when it ends.
#pragma once

namespace platform::memory {

// Has the free pages of every arena returned to the system, on a thread of
// its own, a tenth of a second after the call (so what the caller frees
// just after asking goes back too): the caller never waits, and an I/O
// thread may ask. Asks that come while a return runs are served by one
// more return after it.
void ReleaseFreed();

}  // namespace platform::memory
