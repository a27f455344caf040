// Point operations on tone.
//
// ContrastBitmap(bitmap, value), SolarizeBitmap(bitmap),
// PosterizeBitmap(bitmap, step)
//   read and write bitmap, converted to 24 bits; no change notice.
// SaturationBitmap(bitmap, factor)
//   reads and writes bitmap's 24-bit rows; no change notice.
// BlendTowardSolarized(bitmap, value)
//   reads and writes bitmap, converted to 24 bits; one change notice.
#include "component/tone.h"

#include <algorithm>
#include <cstdlib>

#include "component/blend.h"
#include "component/byte_shuffles.h"
#include "component/lane_division.h"
#include "component/pixel_planes.h"
#include "component/schedule.h"

namespace qb {

namespace {

// Every byte v of the bitmap becomes table[v]: the one choice between the
// plain loop and the fast path of the table-driven operations.
void ApplyTable(TBitmap& bitmap, const ByteTable& table) {
  if (FastPaths())
    return ForEachRowInParallel(bitmap, [&](std::uint8_t* row, int) { LookUpBytes(row, 3 * bitmap.Width(), table); });
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* p = bitmap.ScanLine(y);
    for (int i = 0; i < 3 * bitmap.Width(); ++i) p[i] = table[p[i]];
  }
}

ByteTable SolarizeTable() {
  ByteTable t{};
  for (int v = 0; v < 256; ++v) t[v] = std::uint8_t(v >= 128 ? 255 - v : v);
  return t;
}

// Each byte blended `share` percent toward its own solarized value.
ByteTable SolarizedBlendTable(int share) {
  const ByteTable solarized = SolarizeTable();
  ByteTable t{};
  for (int v = 0; v < 256; ++v) t[v] = BlendByte(v, solarized[v], share);
  return t;
}

}  // namespace

ByteTable ContrastTable(std::int32_t value) {
  const std::int64_t f = value > 0 ? 10 * std::int64_t(value) : value;
  ByteTable t{};
  for (int v = 0; v < 256; ++v) {
    const std::int64_t d = (std::int64_t(v > 127 ? v - 127 : 127 - v) * f) / 255;
    t[v] = ClampByte(v > 127 ? v + d : v - d);
  }
  return t;
}

ByteTable PosterizeTable(std::int32_t step) {
  const int s = ClampByte(step) == 0 ? 1 : ClampByte(step);
  ByteTable t{};
  for (int v = 0; v < 256; ++v) t[v] = ClampByte(s * RoundHalfEvenDiv(v, s));
  return t;
}

void ContrastBitmap(TBitmap& bitmap, std::int32_t value) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  ApplyTable(bitmap, ContrastTable(value));
}

namespace {

// In 16-bit lanes. A channel lies at most 170 from its pixel's mean, so
// for |d| up to `reach` (32767 / |factor|, and 0 for factors beyond 16 bits)
// the product d × factor fits 16 bits and is exact. Beyond it
// |d × factor| ≥ 32768, so the quotient by 128 is at least 256 in size and
// the result is 0 or 255 by the product's sign; the quotient is then
// replaced by ±256, which clamps alike.
#if defined(__wasm_simd128__)
// SaturateRow's arithmetic for 16 pixels at a time, split into planes;
// returns how many pixels it did.
int SaturateRowSimd128(std::uint8_t* row, int width, std::int16_t f, std::int16_t reach, std::int16_t beyond) {
  const v128_t factor = wasm_i16x8_splat(f), within = wasm_i16x8_splat(reach);
  const v128_t up = wasm_i16x8_splat(beyond), down = wasm_i16x8_splat(std::int16_t(-beyond));
  const auto saturate = [&](v128_t c, v128_t m) {
    const v128_t d = wasm_i16x8_sub(c, m);
    const v128_t t = DivideByPowerOfTwoInLanes<7>(wasm_i16x8_mul(d, factor));
    const v128_t replaced = wasm_v128_bitselect(down, up, wasm_i16x8_lt(d, wasm_i16x8_splat(0)));
    return wasm_i16x8_add(m, wasm_v128_bitselect(replaced, t, wasm_i16x8_gt(wasm_i16x8_abs(d), within)));
  };
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    PixelPlanes p = LoadPixelPlanes(row + 3 * std::size_t(x));
    v128_t low[3], high[3];
    for (int c = 0; c < 3; ++c) {
      low[c] = wasm_u16x8_extend_low_u8x16(p.plane[c]);
      high[c] = wasm_u16x8_extend_high_u8x16(p.plane[c]);
    }
    const v128_t m_low = DivideInLanes<3, 765>(wasm_i16x8_add(wasm_i16x8_add(low[0], low[1]), low[2]));
    const v128_t m_high = DivideInLanes<3, 765>(wasm_i16x8_add(wasm_i16x8_add(high[0], high[1]), high[2]));
    // The narrowing saturates to 0 … 255, which is the clamp.
    for (int c = 0; c < 3; ++c)
      p.plane[c] = wasm_u8x16_narrow_i16x8(saturate(low[c], m_low), saturate(high[c], m_high));
    StorePixelPlanes(row + 3 * std::size_t(x), p);
  }
  return x;
}
#endif

QB_VECTOR_CLONES void SaturateRow(std::uint8_t* __restrict row, int width, std::int32_t factor) {
  const std::int64_t size_of_factor = std::abs(std::int64_t(factor));
  const auto f = std::int16_t(size_of_factor > 32767 ? 0 : factor);
  const auto reach = std::int16_t(size_of_factor > 32767 ? 0 : 32767 / std::max<std::int64_t>(1, size_of_factor));
  const auto beyond = std::int16_t(factor > 0 ? 256 : -256);
#if defined(__wasm_simd128__)
  const int done = SaturateRowSimd128(row, width, f, reach, beyond);
#else
  const int done = 0;
#endif
  for (int x = done; x < width; ++x) {
    const std::int16_t b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
    const auto m = std::int16_t(DivideInLanes<3, 765>(std::uint16_t(b + g + r)));
    auto saturate = [&](std::int16_t c) {
      const auto d = std::int16_t(c - m);
      const auto p = std::int16_t(d * f);
      auto t = DivideByPowerOfTwoInLanes<7>(p);
      const auto size = std::int16_t(d < 0 ? -d : d);
      if (size > reach) t = std::int16_t(d < 0 ? -beyond : beyond);
      const auto v = std::int16_t(m + t);
      return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    row[3 * x] = saturate(b);
    row[3 * x + 1] = saturate(g);
    row[3 * x + 2] = saturate(r);
  }
}

}  // namespace

void SaturationBitmap(TBitmap& bitmap, std::int32_t factor) {
  if (FastPaths())
    return ForEachRowInParallel(bitmap, [&](std::uint8_t* row, int) { SaturateRow(row, bitmap.Width(), factor); });
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 3) {
      const int m = (p[0] + p[1] + p[2]) / 3;
      for (int c = 0; c < 3; ++c) p[c] = ClampByte(m + (std::int64_t(p[c] - m) * factor) / 128);
    }
  }
}

void SolarizeBitmap(TBitmap& bitmap) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  ApplyTable(bitmap, SolarizeTable());
}

void PosterizeBitmap(TBitmap& bitmap, std::int32_t step) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  ApplyTable(bitmap, PosterizeTable(step));
}

namespace {

// The plain way: a solarized copy drawn on a new bitmap, the bitmap blended
// toward it into a result, the result assigned into the bitmap.
void BlendTowardSolarizedReference(TBitmap& bitmap, std::uint8_t percent) {
  TBitmap solarized, result;
  solarized.SetSize(bitmap.Width(), bitmap.Height());
  solarized.SetPixelFormat(TPixelFormat::pf24bit);
  solarized.Canvas().Draw(0, 0, bitmap);
  result.SetSize(bitmap.Width(), bitmap.Height());
  result.SetPixelFormat(TPixelFormat::pf24bit);
  SolarizeBitmap(solarized);
  BlendBitmaps(result, bitmap, solarized, percent);
  bitmap.Assign(result);
}

// A byte's blend with its own solarized value depends on that byte alone,
// so one table does both steps in place.
void BlendTowardSolarizedFast(TBitmap& bitmap, std::uint8_t percent) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  ApplyTable(bitmap, SolarizedBlendTable(BlendShare(percent)));
  bitmap.Changed();  // the notice that assigning the result gives
}

}  // namespace

void BlendTowardSolarized(TBitmap& bitmap, std::int32_t value) {
  const auto percent = std::uint8_t(RoundHalfEvenDiv(std::int64_t(value) * 100, 255));
  if (FastPaths()) return BlendTowardSolarizedFast(bitmap, percent);
  BlendTowardSolarizedReference(bitmap, percent);
}

}  // namespace qb
