// The thread count and the parallel threshold the effects' fast paths and
// the codecs share.
#include "graphics/threads.h"

#include <omp.h>

#include <atomic>

namespace qb {

namespace {

std::atomic<int> thread_count{0};  // 0: one per hardware core

constexpr std::int64_t kDefaultParallelThreshold = 256 * 1024;
std::atomic<std::int64_t> parallel_threshold{kDefaultParallelThreshold};

}  // namespace

void SetThreadCount(int count) { thread_count = count < 1 ? 0 : count; }

int ThreadCount() {
  const int count = thread_count;
  return count > 0 ? count : omp_get_num_procs();
}

int ThreadsFor(std::int64_t bytes) { return bytes < parallel_threshold ? 1 : ThreadCount(); }

void SetParallelThreshold(std::int64_t bytes) { parallel_threshold = bytes < 0 ? kDefaultParallelThreshold : bytes; }

}  // namespace qb
