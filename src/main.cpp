#include <malloc.h>

#include "cmd/root.h"

int main(int argc, char** argv) {
  // glibc gives each thread that allocates under contention an arena of its
  // own (up to eight per core) and keeps what a large request freed in
  // that arena: with many workers the process would hold the sum of their
  // peaks. Two arenas bound what stays held to about two peaks.
  mallopt(M_ARENA_MAX, 2);
  return cmd::Execute(argc, argv);
}
