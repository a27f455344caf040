#include "component/schedule.h"

#include <atomic>
#include <omp.h>

namespace qb {

namespace {

std::atomic<EngineMode> engine_mode{EngineMode::Fast};

}  // namespace

void SetEngineMode(EngineMode mode) { engine_mode = mode; }
EngineMode GetEngineMode() { return engine_mode; }

int ThreadNumber() { return omp_get_thread_num(); }
int ThreadsRunning() { return omp_get_num_threads(); }

std::vector<std::uint8_t*> RowAddresses(TBitmap& bitmap) {
  std::vector<std::uint8_t*> rows(std::size_t(bitmap.Height() > 0 ? bitmap.Height() : 0));
  for (int y = 0; y < bitmap.Height(); ++y) rows[std::size_t(y)] = bitmap.ScanLine(y);
  return rows;
}

}  // namespace qb
