// The thread count the effects' fast paths and the codecs share.
#include <omp.h>

#include <atomic>

#include "quibrel/engine.h"

namespace qb {

namespace {

std::atomic<int> thread_count{0};  // 0: one per hardware core

}  // namespace

void SetThreadCount(int count) { thread_count = count < 1 ? 0 : count; }

int ThreadCount() {
  const int count = thread_count;
  return count > 0 ? count : omp_get_num_procs();
}

}  // namespace qb
