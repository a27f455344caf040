// Helpers shared by the engines.
//
// Random(n), SkipOfDraws(draws)
//   Random reads and advances RandSeed; SkipOfDraws reads nothing.
// Luminance(r, g, b), IntegerLuminance(r, g, b), PixelLuminance(pixels, luminance, count)
//   read their arguments; PixelLuminance writes `luminance`.
// GrayscaleBitmap(bitmap)
//   reads and writes bitmap's 24-bit rows; no change notice.
// InvertBitmap(bitmap)
//   reads and writes bitmap, converted to 24 bits; no change notice.
#include "component/surface.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

#include "component/extended_precision.h"
#include "component/lane_division.h"
#include "component/pixel_planes.h"
#include "component/schedule.h"

namespace qb {

thread_local constinit std::uint32_t RandSeed = 0;

namespace {
constexpr RandomSkip kOneDraw = {134775813u, 1u};

// First `first`, then `second`.
RandomSkip Then(const RandomSkip& first, const RandomSkip& second) {
  return {first.multiplier * second.multiplier, first.increment * second.multiplier + second.increment};
}
}  // namespace

std::int32_t Random(std::int32_t n) {
  RandSeed = kOneDraw(RandSeed);
  return std::int32_t(RandomOfSeed(std::uint32_t(n), RandSeed));
}

RandomSkip SkipOfDraws(std::uint64_t draws) {
  RandomSkip result, power = kOneDraw;  // power: 2^bit draws
  for (; draws != 0; draws >>= 1) {
    if (draws & 1) result = Then(result, power);
    power = Then(power, power);
  }
  return result;
}

namespace {

// The integer evaluation works in whole numbers of 2^-67: the unit of the
// last place of 0.11 with a 64-bit significand, and finer than that of every
// product and sum, all of which lie in [0.11, 256).
constexpr int kFractionBits = 67;

// hundredths / 100 as the compiler reads the literal into a 64-bit
// significand, in units of 2^-67: the quotient is taken 9 bits finer with a
// sticky bit below, and each constant keeps at most 64 of those 77 bits.
constexpr Wide Hundredths(unsigned hundredths) {
  constexpr int kExtra = 10;  // 9 more bits and the sticky bit
  const Wide scaled = Wide(hundredths) << (kFractionBits + kExtra - 1);
  return RoundToSignificand(scaled / 100 << 1 | Wide(scaled % 100 != 0)) >> kExtra;
}

constexpr Wide kThreeTenths = Hundredths(30), kFiftyNine = Hundredths(59), kEleven = Hundredths(11);

}  // namespace

std::uint8_t IntegerLuminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const Wide red = RoundToSignificand(kThreeTenths * r), green = RoundToSignificand(kFiftyNine * g);
  const Wide sum = RoundToSignificand(RoundToSignificand(red + green) + RoundToSignificand(kEleven * b));
  return std::uint8_t(RoundToWhole(sum, kFractionBits));
}

std::uint8_t Luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Where long double is the x87 extended format, a 64-bit significand to
  // which every product and sum is rounded, the sum is evaluated in it.
  if constexpr (kLongDoubleIsExtended) return std::uint8_t(std::nearbyint((0.3L * r + 0.59L * g) + 0.11L * b));
  return IntegerLuminance(r, g, b);
}

namespace {

// The luminance of `count` pixels as the exact (30R + 59G + 11B) / 100
// rounded to nearest: the extended-precision sum lies within 2^-50 of that
// fraction, so the two round alike unless the fraction ends in exactly .5.
// There only the extended-precision evaluation decides, and such a pixel
// gets 256 plus its lower neighbour, for the caller to settle.
#if defined(__wasm_simd128__)
// ExactLuminance's values for 16 pixels at a time, split into planes, in
// 16-bit lanes; returns how many pixels it did.
int ExactLuminanceSimd128(const std::uint8_t* pixels, std::uint16_t* luminance, int count) {
  const auto eight = [](v128_t b, v128_t g, v128_t r) {
    const v128_t sum = wasm_i16x8_add(wasm_i16x8_add(wasm_i16x8_mul(b, wasm_i16x8_splat(11)), wasm_i16x8_mul(g, wasm_i16x8_splat(59))),
                                      wasm_i16x8_mul(r, wasm_i16x8_splat(30)));
    const v128_t hundreds = DivideInLanes<100, 25500>(sum);
    const v128_t rest = wasm_i16x8_sub(sum, wasm_i16x8_mul(hundreds, wasm_i16x8_splat(100)));
    // A true comparison is −1 in its lane.
    const v128_t rounded = wasm_i16x8_sub(hundreds, wasm_u16x8_gt(rest, wasm_i16x8_splat(50)));
    return wasm_v128_or(rounded, wasm_v128_and(wasm_i16x8_eq(rest, wasm_i16x8_splat(50)), wasm_i16x8_splat(256)));
  };
  const PlaneLookups lookups = ReadPlaneLookups();
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    const PixelPlanes p = LoadPixelPlanes(pixels + 3 * std::size_t(x), lookups);
    const auto half = [&](auto widen) { return eight(widen(p.plane[0]), widen(p.plane[1]), widen(p.plane[2])); };
    wasm_v128_store(luminance + x, half([](v128_t v) { return wasm_u16x8_extend_low_u8x16(v); }));
    wasm_v128_store(luminance + x + 8, half([](v128_t v) { return wasm_u16x8_extend_high_u8x16(v); }));
  }
  return x;
}

// WriteGray's bytes for 16 pixels at a time; returns how many pixels it did.
int WriteGraySimd128(const std::uint8_t* luminance, std::uint8_t* pixels, int count) {
  const PlaneLookups lookups = ReadPlaneLookups();
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    const v128_t gray = wasm_v128_load(luminance + x);
    StoreGrayPixels(pixels + 3 * std::size_t(x), gray, lookups);
  }
  return x;
}
#endif

QB_VECTOR_CLONES void ExactLuminance(const std::uint8_t* __restrict pixels, std::uint16_t* __restrict luminance,
                                     int count) {
#if defined(__wasm_simd128__)
  const int done = ExactLuminanceSimd128(pixels, luminance, count);
#else
  const int done = 0;
#endif
  for (int x = done; x < count; ++x) {
    const auto sum = std::uint16_t(11 * pixels[3 * x] + 59 * pixels[3 * x + 1] + 30 * pixels[3 * x + 2]);
    const std::uint16_t hundreds = DivideInLanes<100, 25500>(sum);
    const auto rest = std::uint16_t(sum - 100 * hundreds);
    luminance[x] = std::uint16_t(hundreds + (rest > 50) + (rest == 50 ? 256 : 0));
  }
}

QB_VECTOR_CLONES void WriteGray(const std::uint8_t* __restrict luminance, std::uint8_t* __restrict pixels, int count) {
#if defined(__wasm_simd128__)
  const int done = WriteGraySimd128(luminance, pixels, count);
#else
  const int done = 0;
#endif
  for (int x = done; x < count; ++x) pixels[3 * x] = pixels[3 * x + 1] = pixels[3 * x + 2] = luminance[x];
}

#if defined(__wasm_simd128__)
// Narrow's bytes 16 at a time by the saturating narrowing, which keeps every
// settled entry (at most 255); clang narrows by a shuffle, whose index
// vector V8 builds anew at every pass. Returns how many it did.
int NarrowSimd128(const std::uint16_t* wide, std::uint8_t* bytes, int count) {
  int x = 0;
  for (; x + 16 <= count; x += 16)
    wasm_v128_store(bytes + x, wasm_u8x16_narrow_i16x8(wasm_v128_load(wide + x), wasm_v128_load(wide + x + 8)));
  return x;
}
#endif

// The settled luminance as bytes.
QB_VECTOR_CLONES void Narrow(const std::uint16_t* __restrict wide, std::uint8_t* __restrict bytes, int count) {
#if defined(__wasm_simd128__)
  const int done = NarrowSimd128(wide, bytes, count);
#else
  const int done = 0;
#endif
  for (int x = done; x < count; ++x) bytes[x] = std::uint8_t(wide[x]);
}

// Which ties round up, decided by the extended-precision evaluation itself
// the first time a red and green pair meets one, so that no call pays for
// pairs it never sees. The ties of one pair are the blues b with
// 11b + 59g + 30r ending in 50, which lie 100 apart (11 is invertible
// modulo 100, its inverse 91): bit j of the pair's entry belongs to the j-th
// of them, and bit 7 marks the entry as filled. Threads filling the same
// entry at once store the same value.
class TiesRoundingUp {
 public:
  // 1 when the tie (r, g, b) rounds up, 0 when it rounds down.
  int RoundsUp(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::atomic<std::uint8_t>& entry = entries_[std::size_t(r << 8 | g)];
    std::uint8_t bits = entry.load(std::memory_order_relaxed);
    if (bits == 0) {
      bits = Fill(r, g);
      entry.store(bits, std::memory_order_relaxed);
    }
    return (bits >> (b / 100)) & 1;
  }

 private:
  static std::uint8_t Fill(int r, int g) {
    std::uint8_t bits = 0x80;
    const int first_blue = (250 - 59 * g % 100 - 30 * r % 100) * 91 % 100;
    for (int b = first_blue; b < 256; b += 100) {
      const int lower = (11 * b + 59 * g + 30 * r) / 100;
      if (Luminance(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)) > lower) bits |= std::uint8_t(1 << (b / 100));
    }
    return bits;
  }

  std::array<std::atomic<std::uint8_t>, 65536> entries_{};
};

TiesRoundingUp ties_rounding_up;

// Settles the ties ExactLuminance marked. A tie's mark is in the high byte
// of its entry; one vectorised OR over a block of entries tells whether any
// of them needs a look, and only such blocks are searched, four entries to a
// 64-bit word.
// Whether any of the kBlock entries from `luminance` carries a tie's mark:
// whether their OR has a bit above the low byte. In WebAssembly eight
// entries an OR (clang ORs them one by one there).
template <int kBlock>
bool AnyMarked(const std::uint16_t* luminance) {
#if defined(__wasm_simd128__)
  v128_t any = wasm_v128_load(luminance);
  for (int k = 8; k < kBlock; k += 8) any = wasm_v128_or(any, wasm_v128_load(luminance + k));
  return wasm_v128_any_true(wasm_v128_and(any, wasm_i16x8_const_splat(std::int16_t(0xFF00))));
#else
  std::uint16_t any = 0;
  for (int k = 0; k < kBlock; ++k) any |= luminance[k];
  return any >= 256;
#endif
}

QB_VECTOR_CLONES void SettleTies(const std::uint8_t* pixels, std::uint16_t* luminance, int count) {
  auto settle = [&](int x) {
    const std::uint8_t* pixel = pixels + 3 * x;
    if (luminance[x] > 255)
      luminance[x] = std::uint16_t(luminance[x] - 256 + ties_rounding_up.RoundsUp(pixel[2], pixel[1], pixel[0]));
  };
  constexpr int kBlock = 64;
  int x = 0;
  for (; x + kBlock <= count; x += kBlock) {
    if (!AnyMarked<kBlock>(luminance + x)) continue;
    for (int k = x; k < x + kBlock; k += 4) {
      std::uint64_t entries;
      std::memcpy(&entries, luminance + k, sizeof entries);
      if (entries & 0xFF00FF00FF00FF00u)
        for (int j = k; j < k + 4; ++j) settle(j);
    }
  }
  for (; x < count; ++x) settle(x);
}

// Pixels are taken in chunks whose luminance fits a buffer on the stack.
constexpr int kChunk = 1024;

void GrayscaleRow(std::uint8_t* row, int width) {
  std::uint8_t luminance[kChunk];
  for (int start = 0; start < width; start += kChunk) {
    std::uint8_t* pixels = row + 3 * std::size_t(start);
    const int count = MinInt(kChunk, width - start);
    PixelLuminance(pixels, luminance, count);
    WriteGray(luminance, pixels, count);
  }
}

QB_VECTOR_CLONES void InvertRow(std::uint8_t* __restrict row, int bytes) {
  for (int i = 0; i < bytes; ++i) row[i] = std::uint8_t(255 - row[i]);
}

}  // namespace

void PixelLuminance(const std::uint8_t* pixels, std::uint8_t* luminance, int count) {
  std::uint16_t marked[kChunk];
  for (int start = 0; start < count; start += kChunk) {
    const int n = MinInt(kChunk, count - start);
    ExactLuminance(pixels + 3 * std::size_t(start), marked, n);
    SettleTies(pixels + 3 * std::size_t(start), marked, n);
    Narrow(marked, luminance + start, n);
  }
}

void GrayscaleBitmap(TBitmap& bitmap) {
  if (FastPaths())
    return ForEachRowInParallel(bitmap, [&](std::uint8_t* row, int) { GrayscaleRow(row, bitmap.Width()); });
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 3) p[0] = p[1] = p[2] = Luminance(p[2], p[1], p[0]);
  }
}

void InvertBitmap(TBitmap& bitmap) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  if (FastPaths())
    return ForEachRowInParallel(bitmap, [&](std::uint8_t* row, int) { InvertRow(row, 3 * bitmap.Width()); });
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* p = bitmap.ScanLine(y);
    for (int i = 0; i < 3 * bitmap.Width(); ++i) p[i] = std::uint8_t(255 - p[i]);
  }
}

}  // namespace qb
