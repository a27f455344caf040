// The named filters, the compass edge detector and the colour shift.
//
// FilterBitmap(bitmap, kernel, divisor), FilterBitmap(bitmap, filter)
//   reads and writes bitmap, converted to 24 bits; no change notice.
// FindEdgesBitmap(bitmap, direction)
//   reads and writes bitmap, converted to 24 bits for directions cdLeft..cdDownRight.
// ChangeRgbBitmap(bitmap, red, green, blue)
//   reads and writes bitmap, converted to 24 bits.
//
// The reference and fast paths are the convolution engine's.
#include "component/filters.h"

#include "component/convolution.h"

namespace qb {

namespace {

using Kernel = std::array<std::int32_t, 9>;
constexpr std::array<std::int32_t, 3> kNoBias = {0, 0, 0};
constexpr Kernel kIdentity = {0, 0, 0, 0, 1, 0, 0, 0, 0};

// One compass kernel per direction, in TCompassDirection order, row by row from the top-left; the −1
// weights lie on the side or corner the direction names.
constexpr std::array<Kernel, 8> kEdgeKernels = {{
    {-1, 1, 1, -1, -2, 1, -1, 1, 1},  // left column
    {1, 1, -1, 1, -2, -1, 1, 1, -1},  // right column
    {-1, -1, -1, 1, -2, 1, 1, 1, 1},  // top row
    {1, 1, 1, 1, -2, 1, -1, -1, -1},  // bottom row
    {-1, -1, 1, -1, -2, 1, 1, 1, 1},  // top-left corner
    {1, -1, -1, 1, -2, -1, 1, 1, 1},  // top-right corner
    {1, 1, 1, -1, -2, 1, -1, -1, 1},  // bottom-left corner
    {1, 1, 1, 1, -2, -1, 1, -1, -1},  // bottom-right corner
}};

}  // namespace

void FilterBitmap(TBitmap& bitmap, std::span<const std::int32_t> kernel, std::int32_t divisor) {
  Convolve3x3(bitmap, kernel, divisor, kNoBias);
}

void FilterBitmap(TBitmap& bitmap, const Filter& filter) { FilterBitmap(bitmap, filter.kernel, filter.divisor); }

void FindEdgesBitmap(TBitmap& bitmap, TCompassDirection direction) {
  if (direction < kEdgeKernels.size()) FilterBitmap(bitmap, kEdgeKernels[direction], 1);
}

void ChangeRgbBitmap(TBitmap& bitmap, std::int32_t red, std::int32_t green, std::int32_t blue) {
  const std::array<std::int32_t, 3> bias = {red, green, blue};
  Convolve3x3(bitmap, kIdentity, 1, bias);
}

}  // namespace qb
