// The thread count and the parallel threshold the effects' fast paths and
// the codecs share.
#include "graphics/threads.h"

#include <algorithm>
#include <atomic>
#include <thread>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace qb {

namespace {

std::atomic<int> thread_count{0};  // 0: one per hardware core

constexpr std::int64_t kDefaultParallelThreshold = 256 * 1024;
std::atomic<std::int64_t> parallel_threshold{kDefaultParallelThreshold};

}  // namespace

void SetThreadCount(int count) { thread_count = count < 1 ? 0 : count; }

namespace {

int ProcessorCount() {
#ifdef _OPENMP
  return omp_get_num_procs();
#else
  return int(std::max(1u, std::thread::hardware_concurrency()));
#endif
}

}  // namespace

int ThreadCount() {
  const int count = thread_count;
  return count > 0 ? count : ProcessorCount();
}

int ThreadsFor(std::int64_t bytes) { return bytes < parallel_threshold ? 1 : ThreadCount(); }

void SetParallelThreshold(std::int64_t bytes) { parallel_threshold = bytes < 0 ? kDefaultParallelThreshold : bytes; }

}  // namespace qb
