// Combining bitmaps: a uniform blend, a blend through a mask, and tiling.
// Each engine builds its result in a temporary and assigns it into the
// target, so the target may also be one of the inputs.
#pragma once

#include <cstdint>

#include "graphics/bitmap.h"

namespace qb {

// Moves every byte of `base` Percent percent of the way toward `overlay`
// (Percent limited to 1..100): a + Round((o − a) × Percent / 100), halves to
// even, over the area the two share; the rest keeps `base`. `target` gets
// `base`'s size. Converts `base` and `overlay` to 24 bits.
void BlendBitmaps(TBitmap& target, TBitmap& base, TBitmap& overlay, std::uint8_t percent);

// Moves every byte of `base` toward `overlay` by w / 255, w the luminance of
// the `mask` pixel: a + Round((o − a) × w / 255). Resizes the caller's
// `overlay` and then `mask` to `base`'s size (new area takes their canvas's
// brush colour) and converts all three to 24 bits; those changes stay.
void MaskBlendBitmaps(TBitmap& target, TBitmap& base, TBitmap& overlay, TBitmap& mask);

// Gives `target` a width × height image covered edge to edge with unscaled
// copies of `tile` from its top-left corner. Converts `tile` to 24 bits.
// Throws EQuibrelError, leaving `target` unchanged, for a tile of width or
// height 0.
void TileOnto(TBitmap& target, TBitmap& tile, std::int32_t width, std::int32_t height);

}  // namespace qb
