// Combining bitmaps: a uniform blend, a blend through a mask, and tiling.
// Each engine with a target assigns its result into it, or writes it there in
// place only where no input can see the difference, so the target may also
// be one of the inputs.
#pragma once

#include <cstdint>

#include "component/byte_shuffles.h"
#include "component/surface.h"
#include "quibrel/bitmap.h"

namespace qb {

// Moves every byte of `base` Percent percent of the way toward `overlay`
// (Percent limited to 1..100): a + Round((o − a) × Percent / 100), halves to
// even, over the area the two share; the rest keeps `base`. `target` gets
// `base`'s size. Converts `base` and `overlay` to 24 bits.
void BlendBitmaps(TBitmap& target, TBitmap& base, TBitmap& overlay, std::uint8_t percent);

// The share BlendBitmaps moves by: Percent limited to 1..100.
constexpr int BlendShare(std::uint8_t percent) { return percent > 100 ? 100 : percent == 0 ? 1 : percent; }

// One byte of BlendBitmaps: a + Round((o − a) × share / 100), halves to even.
constexpr std::uint8_t BlendByte(int a, int o, int share) {
  return std::uint8_t(a + RoundHalfEvenDiv((o - a) * share, 100));
}

// Moves every byte of `base` toward `overlay` by w / 255, w the luminance of
// the `mask` pixel: a + Round((o − a) × w / 255). Resizes the caller's
// `overlay` and then `mask` to `base`'s size (new area takes their canvas's
// brush colour) and converts all three to 24 bits; those changes stay.
void MaskBlendBitmaps(TBitmap& target, TBitmap& base, TBitmap& overlay, TBitmap& mask);

// What BlendBitmaps(result, picture, overlay, alpha) followed by
// picture.Assign(result) does; the fast path writes into the picture's own
// rows instead of a copy and gives the same change notice.
void AlphaBlendPicture(TBitmap& picture, TBitmap& overlay, std::uint8_t alpha);

// What MaskBlendBitmaps(composite, material, picture, mask),
// BlendBitmaps(result, picture, composite, percent) and
// picture.Assign(result) do together; the fast path writes into the
// picture's own rows, one row of the composite at a time, and gives the same
// change notice.
void FrameBlendInto(TBitmap& picture, TBitmap& material, TBitmap& mask, std::uint8_t percent);

// MaskBlendBitmaps' blend written into `base`'s own rows, for callers that
// need no copy of it: all three must hold 24-bit rows and be of one size, and
// `base` must be another bitmap than the other two (it may share their
// pixels). With `mask_map`, the mask's bytes count as mask_map[byte].
void MaskBlendInPlace(TBitmap& base, const TBitmap& overlay, const TBitmap& mask,
                      const ByteTable* mask_map = nullptr);

// Gives `target` a width × height image covered edge to edge with unscaled
// copies of `tile` from its top-left corner. Converts `tile` to 24 bits.
// Throws EQuibrelError, leaving `target` unchanged, for a tile of width or
// height 0.
void TileOnto(TBitmap& target, TBitmap& tile, std::int32_t width, std::int32_t height);

}  // namespace qb
