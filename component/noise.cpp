// Noise, spray and mosaic. Each draws its random numbers from RandSeed in
// the order of its reference loop.
//
// ColorNoiseBitmap(bitmap, amount), MonoNoiseBitmap(bitmap, amount)
//   read and write bitmap's 24-bit rows in place; no change notice.
// SprayBitmap(bitmap, amount)
//   reads and writes bitmap's 24-bit rows; one change notice.
// MosaicBitmap(bitmap, size)
//   reads and writes bitmap's 24-bit rows in place; no change notice.
#include "component/noise.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "component/schedule.h"
#include "component/surface.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace qb {

namespace {

// Half the amount, taken as unsigned, as the noise is centred on it. The
// noise sums are formed in 64 bits, so amounts beyond 0..255 cannot overflow.
std::int64_t HalfAmount(std::int32_t amount) { return std::uint32_t(amount) >> 1; }

// The fast paths compute every draw's seed directly: the seed of the i-th
// draw after a known seed S is multiplier[i] × S + increment[i] (the
// generator's step taken i + 1 times, SkipOfDraws), the same for every row,
// so the draws of a row need no chain from one to the next and rows or
// columns can start anywhere.
struct DrawSkips {
  std::vector<std::uint32_t> multiplier, increment;

  explicit DrawSkips(std::size_t count) : multiplier(count), increment(count) {
    const RandomSkip step = SkipOfDraws(1);
    RandomSkip skip = step;
    for (std::size_t i = 0; i < count; ++i) {
      multiplier[i] = skip.multiplier;
      increment[i] = skip.increment;
      skip = {skip.multiplier * step.multiplier, skip.increment * step.multiplier + step.increment};
    }
  }
};

// A draw's Random(amount) − amount / 2 (amount as unsigned) cut to ±256,
// beyond which it clamps any byte alike. Random's result is read as signed:
// at 2^31 or more it is negative, which happens only for amounts above 2^31,
// whose half of 2^30 or more puts the offset far below −256.
inline std::int32_t NoiseOffset(std::uint32_t amount, std::uint32_t seed) {
  const std::uint32_t r = RandomOfSeed(amount, seed);
  const std::int32_t d = std::int32_t(r & 0x7FFFFFFFu) - std::int32_t(amount >> 1);
  return r >= 0x80000000u || d < -256 ? -256 : d > 256 ? 256 : d;
}

inline std::uint8_t AddClamped(std::uint8_t v, std::int32_t d) {
  const std::int32_t s = v + d;
  return std::uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
}

#if defined(__wasm_simd128__)
// The generator in WebAssembly's 128-bit lanes, four seeds in 32-bit lanes.
// clang widens the plain loops' products to i64x2.mul, two draws an
// instruction and each a full 64-bit multiply in the engine.

// The seeds taken as many draws on as the skip (multiplier, increment) says.
inline v128_t SkipInLanes(v128_t seeds, v128_t multiplier, v128_t increment) {
  return wasm_i32x4_add(wasm_i32x4_mul(seeds, multiplier), increment);
}

// Random(n) for each lane's seed and n: the upper halves of the 64-bit
// products n × seed.
inline v128_t RandomInLanes(v128_t seeds, v128_t n) {
  return wasm_i32x4_shuffle(wasm_u64x2_extmul_low_u32x4(seeds, n), wasm_u64x2_extmul_high_u32x4(seeds, n), 1, 3, 5,
                            7);
}

// The same for n below 2^16, without shuffles: with the seed's 16-bit halves,
// n × seed = n × high × 2^16 + n × low, both products below 2^32, and so is
// the first plus the second's upper half.
inline v128_t SmallRandomInLanes(v128_t seeds, v128_t n) {
  const v128_t high = wasm_i32x4_mul(wasm_u32x4_shr(seeds, 16), n);
  const v128_t low = wasm_i32x4_mul(wasm_v128_and(seeds, wasm_i32x4_splat(0xFFFF)), n);
  return wasm_u32x4_shr(wasm_i32x4_add(high, wasm_u32x4_shr(low, 16)), 16);
}

// Sixteen consecutive draws at a time. Lane j of seeds_[k] holds the seed of
// draw 4k + j; the next sixteen seeds are these taken 16 draws on,
// multiplier[15] × seed + increment[15] in every lane. Needs tables of at
// least 16 draws. kSmall: for amounts below 2^16.
template <bool kSmall>
class SixteenDraws {
 public:
  SixteenDraws(std::uint32_t seed, std::uint32_t amount, const std::uint32_t* multiplier,
               const std::uint32_t* increment)
      : amount_(wasm_u32x4_splat(amount)),
        half_(kSmall ? wasm_u16x8_splat(std::uint16_t(amount >> 1)) : wasm_u32x4_splat(amount >> 1)),
        floor_(wasm_u32x4_splat((amount >> 1) - 256)),
        step_multiplier_(wasm_u32x4_splat(multiplier[15])),
        step_increment_(wasm_u32x4_splat(increment[15])) {
    for (int k = 0; k < 4; ++k)
      seeds_[k] = SkipInLanes(wasm_u32x4_splat(seed), wasm_v128_load(multiplier + 4 * k),
                              wasm_v128_load(increment + 4 * k));
  }

  // The draws' offsets in 16-bit lanes, draws 0–7 and 8–15, then the seeds
  // moved on: Random(amount), read as signed, less half the amount, as
  // NoiseOffset has it where that is within ±256 and beyond on the same side.
  struct Offsets {
    v128_t low, high;
  };
  Offsets Next() {
    const Offsets offsets{Eight(seeds_[0], seeds_[1]), Eight(seeds_[2], seeds_[3])};
    for (v128_t& s : seeds_) s = SkipInLanes(s, step_multiplier_, step_increment_);
    return offsets;
  }

 private:
  // Small amounts: Random's result fits 16 bits and the difference, within
  // ±2^15, wraps back to itself. Otherwise the difference is formed in 32
  // bits, exact once the results below half − 256 (those read as negative
  // among them) are raised to it, and saturates at 32767.
  v128_t Eight(v128_t first, v128_t second) const {
    if constexpr (kSmall)
      return wasm_i16x8_sub(
          wasm_u16x8_narrow_i32x4(SmallRandomInLanes(first, amount_), SmallRandomInLanes(second, amount_)), half_);
    const auto offset = [&](v128_t seeds) {
      return wasm_i32x4_sub(wasm_i32x4_max(RandomInLanes(seeds, amount_), floor_), half_);
    };
    return wasm_i16x8_narrow_i32x4(offset(first), offset(second));
  }

  v128_t amount_, half_, floor_, step_multiplier_, step_increment_;
  v128_t seeds_[4];
};

// Sixteen bytes plus their offsets (bytes 0–7 and 8–15 in 16-bit lanes),
// clamped to 0…255: the sum saturates at ±2^15, and narrowing with unsigned
// saturation is the clamp.
inline v128_t AddClampedLanes(v128_t bytes, v128_t low, v128_t high) {
  return wasm_u8x16_narrow_i16x8(wasm_i16x8_add_sat(wasm_u16x8_extend_low_u8x16(bytes), low),
                                 wasm_i16x8_add_sat(wasm_u16x8_extend_high_u8x16(bytes), high));
}

// Calls lanes(draws) with the SixteenDraws for the amount from `seed` on and
// returns how many draws it did, when the row has at least 16 of them.
template <class Lanes>
int InSixteenDraws(int count, std::uint32_t seed, std::uint32_t amount, const std::uint32_t* multiplier,
                   const std::uint32_t* increment, const Lanes& lanes) {
  if (count < 16) return 0;
  if (amount < 65536) return lanes(SixteenDraws<true>(seed, amount, multiplier, increment));
  return lanes(SixteenDraws<false>(seed, amount, multiplier, increment));
}

// ColorNoiseRow's leading multiple of 16 bytes.
int ColorNoiseRowSimd128(std::uint8_t* row, int bytes, std::uint32_t seed, std::uint32_t amount,
                         const std::uint32_t* multiplier, const std::uint32_t* increment) {
  return InSixteenDraws(bytes, seed, amount, multiplier, increment, [&](auto draws) {
    int i = 0;
    // 32 bytes a round where it can, as the loop's own instructions weigh.
    for (; i + 32 <= bytes; i += 32) {
      const auto d = draws.Next();
      const auto e = draws.Next();
      wasm_v128_store(row + i, AddClampedLanes(wasm_v128_load(row + i), d.low, d.high));
      wasm_v128_store(row + i + 16, AddClampedLanes(wasm_v128_load(row + i + 16), e.low, e.high));
    }
    for (; i + 16 <= bytes; i += 16) {
      const auto d = draws.Next();
      wasm_v128_store(row + i, AddClampedLanes(wasm_v128_load(row + i), d.low, d.high));
    }
    return i;
  });
}

// MonoNoiseRow's leading multiple of 16 pixels, each draw's offset repeated
// for the three bytes of its pixel.
int MonoNoiseRowSimd128(std::uint8_t* row, int width, std::uint32_t seed, std::uint32_t amount,
                        const std::uint32_t* multiplier, const std::uint32_t* increment) {
  // The 48 bytes' offsets, eight at a time: the same three patterns of pixels
  // over pixels 0–7 and 8–15.
  const auto first = [](v128_t d) { return wasm_i16x8_shuffle(d, d, 0, 0, 0, 1, 1, 1, 2, 2); };
  const auto second = [](v128_t d) { return wasm_i16x8_shuffle(d, d, 2, 3, 3, 3, 4, 4, 4, 5); };
  const auto third = [](v128_t d) { return wasm_i16x8_shuffle(d, d, 5, 5, 6, 6, 6, 7, 7, 7); };
  return InSixteenDraws(width, seed, amount, multiplier, increment, [&](auto draws) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
      const auto d = draws.Next();
      std::uint8_t* p = row + 3 * x;
      wasm_v128_store(p, AddClampedLanes(wasm_v128_load(p), first(d.low), second(d.low)));
      wasm_v128_store(p + 16, AddClampedLanes(wasm_v128_load(p + 16), third(d.low), first(d.high)));
      wasm_v128_store(p + 32, AddClampedLanes(wasm_v128_load(p + 32), second(d.high), third(d.high)));
    }
    return x;
  });
}
#endif

// One draw per byte of the row; `seed` is the generator's state before the
// row's first draw.
QB_VECTOR_CLONES void ColorNoiseRow(std::uint8_t* __restrict row, int bytes, std::uint32_t seed, std::uint32_t amount,
                                    const std::uint32_t* __restrict multiplier,
                                    const std::uint32_t* __restrict increment) {
#if defined(__wasm_simd128__)
  const int done = ColorNoiseRowSimd128(row, bytes, seed, amount, multiplier, increment);
#else
  const int done = 0;
#endif
  for (int i = done; i < bytes; ++i)
    row[i] = AddClamped(row[i], NoiseOffset(amount, multiplier[i] * seed + increment[i]));
}

// One draw per pixel, added to its three bytes.
QB_VECTOR_CLONES void MonoNoiseRow(std::uint8_t* __restrict row, int width, std::uint32_t seed, std::uint32_t amount,
                                   const std::uint32_t* __restrict multiplier,
                                   const std::uint32_t* __restrict increment) {
#if defined(__wasm_simd128__)
  const int done = MonoNoiseRowSimd128(row, width, seed, amount, multiplier, increment);
#else
  const int done = 0;
#endif
  for (int x = done; x < width; ++x) {
    const std::int32_t d = NoiseOffset(amount, multiplier[x] * seed + increment[x]);
    row[3 * x] = AddClamped(row[3 * x], d);
    row[3 * x + 1] = AddClamped(row[3 * x + 1], d);
    row[3 * x + 2] = AddClamped(row[3 * x + 2], d);
  }
}

// Rows split among threads, each starting from the seed its first row's
// draws begin with; `draws_per_pixel` draws per pixel, row after row.
template <class NoiseRowFunction>
void NoiseInParallel(TBitmap& bitmap, int draws_per_pixel, const NoiseRowFunction& noise_row) {
  const int w = bitmap.Width(), h = bitmap.Height();
  const std::vector<std::uint8_t*> rows = RowAddresses(bitmap);
  const std::uint64_t row_draws = std::uint64_t(draws_per_pixel) * std::uint64_t(w);
  const DrawSkips skips(row_draws);
  const std::uint32_t start = RandSeed;
  ParallelParts(h, ThreadsFor(3 * std::int64_t(w) * h), [&](std::int64_t begin, std::int64_t end) {
    std::uint32_t seed = SkipOfDraws(row_draws * std::uint64_t(begin))(start);
    const RandomSkip next_row = SkipOfDraws(row_draws);
    for (std::int64_t y = begin; y < end; ++y, seed = next_row(seed)) noise_row(rows[std::size_t(y)], seed, skips);
  });
  RandSeed = SkipOfDraws(row_draws * std::uint64_t(h))(start);
}

#if defined(__wasm_simd128__)
// DrawSprayOffsets' leading multiple of 4 pixels, a pixel in each lane
// (amounts up to 255, so 2r stays below 2^16): lane j starts at the seed of
// draw 3j and moves 12 draws on for the next four pixels. Returns how many
// pixels it did.
int DrawSprayOffsetsSimd128(std::uint32_t seed, std::uint32_t amount, int count, const std::uint32_t* multiplier,
                            const std::uint32_t* increment, std::int32_t* offset_x, std::int32_t* offset_y) {
  if (count < 4) return 0;
  const auto start = [&](int draw) { return multiplier[draw] * seed + increment[draw]; };
  v128_t first = wasm_u32x4_make(start(0), start(3), start(6), start(9));
  const v128_t one_multiplier = wasm_u32x4_splat(multiplier[0]), one_increment = wasm_u32x4_splat(increment[0]);
  const v128_t four_multiplier = wasm_u32x4_splat(multiplier[11]), four_increment = wasm_u32x4_splat(increment[11]);
  const v128_t amounts = wasm_u32x4_splat(amount);
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const v128_t second = SkipInLanes(first, one_multiplier, one_increment);
    const v128_t third = SkipInLanes(second, one_multiplier, one_increment);
    const v128_t r = SmallRandomInLanes(first, amounts), twice_r = wasm_i32x4_shl(r, 1);
    wasm_v128_store(offset_x + k, wasm_i32x4_sub(r, SmallRandomInLanes(second, twice_r)));
    wasm_v128_store(offset_y + k, wasm_i32x4_sub(r, SmallRandomInLanes(third, twice_r)));
    first = SkipInLanes(first, four_multiplier, four_increment);
  }
  return k;
}
#endif

// Spray's draws for `count` pixels from the seed before the first: per pixel
// r, dx, dy from three seeds in a row, kept as the offsets r − dx and r − dy.
QB_VECTOR_CLONES void DrawSprayOffsets(std::uint32_t seed, std::uint32_t amount, int count,
                                       const std::uint32_t* __restrict multiplier,
                                       const std::uint32_t* __restrict increment, std::int32_t* __restrict offset_x,
                                       std::int32_t* __restrict offset_y) {
#if defined(__wasm_simd128__)
  const int done = DrawSprayOffsetsSimd128(seed, amount, count, multiplier, increment, offset_x, offset_y);
#else
  const int done = 0;
#endif
  for (int k = done; k < count; ++k) {
    const std::uint32_t s1 = multiplier[3 * k] * seed + increment[3 * k];
    const std::uint32_t s2 = multiplier[3 * k + 1] * seed + increment[3 * k + 1];
    const std::uint32_t s3 = multiplier[3 * k + 2] * seed + increment[3 * k + 2];
    const std::uint32_t r = RandomOfSeed(amount, s1);
    offset_x[k] = std::int32_t(r) - std::int32_t(RandomOfSeed(2 * r, s2));
    offset_y[k] = std::int32_t(r) - std::int32_t(RandomOfSeed(2 * r, s3));
  }
}

// The original pixels one part of the columns reads: its window reaches
// `reach` columns beyond its own on each side (no draw moves a pixel
// farther). Rows are kept in a ring of reach + 1 rows, each kept just before
// anything could overwrite it: the part's own columns of row y + reach are
// untouched until the part's row y writes; the neighbours' columns are kept
// for every row before any part starts.
class SprayWindow {
 public:
  SprayWindow(const std::vector<std::uint8_t*>& rows, int w, int reach, std::int64_t x0, std::int64_t x1)
      : rows_(rows),
        reach_(reach),
        lo_(std::max<std::int64_t>(0, x0 - reach)),
        x0_(x0),
        x1_(x1),
        hi_(std::min<std::int64_t>(w, x1 + reach)),
        ring_(std::size_t(reach + 1) * Bytes(lo_, hi_)) {
    for (std::size_t y = 0; y < rows_.size(); ++y) {
      const std::uint8_t* row = rows_[y];
      left_.insert(left_.end(), row + 3 * lo_, row + 3 * x0_);
      right_.insert(right_.end(), row + 3 * x1_, row + 3 * hi_);
    }
  }

  // Keeps row y from the part's own columns and the kept neighbours'.
  void Keep(std::int64_t y) {
    if (y >= std::int64_t(rows_.size())) return;
    std::uint8_t* out = Row(y);
    const std::size_t left = Bytes(lo_, x0_), own = Bytes(x0_, x1_), right = Bytes(x1_, hi_);
    std::copy_n(left_.data() + std::size_t(y) * left, left, out);
    std::copy_n(rows_[std::size_t(y)] + 3 * x0_, own, out + left);
    std::copy_n(right_.data() + std::size_t(y) * right, right, out + left + own);
  }

  // The original row y from column lo() on.
  const std::uint8_t* Line(std::int64_t y) { return Row(y); }
  std::int64_t lo() const { return lo_; }

 private:
  static std::size_t Bytes(std::int64_t from, std::int64_t to) { return 3 * std::size_t(to - from); }
  std::uint8_t* Row(std::int64_t y) { return ring_.data() + std::size_t(y % (reach_ + 1)) * Bytes(lo_, hi_); }

  const std::vector<std::uint8_t*>& rows_;
  int reach_;
  std::int64_t lo_, x0_, x1_, hi_;
  std::vector<std::uint8_t> ring_, left_, right_;
};

// The writes of row y for columns [x0, x1) in their order; `in` holds the
// original row from column x0 on (reaching `amount` columns to either side).
// Everything is passed as plain values, as the byte stores could otherwise
// make the compiler reload it for every pixel.
void CopySprayedPixels(std::uint8_t* const* rows, const std::uint8_t* in, const std::int32_t* offset_x,
                       const std::int32_t* offset_y, std::int64_t x0, std::int64_t x1, std::int64_t y, std::int64_t w,
                       std::int64_t h) {
  for (std::int64_t i = 0; i < x1 - x0; ++i) {
    const std::int64_t sx = x0 + i + offset_x[i], sy = y + offset_y[i];
    if (sx >= 0 && sx < w && sy >= 0 && sy < h) std::memcpy(rows[sy] + 3 * (x0 + i), in + 3 * (i + offset_x[i]), 3);
  }
}

// One part of the columns of the fast spray, from the seed before its first
// pixel of row 0.
void SprayColumns(const std::vector<std::uint8_t*>& rows, int w, std::uint8_t amount, std::int64_t x0,
                  std::int64_t x1, std::uint32_t seed, const DrawSkips& skips, SprayWindow& window) {
  const int h = int(rows.size());
  const RandomSkip next_row = SkipOfDraws(3 * std::uint64_t(w));
  std::vector<std::int32_t> offset_x(std::size_t(x1 - x0)), offset_y(offset_x.size());
  for (int y = 0; y < amount; ++y) window.Keep(y);
  for (int y = 0; y < h; ++y, seed = next_row(seed)) {
    window.Keep(std::int64_t(y) + amount);
    DrawSprayOffsets(seed, amount, int(x1 - x0), skips.multiplier.data(), skips.increment.data(), offset_x.data(),
                     offset_y.data());
    CopySprayedPixels(rows.data(), window.Line(y) + 3 * (x0 - window.lo()), offset_x.data(), offset_y.data(), x0, x1,
                      y, w, h);
  }
}

// The fast spray, in place. Pixel (x, y) writes only into column x, so the
// threads take columns, each part starting from the seed the draws before it
// leave.
void SprayFast(TBitmap& bitmap, std::uint8_t amount) {
  const int w = bitmap.Width(), h = bitmap.Height();
  const std::vector<std::uint8_t*> rows = RowAddresses(bitmap);
  const std::uint32_t start = RandSeed;
  const int parts = ThreadsFor(3 * std::int64_t(w) * h);
  std::vector<SprayWindow> windows;
  for (int p = 0; p < parts; ++p)
    windows.emplace_back(rows, w, amount, PartStart(w, parts, p), PartStart(w, parts, p + 1));
  const DrawSkips skips(3 * std::size_t(w / parts + 1));  // draws enough for the widest part
  ParallelParts(parts, parts, [&](std::int64_t first, std::int64_t end) {
    for (std::int64_t p = first; p < end; ++p) {
      const std::int64_t x0 = PartStart(w, parts, int(p)), x1 = PartStart(w, parts, int(p) + 1);
      SprayColumns(rows, w, amount, x0, x1, SkipOfDraws(3 * std::uint64_t(x0))(start), skips, windows[std::size_t(p)]);
    }
  });
  RandSeed = SkipOfDraws(3 * std::uint64_t(w) * std::uint64_t(h))(start);
}

// The fast mosaic: each block's top row first, in place (every pixel takes its
// block's first pixel, which is written with itself before it is read
// again), then every other row as a copy of its block's top row.
void MosaicFast(TBitmap& bitmap, std::int32_t size) {
  const int w = bitmap.Width(), h = bitmap.Height();
  const std::vector<std::uint8_t*> rows = RowAddresses(bitmap);
  const int parts = ThreadsFor(3 * std::int64_t(w) * h);
  ParallelParts(h, parts, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y) {
      if (y % size != 0) continue;
      std::uint8_t* row = rows[std::size_t(y)];
      for (std::int64_t block = 0; block < w; block += size)
        for (std::int64_t x = block + 1; x < std::min<std::int64_t>(block + size, w); ++x)
          std::memcpy(row + 3 * x, row + 3 * block, 3);
    }
  });
  ParallelParts(h, parts, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y)
      if (y % size != 0) std::memcpy(rows[std::size_t(y)], rows[std::size_t(y - y % size)], 3 * std::size_t(w));
  });
}

// The plain loop, reading from a snapshot of the bitmap.
void SprayReference(TBitmap& bitmap, std::uint8_t amount) {
  const int w = bitmap.Width(), h = bitmap.Height();
  TBitmap snapshot;
  snapshot.Assign(bitmap);
  const TBitmap& source = snapshot;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = source.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int r = Random(amount);
      const int dx = Random(2 * r);
      const int dy = Random(2 * r);
      const int sx = x + r - dx, sy = y + r - dy;
      if (sx >= 0 && sx < w && sy >= 0 && sy < h) std::memcpy(bitmap.ScanLine(sy) + 3 * x, in + 3 * sx, 3);
    }
  }
}

}  // namespace

void ColorNoiseBitmap(TBitmap& bitmap, std::int32_t amount) {
  if (FastPaths()) {
    const int bytes = 3 * bitmap.Width();
    return NoiseInParallel(bitmap, 3, [&](std::uint8_t* row, std::uint32_t seed, const DrawSkips& skips) {
      ColorNoiseRow(row, bytes, seed, std::uint32_t(amount), skips.multiplier.data(), skips.increment.data());
    });
  }
  const std::int64_t h = HalfAmount(amount);
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int i = 0; i < 3 * bitmap.Width(); ++i) row[i] = ClampByte(row[i] + std::int64_t(Random(amount)) - h);
  }
}

void MonoNoiseBitmap(TBitmap& bitmap, std::int32_t amount) {
  if (FastPaths()) {
    const int w = bitmap.Width();
    return NoiseInParallel(bitmap, 1, [&](std::uint8_t* row, std::uint32_t seed, const DrawSkips& skips) {
      MonoNoiseRow(row, w, seed, std::uint32_t(amount), skips.multiplier.data(), skips.increment.data());
    });
  }
  const std::int64_t h = HalfAmount(amount);
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 3) {
      const std::int64_t n = Random(amount) - h;
      for (int c = 0; c < 3; ++c) p[c] = ClampByte(p[c] + n);
    }
  }
}

void SprayBitmap(TBitmap& bitmap, std::uint8_t amount) {
  if (FastPaths())
    SprayFast(bitmap, amount);
  else
    SprayReference(bitmap, amount);
  bitmap.Changed();  // the notice that assigning the sprayed copy back gave
}

void MosaicBitmap(TBitmap& bitmap, std::int32_t size) {
  if (size <= 1 || bitmap.Empty()) return;
  if (FastPaths()) return MosaicFast(bitmap, size);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* top = bitmap.ScanLine(y - y % size);
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) std::memmove(row + 3 * x, top + 3 * (x - x % size), 3);
  }
}

}  // namespace qb
