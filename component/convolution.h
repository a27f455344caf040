// The 3×3 convolution engine behind the filters, brightness and colour shift.
#pragma once

#include <cstdint>
#include <span>

#include "quibrel/bitmap.h"

namespace qb {

// Filters `bitmap` in place with a 3×3 kernel (row-major from the top-left),
// a divisor and a per-channel bias (red, green, blue). Each byte becomes
// ClampByte(S / Divisor + bias), S the weighted sum of the byte's
// neighbourhood and the division truncating toward zero. Neighbours beyond
// the picture come from the whole picture stretched by one pixel on every
// side (nearest neighbour). Converts the bitmap to 24 bits. Throws
// EQuibrelError, before any pixel changes, for divisor 0 or a kernel of fewer
// than nine weights or a bias of fewer than three values. Sums are formed in
// 64 bits, so no weights overflow.
void Convolve3x3(TBitmap& bitmap, std::span<const std::int32_t> kernel, std::int32_t divisor,
                 std::span<const std::int32_t> bias);

}  // namespace qb
