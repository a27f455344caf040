// The two mirrors.
//
// HorizontalMirrorBitmap(bitmap), VerticalMirrorBitmap(bitmap)
//   read and write bitmap's 24-bit rows in place; no change notice.
#include "component/mirror.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "component/byte_shuffles.h"
#include "component/schedule.h"

namespace qb {

namespace {

// The plain way: the bitmap stretched onto its own canvas over a reversed
// rectangle one pixel larger than the bitmap on the mirrored axis. The canvas
// maps destination step i to source ⌊i × S / (S + 1)⌋, so the extra step falls
// outside the bitmap and the visible result is an exact flip.
void StretchReversed(TBitmap& bitmap, const TRect& reversed) { bitmap.Canvas().StretchDraw(reversed, bitmap); }

// Swaps the rows in place, in pairs from the outside in.
void SwapRows(TBitmap& bitmap) {
  const std::vector<std::uint8_t*> rows = RowAddresses(bitmap);
  const int h = bitmap.Height();
  const std::size_t bytes = 3 * std::size_t(bitmap.Width());
  ParallelParts(h / 2, ThreadsFor(std::int64_t(bytes) * h), [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y)
      std::swap_ranges(rows[std::size_t(y)], rows[std::size_t(y)] + bytes, rows[std::size_t(h - 1 - y)]);
  });
}

// Reverses the pixels of every row, each from a copy of the row.
void ReverseRows(TBitmap& bitmap) {
  const int w = bitmap.Width(), h = bitmap.Height();
  const std::vector<std::uint8_t*> rows = RowAddresses(bitmap);
  ParallelParts(h, ThreadsFor(3 * std::int64_t(w) * h), [&](std::int64_t begin, std::int64_t end) {
    std::vector<std::uint8_t> old(3 * std::size_t(w));
    for (std::int64_t y = begin; y < end; ++y) {
      std::memcpy(old.data(), rows[std::size_t(y)], old.size());
      ReversePixels(old.data(), rows[std::size_t(y)], w);
    }
  });
}

}  // namespace

void HorizontalMirrorBitmap(TBitmap& bitmap) {
  if (FastPaths() && !bitmap.Empty()) return SwapRows(bitmap);
  StretchReversed(bitmap, Rect(0, bitmap.Height(), bitmap.Width(), -1));
}

void VerticalMirrorBitmap(TBitmap& bitmap) {
  if (FastPaths() && !bitmap.Empty()) return ReverseRows(bitmap);
  StretchReversed(bitmap, Rect(bitmap.Width(), 0, -1, bitmap.Height()));
}

}  // namespace qb
