#include "component/schedule.h"

#include <atomic>
#include <omp.h>

namespace qb {

namespace {

std::atomic<EngineMode> engine_mode{EngineMode::Fast};

constexpr std::int64_t kDefaultParallelThreshold = 256 * 1024;
std::atomic<std::int64_t> parallel_threshold{kDefaultParallelThreshold};

}  // namespace

void SetEngineMode(EngineMode mode) { engine_mode = mode; }
EngineMode GetEngineMode() { return engine_mode; }

int ThreadsFor(std::int64_t bytes) { return bytes < parallel_threshold ? 1 : ThreadCount(); }

void SetParallelThreshold(std::int64_t bytes) { parallel_threshold = bytes < 0 ? kDefaultParallelThreshold : bytes; }

int ThreadNumber() { return omp_get_thread_num(); }
int ThreadsRunning() { return omp_get_num_threads(); }

std::vector<std::uint8_t*> RowAddresses(TBitmap& bitmap) {
  std::vector<std::uint8_t*> rows(std::size_t(bitmap.Height() > 0 ? bitmap.Height() : 0));
  for (int y = 0; y < bitmap.Height(); ++y) rows[std::size_t(y)] = bitmap.ScanLine(y);
  return rows;
}

}  // namespace qb
