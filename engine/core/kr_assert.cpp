/*
 * Writes the failed condition and its place to stderr, flushes, then aborts.
 */
#include "engine/core/kr_assert.h"

#include <cstdio>
#include <cstdlib>

void kr::AssertFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant does not hold: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}
