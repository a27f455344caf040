// How the fast paths share their work among threads.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/threads.h"
#include "quibrel/bitmap.h"
#include "quibrel/engine.h"

namespace qb {

inline bool FastPaths() { return GetEngineMode() == EngineMode::Fast; }

// Compiles the marked function for AVX-512, for AVX2 and for plain x86-64
// and lets the loader pick the best the processor runs, so that one binary
// runs everywhere and its loops, written plainly, are vectorised for each.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define QB_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define QB_VECTOR_CLONES
#endif

// The calling thread's number and the number of threads inside ParallelParts.
int ThreadNumber();
int ThreadsRunning();

// Runs part_body(part) for every part in [0, parts), each on its own thread,
// the calling thread taking part 0: ParallelParts' way where threads exist
// without OpenMP (WebAssembly with threads). Where the system starts fewer
// threads (the WebAssembly module's pool of Workers is used up), the threads
// that started share the parts left, each taking the next when it is free:
// the same parts as ever.
void RunPartsOnThreads(int parts, const std::function<void(int)>& part_body);

// The first index of part `index` of [0, count) cut into `parts` parts.
inline std::int64_t PartStart(std::int64_t count, int parts, int index) { return count * index / parts; }

// Cuts [0, count) into `parts` contiguous parts (PartStart) and runs
// body(begin, end) for each, in parallel on up to `parts` threads. The parts
// do not depend on how many threads the system grants. The body must not
// throw.
template <class Body>
void ParallelParts(std::int64_t count, int parts, const Body& body) {
  if (parts <= 1) {
    body(std::int64_t(0), count);
    return;
  }
  const auto run_part = [&](int part) { body(PartStart(count, parts, part), PartStart(count, parts, part + 1)); };
#if defined(_OPENMP)
#pragma omp parallel num_threads(parts)
  for (int part = ThreadNumber(); part < parts; part += ThreadsRunning()) run_part(part);
#elif defined(__EMSCRIPTEN_PTHREADS__)
  RunPartsOnThreads(parts, run_part);
#else
  for (int part = 0; part < parts; ++part) run_part(part);
#endif
}

// The address of every row, asked once from ScanLine so that threads never
// call it (it may unshare pixels).
std::vector<std::uint8_t*> RowAddresses(TBitmap& bitmap);

// Runs row_op(row address, y) for every row of `bitmap`, rows split among
// ThreadsFor(the bitmap's bytes) threads; for engines whose rows are
// independent of each other.
template <class RowOp>
void ForEachRowInParallel(TBitmap& bitmap, const RowOp& row_op) {
  const std::vector<std::uint8_t*> rows = RowAddresses(bitmap);
  const int parts = ThreadsFor(3 * std::int64_t(bitmap.Width()) * bitmap.Height());
  ParallelParts(std::int64_t(rows.size()), parts, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y) row_op(rows[std::size_t(y)], int(y));
  });
}

}  // namespace qb
