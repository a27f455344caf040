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
#include <optional>

#include "component/blend.h"
#include "component/byte_shuffles.h"
#include "component/lane_division.h"
#include "component/pixel_planes.h"
#include "component/schedule.h"

namespace qb {

namespace {

// Every byte v of the bitmap becomes table[v]: the plain loop, or LookUpBytes
// on the fast paths.
void ApplyTable(TBitmap& bitmap, const ByteTable& table) {
  if (FastPaths())
    return ForEachRowInParallel(bitmap, [&](std::uint8_t* row, int) { LookUpBytes(row, 3 * bitmap.Width(), table); });
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* p = bitmap.ScanLine(y);
    for (int i = 0; i < 3 * bitmap.Width(); ++i) p[i] = table[p[i]];
  }
}

#if defined(__wasm_simd128__)
// WebAssembly has no lookup across more than 16 bytes, and its byte loop is
// several times slower than the native lookups. These maps give 16 bytes at a
// time the entries of their tables instead, by the table's formula or by
// 16-entry lookups where the table's shape allows them.

// Rows through `lanes` 16 bytes at a time, the bytes after the last whole 16
// through the table.
template <class Lanes>
void ApplyInLanes(TBitmap& bitmap, const ByteTable& table, const Lanes& lanes) {
  ForEachRowInParallel(bitmap, [&](std::uint8_t* row, int) {
    const int bytes = 3 * bitmap.Width();
    int i = 0;
    for (; i + 16 <= bytes; i += 16) wasm_v128_store(row + i, lanes(wasm_v128_load(row + i)));
    for (; i < bytes; ++i) row[i] = table[row[i]];
  });
}

// `wide` on the 16 bytes widened to two sets of eight 16-bit lanes; its
// results are clamped to 0 … 255 by the narrowing.
template <class Wide>
v128_t InWideLanes(v128_t bytes, const Wide& wide) {
  return wasm_u8x16_narrow_i16x8(wide(wasm_u16x8_extend_low_u8x16(bytes)), wide(wasm_u16x8_extend_high_u8x16(bytes)));
}

// ContrastTable. With F the factor and G = 255 + F, a byte v moves from 127
// by T = ⌊(a G + c) / 255⌋, a = |v − 127| ≤ 128: away from it for G ≥ 0,
// toward it (and past) for G < 0 with |G| in place of G; c = 0, or 254 for
// −255 ≤ F < 0, where the move a + F a / 255 truncates upward. The result
// clamps once T reaches 128, so |G| is cut to 255 × 128 and a to the least
// a_max with a_max |G| ≥ 255 × 128, each of which keeps T at 128 or more
// where it was; then a |G| + c + 1 < 65536 and ⌊x / 255⌋ = (y + (y >> 8)) >> 8
// with y = x + 1, in unsigned 16-bit lanes. The rest is in bytes: a as
// (v − 127) | (127 − v) saturated, and 127 ± T saturated.
class ContrastLanes {
 public:
  explicit ContrastLanes(std::int32_t value) {
    constexpr std::int64_t kSaturating = 255 * 128;
    const std::int64_t f = value > 0 ? 10 * std::int64_t(value) : value, g = 255 + f;
    const bool upward = f < 0 && g >= 0;
    const std::int64_t size = std::min(g < 0 ? -g : g, kSaturating);
    const std::int64_t reach = upward || size == 0 ? 128 : std::min<std::int64_t>(128, (kSaturating + size - 1) / size);
    reach_ = wasm_u8x16_splat(std::uint8_t(reach));
    size_ = wasm_u16x8_splat(std::uint16_t(size));
    rounding_ = wasm_u16x8_splat(upward ? 255 : 1);
    toward_ = wasm_i8x16_splat(std::int8_t(g < 0 ? -1 : 0));
  }

  v128_t operator()(v128_t v) const {
    const v128_t middle = wasm_u8x16_splat(127);
    const v128_t above = wasm_u8x16_sub_sat(v, middle);
    const v128_t a = wasm_u8x16_min(wasm_v128_or(above, wasm_u8x16_sub_sat(middle, v)), reach_);
    const v128_t t = InWideLanes(a, [&](v128_t wide) {
      const v128_t y = wasm_i16x8_add(wasm_i16x8_mul(wide, size_), rounding_);
      return wasm_u16x8_shr(wasm_i16x8_add(y, wasm_u16x8_shr(y, 8)), 8);
    });
    const v128_t up = wasm_v128_xor(wasm_i8x16_eq(above, wasm_i8x16_splat(0)), toward_);
    return wasm_v128_bitselect(wasm_u8x16_sub_sat(middle, t), wasm_u8x16_add_sat(middle, t), up);
  }

 private:
  v128_t reach_, size_, rounding_, toward_;
};

// Each byte's upper four bits, shifted down: in 16-bit lanes, which V8 shifts
// in one instruction (a byte shift it builds from a shift and a mask made
// afresh each time).
v128_t HighNibbles(v128_t bytes) { return wasm_v128_and(wasm_u16x8_shr(bytes, 4), wasm_i8x16_splat(15)); }

// SolarizedBlendTable by its formula. A byte v below 128 is its own
// solarized value and stays. From 128 on, with u = v − 128 and s the share,
// v moves toward 255 − v by q = Round((2u + 1) s / 100), halves to even, and
// becomes v − q. With u = 16h + l (h < 8, l < 16) and
//   32 h s = 100 A + B                     (0 ≤ B ≤ 99),
//   (2l + 1) s + 50 = 100 C + D            (1 ≤ D ≤ 100),
// (2u + 1) s + 50 = 100 (A + C) + B + D with 1 ≤ B + D ≤ 199, so
// ⌊((2u + 1) s + 50) / 100⌋ = A + C + [B + D ≥ 100], and the quotient is a
// tie exactly when B + D = 100. Rounding the tie to even takes the carry only
// where A + C is odd: q = A + C + [B + D + ((A + C) & 1) > 100]. A and B are
// looked up by v >> 4, C and D by v's low four bits; a byte below 128 finds 0
// in A and B and an index of 128 or more for C and D, where a swizzle gives 0,
// so q = 0. Every sum stays below 256: A + C ≤ 224 + 31, B + D + 1 ≤ 200.
class SolarizedBlendLanes {
 public:
  explicit SolarizedBlendLanes(int share) {
    std::uint8_t a[16] = {}, b[16] = {}, c[16], d[16];
    for (int h = 0; h < 8; ++h) {
      a[8 + h] = std::uint8_t(32 * h * share / 100);
      b[8 + h] = std::uint8_t(32 * h * share % 100);
    }
    for (int l = 0; l < 16; ++l) {
      const int x = (2 * l + 1) * share + 50;
      c[l] = std::uint8_t((x - 1) / 100);
      d[l] = std::uint8_t((x - 1) % 100 + 1);
    }
    high_a_ = wasm_v128_load(a);
    high_b_ = wasm_v128_load(b);
    low_c_ = wasm_v128_load(c);
    low_d_ = wasm_v128_load(d);
  }

  v128_t operator()(v128_t v) const {
    const v128_t high = HighNibbles(v);
    const v128_t low = wasm_v128_xor(wasm_v128_and(v, wasm_u8x16_splat(0x8F)), wasm_u8x16_splat(0x80));
    const v128_t whole = wasm_i8x16_add(wasm_i8x16_swizzle(high_a_, high), wasm_i8x16_swizzle(low_c_, low));
    const v128_t rest = wasm_i8x16_add(wasm_i8x16_add(wasm_i8x16_swizzle(high_b_, high), wasm_i8x16_swizzle(low_d_, low)),
                                       wasm_v128_and(whole, wasm_i8x16_splat(1)));
    const v128_t carry = wasm_u8x16_min(wasm_u8x16_sub_sat(rest, wasm_u8x16_splat(100)), wasm_u8x16_splat(1));
    return wasm_i8x16_sub(v, wasm_i8x16_add(whole, carry));
  }

 private:
  v128_t high_a_, high_b_, low_c_, low_d_;
};

// A table whose every block of 16 entries (16h … 16h + 15) holds one value
// up to some entry and another from there on, as PosterizeTable's do for
// steps of 14 and more: each byte v takes its block's first value, plus the
// block's rise (wrapping) when v & 15 passes the last entry before the step
// (15 for none), each looked up by v >> 4 in 16 entries.
class StepBlockLanes {
 public:
  static std::optional<StepBlockLanes> Find(const ByteTable& table) {
    std::uint8_t first[16], before_step[16], rise[16];
    for (int h = 0; h < 16; ++h) {
      const std::uint8_t* block = &table[16 * std::size_t(h)];
      int step = 1;
      while (step < 16 && block[step] == block[0]) ++step;
      for (int l = step; l < 16; ++l)
        if (block[l] != block[step]) return std::nullopt;
      first[h] = block[0];
      before_step[h] = std::uint8_t(step - 1);
      rise[h] = std::uint8_t(step < 16 ? block[step] - block[0] : 0);
    }
    return StepBlockLanes(wasm_v128_load(first), wasm_v128_load(before_step), wasm_v128_load(rise));
  }

  v128_t operator()(v128_t bytes) const {
    const v128_t h = HighNibbles(bytes), l = wasm_v128_and(bytes, wasm_i8x16_splat(15));
    const v128_t stepped = wasm_i8x16_gt(l, wasm_i8x16_swizzle(before_step_, h));
    return wasm_i8x16_add(wasm_i8x16_swizzle(first_, h), wasm_v128_and(stepped, wasm_i8x16_swizzle(rise_, h)));
  }

 private:
  StepBlockLanes(v128_t first, v128_t before_step, v128_t rise)
      : first_(first), before_step_(before_step), rise_(rise) {}
  v128_t first_, before_step_, rise_;
};
#endif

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
#if defined(__wasm_simd128__)
  if (FastPaths()) return ApplyInLanes(bitmap, ContrastTable(value), ContrastLanes(value));
#endif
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
// SaturateRow's result for 16 pixels at a time, split into planes; returns
// how many pixels it did. The factor f is cut to 255 × 128 in size: beyond
// it every d ≠ 0 moves the channel 255 or more, which clamps alike. A
// channel lies at most 170 from its pixel's mean, so up to |f| = 192 the
// product d × f fits 16 bits. Beyond, with f = 128 q + r (q and r of f's
// sign, |q| ≤ 255, |r| < 128), the quotient toward zero is
// d × q + (d × r) / 128, both parts of one sign: d × r fits 16 bits, and
// d × q does once |d| is cut to 128 where |q| ≥ 2, which still moves the
// channel 256 or more. The saturating adds keep what overflows beyond the
// clamp. The mean ⌊s / 3⌋ (s ≤ 765) is the rounded Q15 product of s − 1
// and 10923.
template <bool split>
int SaturateRowSimd128(std::uint8_t* row, int width, std::int32_t f) {
  const v128_t whole = wasm_i16x8_splat(std::int16_t(split ? f / 128 : f)), r = wasm_i16x8_splat(std::int16_t(f % 128));
  const std::int16_t reach = f / 128 >= 2 || f / 128 <= -2 ? 128 : 170;
  const v128_t most = wasm_i16x8_splat(reach), least = wasm_i16x8_splat(std::int16_t(-reach));
  const v128_t one = wasm_i16x8_splat(1), third = wasm_i16x8_splat(10923);
  const auto saturate = [&](v128_t c, v128_t m) {
    if constexpr (split) {
      const v128_t d = wasm_i16x8_min(wasm_i16x8_max(wasm_i16x8_sub(c, m), least), most);
      return wasm_i16x8_add_sat(m, wasm_i16x8_add_sat(wasm_i16x8_mul(d, whole),
                                                      DivideByPowerOfTwoInLanes<7>(wasm_i16x8_mul(d, r))));
    } else {
      return wasm_i16x8_add_sat(m, DivideByPowerOfTwoInLanes<7>(wasm_i16x8_mul(wasm_i16x8_sub(c, m), whole)));
    }
  };
  const auto mean = [&](const v128_t* c) {
    return wasm_i16x8_q15mulr_sat(wasm_i16x8_sub(wasm_i16x8_add(wasm_i16x8_add(c[0], c[1]), c[2]), one), third);
  };
  const PlaneLookups lookups = ReadPlaneLookups();
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    PixelPlanes p = LoadPixelPlanes(row + 3 * std::size_t(x), lookups);
    v128_t low[3], high[3];
    for (int c = 0; c < 3; ++c) {
      low[c] = wasm_u16x8_extend_low_u8x16(p.plane[c]);
      high[c] = wasm_u16x8_extend_high_u8x16(p.plane[c]);
    }
    const v128_t m_low = mean(low), m_high = mean(high);
    // The narrowing saturates to 0 … 255, which is the clamp.
    for (int c = 0; c < 3; ++c)
      p.plane[c] = wasm_u8x16_narrow_i16x8(saturate(low[c], m_low), saturate(high[c], m_high));
    StorePixelPlanes(row + 3 * std::size_t(x), p, lookups);
  }
  return x;
}

int SaturateRowSimd128(std::uint8_t* row, int width, std::int32_t factor) {
  const std::int32_t f = std::clamp(factor, -255 * 128, 255 * 128);
  return f >= -192 && f <= 192 ? SaturateRowSimd128<false>(row, width, f) : SaturateRowSimd128<true>(row, width, f);
}
#endif

QB_VECTOR_CLONES void SaturateRow(std::uint8_t* __restrict row, int width, std::int32_t factor) {
  const std::int64_t size_of_factor = std::abs(std::int64_t(factor));
  const auto f = std::int16_t(size_of_factor > 32767 ? 0 : factor);
  const auto reach = std::int16_t(size_of_factor > 32767 ? 0 : 32767 / std::max<std::int64_t>(1, size_of_factor));
  const auto beyond = std::int16_t(factor > 0 ? 256 : -256);
#if defined(__wasm_simd128__)
  const int done = SaturateRowSimd128(row, width, factor);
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
  const ByteTable table = PosterizeTable(step);
#if defined(__wasm_simd128__)
  if (const auto lanes = StepBlockLanes::Find(table); lanes && FastPaths()) return ApplyInLanes(bitmap, table, *lanes);
#endif
  ApplyTable(bitmap, table);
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
  const int share = BlendShare(percent);
  const ByteTable table = SolarizedBlendTable(share);
#if defined(__wasm_simd128__)
  ApplyInLanes(bitmap, table, SolarizedBlendLanes(share));
#else
  ApplyTable(bitmap, table);
#endif
  bitmap.Changed();  // the notice that assigning the result gives
}

}  // namespace

void BlendTowardSolarized(TBitmap& bitmap, std::int32_t value) {
  const auto percent = std::uint8_t(RoundHalfEvenDiv(std::int64_t(value) * 100, 255));
  if (FastPaths()) return BlendTowardSolarizedFast(bitmap, percent);
  BlendTowardSolarizedReference(bitmap, percent);
}

}  // namespace qb
