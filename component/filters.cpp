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

#include "component/channel_offsets.h"
#include "component/convolution.h"

namespace qb {

namespace {

using Kernel = std::array<std::int32_t, 9>;
constexpr std::array<std::int32_t, 3> kNoBias = {0, 0, 0};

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
  Convolve3x3(bitmap, kIdentityKernel, 1, bias);
}

}  // namespace qb
