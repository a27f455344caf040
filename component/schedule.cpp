#include "component/schedule.h"

#include <atomic>
#include <system_error>
#include <thread>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace qb {

namespace {

std::atomic<EngineMode> engine_mode{EngineMode::Fast};

}  // namespace

void SetEngineMode(EngineMode mode) { engine_mode = mode; }
EngineMode GetEngineMode() { return engine_mode; }

#ifdef _OPENMP
int ThreadNumber() { return omp_get_thread_num(); }
int ThreadsRunning() { return omp_get_num_threads(); }
#else
int ThreadNumber() { return 0; }
int ThreadsRunning() { return 1; }
#endif

void RunPartsOnThreads(int parts, const std::function<void(int)>& part_body) {
  // The first part without a helper of its own, once every helper that could
  // start has; until then none is left to share.
  std::atomic<int> next_part{parts};
  const auto run_from = [&](int part) {
    part_body(part);
    for (int left = next_part++; left < parts; left = next_part++) part_body(left);
  };
  std::vector<std::thread> helpers;
  helpers.reserve(std::size_t(parts - 1));
  try {
    for (int part = 1; part < parts; ++part) helpers.emplace_back(run_from, part);
  } catch (const std::system_error&) {
    // No thread to spare: the parts without a helper are shared.
  }
  next_part = int(helpers.size()) + 1;
  run_from(0);
  for (std::thread& helper : helpers) helper.join();
}

std::vector<std::uint8_t*> RowAddresses(TBitmap& bitmap) {
  std::vector<std::uint8_t*> rows(std::size_t(bitmap.Height() > 0 ? bitmap.Height() : 0));
  for (int y = 0; y < bitmap.Height(); ++y) rows[std::size_t(y)] = bitmap.ScanLine(y);
  return rows;
}

}  // namespace qb
