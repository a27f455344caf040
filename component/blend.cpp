// Combining bitmaps.
//
// BlendBitmaps(target, base, overlay, percent)
//   reads base and overlay, both converted to 24 bits; assigns the blend
//   into target (one change notice).
// MaskBlendBitmaps(target, base, overlay, mask)
//   resizes the caller's overlay and mask to base's size and converts all
//   three to 24 bits; reads them; assigns the blend into target.
// MaskBlendInPlace(base, overlay, mask, mask_map)
//   reads overlay and mask; writes base's rows; no change notice.
// AlphaBlendPicture(picture, overlay, alpha)
//   reads overlay, converted to 24 bits; writes picture; one change notice.
// FrameBlendInto(picture, material, mask, percent)
//   reads material and mask (sized and converted as MaskBlendBitmaps does);
//   writes picture; one change notice.
// TileOnto(target, tile, width, height)
//   reads tile, converted to 24 bits; writes target at width x height; one
//   change notice.
#include "component/blend.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "component/lane_division.h"
#include "component/pixel_planes.h"
#include "component/schedule.h"

namespace qb {

namespace {

TBitmap& As24Bit(TBitmap& bitmap) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  return bitmap;
}

// BlendByte in 16-bit lanes: with n = (o − a) × share and
// m = n + 50 + 256 × 100 (150 … 51150), Round(n / 100) is ⌊m / 100⌋ − 256,
// less one where n / 100 ends in exactly .5 (m divisible by 100) and that
// floor is odd.
inline std::uint8_t BlendByteInLanes(std::uint8_t a, std::uint8_t o, int share) {
  const auto m = std::uint16_t((o - a) * share + 25650);
  const std::uint16_t up = DivideInLanes<100, 51150>(m);
  const auto tie_to_even = std::uint16_t(m == 100 * up ? up & 1 : 0);
  return std::uint8_t(a + up - 256 - tie_to_even);
}

// The weighted blend of a byte toward `o` through a mask's weight w, in
// 16-bit lanes: Round(d × w / 255) never ties (255 is odd), so it is the
// sign of d times ⌊(|d| × w + 127) / 255⌋, all below 2^16.
inline std::uint8_t MaskBlendByteInLanes(std::uint8_t a, std::uint8_t o, std::uint8_t w) {
  const int d = o - a;
  const std::uint16_t r = DivideInLanes<255, 65152>(std::uint16_t(std::uint16_t(d < 0 ? -d : d) * w + 127));
  return std::uint8_t(d < 0 ? a - r : a + r);
}

#if defined(__wasm_simd128__)
// BlendByteInLanes and MaskBlendByteInLanes on eight bytes widened to 16-bit
// lanes: clang for WebAssembly leaves the byte loops below scalar.
inline v128_t BlendLanes(v128_t a, v128_t o, v128_t share) {
  const v128_t m = wasm_i16x8_add(wasm_i16x8_mul(wasm_i16x8_sub(o, a), share), wasm_i16x8_splat(25650));
  const v128_t up = DivideInLanes<100, 51150>(m);
  const v128_t tie_to_even = wasm_v128_and(wasm_i16x8_eq(m, wasm_i16x8_mul(up, wasm_i16x8_splat(100))),
                                           wasm_v128_and(up, wasm_i16x8_splat(1)));
  return wasm_i16x8_sub(wasm_i16x8_add(a, up), wasm_i16x8_add(wasm_i16x8_splat(256), tie_to_even));
}

inline v128_t MaskBlendLanes(v128_t a, v128_t o, v128_t w) {
  const v128_t d = wasm_i16x8_sub(o, a), negative = wasm_i16x8_shr(d, 15);
  const v128_t r = DivideInLanes<255, 65152>(
      wasm_i16x8_add(wasm_i16x8_mul(wasm_i16x8_abs(d), w), wasm_i16x8_splat(127)));
  return wasm_i16x8_add(a, wasm_i16x8_sub(wasm_v128_xor(r, negative), negative));
}

// `lanes` on the low and on the high eight of each 16 bytes, as 16-bit
// lanes; the results narrowed back to 16 bytes.
template <class Lanes, class... Bytes>
v128_t InLaneHalves(const Lanes& lanes, Bytes... bytes) {
  return wasm_u8x16_narrow_i16x8(lanes(wasm_u16x8_extend_low_u8x16(bytes)...),
                                 lanes(wasm_u16x8_extend_high_u8x16(bytes)...));
}
#endif

// BlendByte over a row, in place.
QB_VECTOR_CLONES void BlendRow(std::uint8_t* __restrict row, const std::uint8_t* __restrict overlay, int bytes,
                               int share) {
  int i = 0;
#if defined(__wasm_simd128__)
  const v128_t s = wasm_i16x8_splat(std::int16_t(share));
  for (; i + 16 <= bytes; i += 16)
    wasm_v128_store(row + i, InLaneHalves([s](v128_t a, v128_t o) { return BlendLanes(a, o, s); },
                                          wasm_v128_load(row + i), wasm_v128_load(overlay + i)));
#endif
  for (; i < bytes; ++i) row[i] = BlendByteInLanes(row[i], overlay[i], share);
}

// Moves the rows of `rows` (the blend's base, becoming its result) toward
// `overlay` over their first `width` pixels. An overlay row that is the
// result row itself changes nothing.
void BlendRowsInParallel(const std::vector<std::uint8_t*>& rows, const TBitmap& overlay, int width, int height,
                         int share) {
  ParallelParts(height, ThreadsFor(3 * std::int64_t(width) * height), [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y) {
      const std::uint8_t* o = overlay.ScanLine(int(y));
      if (o != rows[std::size_t(y)]) BlendRow(rows[std::size_t(y)], o, 3 * width, share);
    }
  });
}

// The weighted blend through a mask over a row, in place; the weight of each
// byte is its mask pixel's luminance.
QB_VECTOR_CLONES void MaskBlendRow(std::uint8_t* __restrict row, const std::uint8_t* __restrict overlay,
                                   const std::uint8_t* __restrict weight, int bytes) {
  int i = 0;
#if defined(__wasm_simd128__)
  for (; i + 16 <= bytes; i += 16)
    wasm_v128_store(row + i, InLaneHalves(MaskBlendLanes, wasm_v128_load(row + i), wasm_v128_load(overlay + i),
                                          wasm_v128_load(weight + i)));
#endif
  for (; i < bytes; ++i) row[i] = MaskBlendByteInLanes(row[i], overlay[i], weight[i]);
}

// A frame's two blends over a row, in place, without keeping the composite:
// the material toward the row through the mask's weights, then the row
// toward that composite by `share`.
QB_VECTOR_CLONES void FrameBlendRow(std::uint8_t* __restrict row, const std::uint8_t* __restrict material,
                                    const std::uint8_t* __restrict weight, int bytes, int share) {
  int i = 0;
#if defined(__wasm_simd128__)
  const v128_t s = wasm_i16x8_splat(std::int16_t(share));
  for (; i + 16 <= bytes; i += 16)
    wasm_v128_store(row + i, InLaneHalves([s](v128_t r, v128_t m,
                                              v128_t w) { return BlendLanes(r, MaskBlendLanes(m, r, w), s); },
                                          wasm_v128_load(row + i), wasm_v128_load(material + i),
                                          wasm_v128_load(weight + i)));
#endif
  for (; i < bytes; ++i)
    row[i] = BlendByteInLanes(row[i], MaskBlendByteInLanes(material[i], row[i], weight[i]), share);
}

// The luminance of a row of mask pixels, repeated for each of a pixel's
// three bytes.
QB_VECTOR_CLONES void SpreadToBytes(const std::uint8_t* __restrict per_pixel, std::uint8_t* __restrict per_byte,
                                    int width) {
  int x = 0;
#if defined(__wasm_simd128__)
  // clang for WebAssembly stores every byte on its own.
  const PlaneLookups lookups = ReadPlaneLookups();
  for (; x + 16 <= width; x += 16) StoreGrayPixels(per_byte + 3 * x, wasm_v128_load(per_pixel + x), lookups);
#endif
  for (; x < width; ++x) per_byte[3 * x] = per_byte[3 * x + 1] = per_byte[3 * x + 2] = per_pixel[x];
}

// The per-byte weights of a mask row; `luminance` holds a pixel's worth.
void MaskWeights(const std::uint8_t* mask_row, int width, std::vector<std::uint8_t>& luminance,
                 std::vector<std::uint8_t>& weight) {
  PixelLuminance(mask_row, luminance.data(), width);
  SpreadToBytes(luminance.data(), weight.data(), width);
}

}  // namespace

namespace {

// The plain loop: the result starts as the base drawn on a new bitmap, then
// every byte the two share is blended.
void BlendBitmapsReference(TBitmap& target, TBitmap& base, TBitmap& overlay, int share) {
  TBitmap t;
  As24Bit(t).SetSize(base.Width(), base.Height());
  t.Canvas().Draw(0, 0, base);
  const int w = MinInt(base.Width(), overlay.Width()), h = MinInt(base.Height(), overlay.Height());
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* a = base.ScanLine(y);
    const std::uint8_t* o = overlay.ScanLine(y);
    std::uint8_t* out = t.ScanLine(y);
    for (int i = 0; i < 3 * w; ++i) out[i] = std::uint8_t(a[i] + RoundHalfEvenDiv((o[i] - a[i]) * share, 100));
  }
  target.Assign(t);
}

// The result starts as a copy of the base (made as its rows are first
// written) and is blended in place.
void BlendBitmapsFast(TBitmap& target, TBitmap& base, TBitmap& overlay, int share) {
  TBitmap t;
  t.Assign(base);
  const int w = MinInt(base.Width(), overlay.Width()), h = MinInt(base.Height(), overlay.Height());
  std::vector<std::uint8_t*> rows = RowAddresses(t);
  rows.resize(std::size_t(h));
  BlendRowsInParallel(rows, overlay, w, h, share);
  target.Assign(t);
}

// The plain loop, into a new bitmap; the weight of each pixel is its mask
// pixel's luminance.
void MaskBlendReference(TBitmap& target, TBitmap& base, TBitmap& overlay, TBitmap& mask) {
  const int w = base.Width(), h = base.Height();
  TBitmap t;
  As24Bit(t).SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* a = base.ScanLine(y);
    const std::uint8_t* o = overlay.ScanLine(y);
    const std::uint8_t* m = mask.ScanLine(y);
    std::uint8_t* out = t.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int weight = Luminance(m[3 * x + 2], m[3 * x + 1], m[3 * x]);
      for (int c = 3 * x; c < 3 * x + 3; ++c)
        out[c] = std::uint8_t(a[c] + RoundHalfEvenDiv((o[c] - a[c]) * weight, 255));
    }
  }
  target.Assign(t);
}

// The result starts as a copy of the base and is blended in place.
void MaskBlendFast(TBitmap& target, TBitmap& base, TBitmap& overlay, TBitmap& mask) {
  TBitmap t;
  t.Assign(base);
  MaskBlendInPlace(t, overlay, mask);
  target.Assign(t);
}

}  // namespace

void BlendBitmaps(TBitmap& target, TBitmap& base, TBitmap& overlay, std::uint8_t percent) {
  As24Bit(base);
  As24Bit(overlay);
  if (FastPaths()) return BlendBitmapsFast(target, base, overlay, BlendShare(percent));
  BlendBitmapsReference(target, base, overlay, BlendShare(percent));
}

void MaskBlendBitmaps(TBitmap& target, TBitmap& base, TBitmap& overlay, TBitmap& mask) {
  overlay.SetSize(base.Width(), base.Height());
  mask.SetSize(base.Width(), base.Height());
  As24Bit(base);
  As24Bit(overlay);
  As24Bit(mask);
  if (FastPaths()) return MaskBlendFast(target, base, overlay, mask);
  MaskBlendReference(target, base, overlay, mask);
}

void MaskBlendInPlace(TBitmap& base, const TBitmap& overlay, const TBitmap& mask, const ByteTable* mask_map) {
  const std::vector<std::uint8_t*> rows = RowAddresses(base);
  const int w = base.Width();
  if (w == 0) return;
  ParallelParts(base.Height(), ThreadsFor(3 * std::int64_t(w) * base.Height()),
                [&](std::int64_t begin, std::int64_t end) {
                  std::vector<std::uint8_t> luminance(rows.empty() ? 0 : std::size_t(w)), weight(3 * luminance.size());
                  std::vector<std::uint8_t> mapped(mask_map ? weight.size() : 0);
                  for (std::int64_t y = begin; y < end; ++y) {
                    const std::uint8_t* mask_row = mask.ScanLine(int(y));
                    if (mask_map) {
                      std::memcpy(mapped.data(), mask_row, mapped.size());
                      LookUpBytes(mapped.data(), int(mapped.size()), *mask_map);
                      mask_row = mapped.data();
                    }
                    MaskWeights(mask_row, w, luminance, weight);
                    MaskBlendRow(rows[std::size_t(y)], overlay.ScanLine(int(y)), weight.data(), 3 * w);
                  }
                });
}

namespace {

// Fills each row with copies of the tile's row, the first copied from the
// tile and the rest doubling what the row already holds. A tile row that is
// the row itself (the tile is the bitmap being filled) is already in place.
void TileRows(const std::vector<std::uint8_t*>& rows, const TBitmap& tile, int width) {
  const std::size_t total = 3 * std::size_t(width), first = std::min(total, 3 * std::size_t(tile.Width()));
  const int th = tile.Height();
  ParallelParts(std::int64_t(rows.size()), ThreadsFor(std::int64_t(total * rows.size())),
                [&](std::int64_t begin, std::int64_t end) {
                  for (std::int64_t y = begin; y < end; ++y) {
                    std::uint8_t* row = rows[std::size_t(y)];
                    const std::uint8_t* source = tile.ScanLine(int(y % th));
                    if (source == row) continue;
                    std::memcpy(row, source, first);
                    for (std::size_t done = first; done < total;) {
                      const std::size_t n = std::min(done, total - done);
                      std::memcpy(row + done, row, n);
                      done += n;
                    }
                  }
                });
}

// The plain loop: the tile drawn unscaled at every multiple of its size on
// a new bitmap.
void TileReference(TBitmap& target, const TBitmap& tile, std::int32_t width, std::int32_t height) {
  TBitmap t;
  As24Bit(t).SetSize(width, height);
  const int tw = tile.Width(), th = tile.Height();
  for (int j = 0; j <= (height - 1) / th; ++j)
    for (int i = 0; i <= (width - 1) / tw; ++i) t.Canvas().Draw(i * tw, j * th, tile);
  target.Assign(t);
}

// Written into the target's own rows when it already has the size: after
// RowAddresses unshares them, a tile sharing the target's pixels keeps the
// old ones.
void TileFast(TBitmap& target, const TBitmap& tile, std::int32_t width, std::int32_t height) {
  if (target.Width() == width && target.Height() == height) {
    TileRows(RowAddresses(As24Bit(target)), tile, width);
    target.Changed();  // the notice that assigning the result gives
    return;
  }
  TBitmap t;
  As24Bit(t).SetSize(width, height);
  TileRows(RowAddresses(t), tile, width);
  target.Assign(t);
}

}  // namespace

void TileOnto(TBitmap& target, TBitmap& tile, std::int32_t width, std::int32_t height) {
  TBitmap::CheckSize(width, height);
  As24Bit(tile);
  if (tile.Width() == 0 || tile.Height() == 0)
    throw EQuibrelError("division by zero: the tile is " + std::to_string(tile.Width()) + " x " +
                        std::to_string(tile.Height()) + " pixels");
  if (FastPaths()) return TileFast(target, tile, width, height);
  TileReference(target, tile, width, height);
}

namespace {

// The reference blend into a new bitmap, assigned into the picture.
void AlphaBlendReference(TBitmap& picture, TBitmap& overlay, std::uint8_t alpha) {
  TBitmap result;
  BlendBitmaps(result, picture, overlay, alpha);
  picture.Assign(result);
}

// Each byte is read before it is written; an overlay sharing the picture's
// pixels keeps the old ones once the picture's rows are unshared, which
// RowAddresses does before any overlay row is read.
void AlphaBlendFast(TBitmap& picture, TBitmap& overlay, std::uint8_t alpha) {
  As24Bit(picture);
  As24Bit(overlay);
  const int w = MinInt(picture.Width(), overlay.Width()), h = MinInt(picture.Height(), overlay.Height());
  std::vector<std::uint8_t*> rows = RowAddresses(picture);
  rows.resize(std::size_t(h));
  BlendRowsInParallel(rows, overlay, w, h, BlendShare(alpha));
  picture.Changed();  // the notice that assigning a result gives
}

// The mask blend into a composite, the composite blended over the picture
// into a result, the result assigned into the picture.
void FrameBlendReference(TBitmap& picture, TBitmap& material, TBitmap& mask, std::uint8_t percent) {
  TBitmap composite, result;
  MaskBlendBitmaps(composite, material, picture, mask);
  BlendBitmaps(result, picture, composite, percent);
  picture.Assign(result);
}

// Both blends row by row in the picture's own rows; the composite is never
// kept. Needs the three of one size and the material and mask other bitmaps
// than the picture.
void FrameBlendFast(TBitmap& picture, TBitmap& material, TBitmap& mask, std::uint8_t percent) {
  As24Bit(material);
  As24Bit(picture);
  As24Bit(mask);
  const int w = picture.Width(), h = picture.Height(), share = BlendShare(percent);
  const std::vector<std::uint8_t*> rows = RowAddresses(picture);
  const TBitmap &material_rows = material, &mask_rows = mask;  // read-only: no unsharing in threads
  ParallelParts(h, ThreadsFor(3 * std::int64_t(w) * h), [&](std::int64_t begin, std::int64_t end) {
    std::vector<std::uint8_t> luminance(rows.empty() ? 0 : std::size_t(w)), weight(3 * luminance.size());
    for (std::int64_t y = begin; y < end; ++y) {
      MaskWeights(mask_rows.ScanLine(int(y)), w, luminance, weight);
      FrameBlendRow(rows[std::size_t(y)], material_rows.ScanLine(int(y)), weight.data(), 3 * w, share);
    }
  });
  picture.Changed();  // the notice that assigning the result gives
}

}  // namespace

void AlphaBlendPicture(TBitmap& picture, TBitmap& overlay, std::uint8_t alpha) {
  if (FastPaths()) return AlphaBlendFast(picture, overlay, alpha);
  AlphaBlendReference(picture, overlay, alpha);
}

void FrameBlendInto(TBitmap& picture, TBitmap& material, TBitmap& mask, std::uint8_t percent) {
  const bool same_size = material.Width() == picture.Width() && material.Height() == picture.Height() &&
                         mask.Width() == picture.Width() && mask.Height() == picture.Height();
  if (FastPaths() && same_size && &material != &picture && &mask != &picture)
    return FrameBlendFast(picture, material, mask, percent);
  FrameBlendReference(picture, material, mask, percent);
}

}  // namespace qb
