// The four-sample averaging and the split and gaussian blurs built on it.
//
// SplitAverage(bitmap, offset)
//   reads and writes bitmap's 24-bit rows in place; no change notice.
// SplitBlurBitmap(bitmap, amount)
//   reads and writes bitmap's rows; one change notice.
// GaussianBlurBitmap(bitmap, amount)
//   reads and writes bitmap's rows; one change notice per pass.
#include "component/blur.h"

#include <array>
#include <vector>

#include "component/schedule.h"
#include "component/surface.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace qb {

namespace {

// The row or column `a` steps before i, or i itself when that lies before 0.
int SampleBefore(int i, int a) { return i - a < 0 ? i : i - a; }

// The row or column `a` steps after i, or size − i when that lies past the end.
int SampleAfter(int i, int a, int size) { return i + a >= size ? size - i : i + a; }

// One pixel of a pass: the mean of the four samples, from rows `up` and
// `down` as they are now.
void AveragePixel(const std::uint8_t* up, const std::uint8_t* down, std::uint8_t* row, int x, int a, int w) {
  const int left = 3 * SampleBefore(x, a), right = 3 * SampleAfter(x, a, w);
  std::array<int, 3> sum{};
  for (int c = 0; c < 3; ++c) sum[c] = up[left + c] + down[left + c] + up[right + c] + down[right + c];
  for (int c = 0; c < 3; ++c) row[3 * x + c] = std::uint8_t(sum[c] >> 2);
}

#if defined(__wasm_simd128__)
// AverageRow's bytes [begin, end) 16 at a time, each sample widened as it is
// loaded: clang widens the bytes there by shuffles with a zero vector, which
// cost V8 several instructions each. Returns where it stopped.
int AverageBytesSimd128(const std::uint8_t* __restrict up, const std::uint8_t* __restrict down,
                        std::uint8_t* __restrict row, int shift, int begin, int end) {
  const auto eight = [&](int i) {
    const v128_t left = wasm_i16x8_add(wasm_u16x8_load8x8(up + i - shift), wasm_u16x8_load8x8(down + i - shift));
    const v128_t right = wasm_i16x8_add(wasm_u16x8_load8x8(up + i + shift), wasm_u16x8_load8x8(down + i + shift));
    return wasm_u16x8_shr(wasm_i16x8_add(left, right), 2);
  };
  int i = begin;
  // The sums' quarters are at most 255, so narrowing them changes nothing.
  for (; i + 16 <= end; i += 16) wasm_v128_store(row + i, wasm_u8x16_narrow_i16x8(eight(i), eight(i + 8)));
  return i;
}
#endif

// Pixels [x0, x1) of a row whose sample rows are other rows, so that its
// pixels do not depend on each other: the columns away from the sides in
// 16-bit lanes, the mirrored ones pixel by pixel.
QB_VECTOR_CLONES void AverageRow(const std::uint8_t* __restrict up, const std::uint8_t* __restrict down,
                                 std::uint8_t* __restrict row, int a, int w, int x0, int x1) {
  const int inner_begin = x0 > a ? x0 : a, inner_end = x1 < w - a ? x1 : w - a;
  if (inner_begin >= inner_end) {
    for (int x = x0; x < x1; ++x) AveragePixel(up, down, row, x, a, w);
    return;
  }
  for (int x = x0; x < inner_begin; ++x) AveragePixel(up, down, row, x, a, w);
  const int shift = 3 * a;
#if defined(__wasm_simd128__)
  const int done = AverageBytesSimd128(up, down, row, shift, 3 * inner_begin, 3 * inner_end);
#else
  const int done = 3 * inner_begin;
#endif
  for (int i = done; i < 3 * inner_end; ++i)
    row[i] = std::uint8_t(
        (std::uint16_t(up[i - shift] + down[i - shift]) + std::uint16_t(up[i + shift] + down[i + shift])) >> 2);
  for (int x = inner_end; x < x1; ++x) AveragePixel(up, down, row, x, a, w);
}

// Row y of a pass in the plain order; AverageRow when its samples come from
// other rows.
void AverageRowInOrder(const std::vector<std::uint8_t*>& rows, int y, int a, int w, int h) {
  const std::uint8_t* up = rows[std::size_t(SampleBefore(y, a))];
  const std::uint8_t* down = rows[std::size_t(SampleAfter(y, a, h))];
  std::uint8_t* row = rows[std::size_t(y)];
  if (up != row && down != row) return AverageRow(up, down, row, a, w, 0, w);
  for (int x = 0; x < w; ++x) AveragePixel(up, down, row, x, a, w);
}

// The fast pass. The first and last `a` rows are taken in order. Between
// them row y reads rows y − a (this pass's result) and y + a (not yet
// written): the rows fall into `a` chains of rows a apart that never read one
// another, so threads take whole chains, each chain from the top.
void SplitAverageFast(TBitmap& bitmap, int a) {
  const int w = bitmap.Width(), h = bitmap.Height();
  const std::vector<std::uint8_t*> rows = RowAddresses(bitmap);
  const int top_end = MinInt(a, h), bottom_begin = h - a > a ? h - a : a;
  for (int y = 0; y < top_end; ++y) AverageRowInOrder(rows, y, a, w, h);
  const int parts = MinInt(ThreadsFor(3 * std::int64_t(w) * (bottom_begin - top_end)), a);
  ParallelParts(a, parts, [&](std::int64_t first_chain, std::int64_t end_chain) {
    for (int y = top_end; y < bottom_begin; ++y) {
      const int chain = (y - top_end) % a;
      if (chain >= first_chain && chain < end_chain)
        AverageRow(rows[std::size_t(y - a)], rows[std::size_t(y + a)], rows[std::size_t(y)], a, w, 0, w);
    }
  });
  for (int y = bottom_begin; y < h; ++y) AverageRowInOrder(rows, y, a, w, h);
}

// The plain loop.
void SplitAverageReference(TBitmap& bitmap, int a) {
  const int w = bitmap.Width(), h = bitmap.Height();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* up = bitmap.ScanLine(SampleBefore(y, a));
    const std::uint8_t* down = bitmap.ScanLine(SampleAfter(y, a, h));
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int left = 3 * SampleBefore(x, a), right = 3 * SampleAfter(x, a, w);
      std::array<int, 3> sum{};
      for (int c = 0; c < 3; ++c) sum[c] = up[left + c] + down[left + c] + up[right + c] + down[right + c];
      for (int c = 0; c < 3; ++c) row[3 * x + c] = std::uint8_t(sum[c] >> 2);
    }
  }
}

}  // namespace

void SplitAverage(TBitmap& bitmap, std::int32_t offset) {
  if (offset <= 0 || bitmap.Empty()) return;
  const int w = bitmap.Width(), h = bitmap.Height();
  const int a = offset >= MinInt(w, h) - 1 ? MinInt(w, h) - 1 : offset;
  if (!FastPaths()) return SplitAverageReference(bitmap, a);
  // With a = 0 every sample is the pixel itself: nothing changes.
  if (a > 0) SplitAverageFast(bitmap, a);
}

// The blurs once averaged a copy and assigned it back; averaging the bitmap
// itself gives the same pixels, and the notice keeps that assignment's.
void SplitBlurBitmap(TBitmap& bitmap, std::uint8_t amount) {
  SplitAverage(bitmap, amount);
  bitmap.Changed();
}

void GaussianBlurBitmap(TBitmap& bitmap, std::uint8_t amount) {
  const int passes = (amount < 1 ? 1 : amount > 40 ? 40 : amount) + 1;
  for (int i = 0; i < passes; ++i) SplitBlurBitmap(bitmap, 3);
}

}  // namespace qb
