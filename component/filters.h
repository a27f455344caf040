// The fixed 3×3 filters, the compass edge detector and the colour shift, each
// one call of the convolution engine.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "quibrel/bitmap.h"
#include "quibrel/shapes.h"

namespace qb {

// Nine weights row by row from the top-left, and the divisor of their sum.
struct Filter {
  std::array<std::int32_t, 9> kernel;
  std::int32_t divisor;
};

inline constexpr Filter kAntiAlias = {{0, 1, 0, 1, 4, 1, 0, 1, 0}, 8};
inline constexpr Filter kHiPass = {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1};
inline constexpr Filter kLaplace = {{-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1};
inline constexpr Filter kSharpen = {{-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8};
inline constexpr Filter kSoften = {{2, 2, 2, 2, 0, 2, 2, 2, 2}, 16};
inline constexpr Filter kSoftenLess = {{0, 1, 0, 1, 2, 1, 0, 1, 0}, 6};
inline constexpr Filter kBlurFilter = {{3, 3, 3, 3, 8, 3, 3, 3, 3}, 32};
inline constexpr Filter kEdgeEnhance = {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1};
inline constexpr Filter kDraftOutlines = {{3, 0, 3, 0, -10, 0, 3, 0, 3}, 2};

// One compass kernel per direction, in TCompassDirection order, row by row from the top-left; the −1
// weights lie on the side or corner the direction names.
inline constexpr std::array<std::array<std::int32_t, 9>, 8> kEdgeKernels = {{
    {-1, 1, 1, -1, -2, 1, -1, 1, 1},  // left column
    {1, 1, -1, 1, -2, -1, 1, 1, -1},  // right column
    {-1, -1, -1, 1, -2, 1, 1, 1, 1},  // top row
    {1, 1, 1, 1, -2, 1, -1, -1, -1},  // bottom row
    {-1, -1, 1, -1, -2, 1, 1, 1, 1},  // top-left corner
    {1, -1, -1, 1, -2, -1, 1, 1, 1},  // top-right corner
    {1, 1, 1, -1, -2, 1, -1, -1, 1},  // bottom-left corner
    {1, 1, 1, 1, -2, -1, 1, -1, -1},  // bottom-right corner
}};

// Convolve3x3 with no bias: converts to 24 bits; throws EQuibrelError, before
// any pixel changes, for divisor 0 or fewer than nine weights.
void FilterBitmap(TBitmap& bitmap, std::span<const std::int32_t> kernel, std::int32_t divisor);
void FilterBitmap(TBitmap& bitmap, const Filter& filter);

// Filters with the compass kernel of `direction`, divisor 1: the side the direction names darkens the pixel, the
// others lighten it. Directions above cdDownRight leave the bitmap as it is.
void FindEdgesBitmap(TBitmap& bitmap, TCompassDirection direction);

// Adds red, green and blue to the pixels' channels, clamped to 0..255
// (the identity kernel with that bias); converts to 24 bits.
void ChangeRgbBitmap(TBitmap& bitmap, std::int32_t red, std::int32_t green, std::int32_t blue);

}  // namespace qb
