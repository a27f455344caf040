// The identity kernel's convolution: a clamped offset per channel.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "quibrel/bitmap.h"

namespace qb {

// The kernel that leaves every byte as it is (row by row from the top-left).
inline constexpr std::array<std::int32_t, 9> kIdentityKernel = {0, 0, 0, 0, 1, 0, 0, 0, 0};

// Every byte of the bitmap's 24-bit rows becomes ClampByte(byte + offset of
// its channel), offsets given as red, green, blue (three or more); converts
// nothing. The same bytes as the 3×3 convolution with the identity kernel,
// divisor 1 and the offsets as its bias.
void OffsetChannels(TBitmap& bitmap, std::span<const std::int32_t> offsets);

}  // namespace qb
