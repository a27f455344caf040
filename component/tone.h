// Point operations on tone: contrast, saturation, solarization and
// posterization. Every output byte depends only on its own pixel.
#pragma once

#include <cstdint>

#include "component/byte_shuffles.h"
#include "quibrel/bitmap.h"

namespace qb {

// The byte maps of ContrastBitmap and PosterizeBitmap: byte v becomes
// map[v].
ByteTable ContrastTable(std::int32_t value);
ByteTable PosterizeTable(std::int32_t step);

// Converts to 24 bits. With F = 10 × Value for Value > 0, else Value, every
// byte v moves d = |127 − v| × F / 255 (truncated) away from 127: up when
// v > 127, down otherwise, clamped to 0..255.
void ContrastBitmap(TBitmap& bitmap, std::int32_t value);

// Reads 24-bit rows without converting. Each channel c of a pixel becomes
// ClampByte(m + (c − m) × factor / 128), m the truncated mean of the pixel's
// three channels; factor 128 changes nothing.
void SaturationBitmap(TBitmap& bitmap, std::int32_t factor);

// Converts to 24 bits; every byte of 128 or more becomes 255 − v.
void SolarizeBitmap(TBitmap& bitmap);

// Converts to 24 bits. With S = ClampByte(step), 0 taken as 1, every byte v
// becomes ClampByte(S × Round(v / S)), halves to even.
void PosterizeBitmap(TBitmap& bitmap, std::int32_t step);

// Blends the bitmap toward a solarized copy of itself by
// Round(value × 100 / 255) percent, of which only the low 8 bits count (as
// BlendBitmaps limits them); converts to 24 bits and gives the bitmap's
// change notice once, as assigning the blend into it does.
void BlendTowardSolarized(TBitmap& bitmap, std::int32_t value);

}  // namespace qb
