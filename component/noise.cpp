// Noise, spray, mosaic and the two mirrors.
#include "component/noise.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "component/byte_shuffles.h"
#include "component/quibrel.h"
#include "component/schedule.h"

namespace qb {

namespace {

// Half the amount, taken as unsigned, as the noise is centred on it. The
// noise sums are formed in 64 bits, so amounts beyond 0..255 cannot overflow.
std::int64_t HalfAmount(std::int32_t amount) { return std::uint32_t(amount) >> 1; }

// The fast paths draw the same numbers in lanes: lane k of a row takes the
// draws k, k + L, k + 2L, … of that row, each lane stepping its own seed L
// draws at a time (RandomSkip), and rows or columns start from the seed the
// draws before them leave (SkipOfDraws).
constexpr int kLanes = 16;

// The seeds of the next kLanes draws after `seed`.
void FirstLaneSeeds(std::uint32_t seed, std::uint32_t* lanes) {
  const RandomSkip step = SkipOfDraws(1);
  for (int k = 0; k < kLanes; ++k) lanes[k] = seed = step(seed);
}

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

// One draw per byte of the row; `seed` is the generator's state before the
// row's first draw.
QB_VECTOR_CLONES void ColorNoiseRow(std::uint8_t* __restrict row, int bytes, std::uint32_t seed, std::uint32_t amount) {
  std::uint32_t lanes[kLanes];
  FirstLaneSeeds(seed, lanes);
  const RandomSkip next = SkipOfDraws(kLanes);
  int i = 0;
  for (; i + kLanes <= bytes; i += kLanes)
    for (int k = 0; k < kLanes; ++k) {
      row[i + k] = AddClamped(row[i + k], NoiseOffset(amount, lanes[k]));
      lanes[k] = next(lanes[k]);
    }
  for (int k = 0; i + k < bytes; ++k) row[i + k] = AddClamped(row[i + k], NoiseOffset(amount, lanes[k]));
}

// One draw per pixel, added to its three bytes.
QB_VECTOR_CLONES void MonoNoiseRow(std::uint8_t* __restrict row, int width, std::uint32_t seed, std::uint32_t amount) {
  std::uint32_t lanes[kLanes];
  FirstLaneSeeds(seed, lanes);
  const RandomSkip next = SkipOfDraws(kLanes);
  int x = 0;
  for (; x + kLanes <= width; x += kLanes)
    for (int k = 0; k < kLanes; ++k) {
      const std::int32_t d = NoiseOffset(amount, lanes[k]);
      std::uint8_t* p = row + 3 * (x + k);
      p[0] = AddClamped(p[0], d);
      p[1] = AddClamped(p[1], d);
      p[2] = AddClamped(p[2], d);
      lanes[k] = next(lanes[k]);
    }
  for (int k = 0; x + k < width; ++k) {
    const std::int32_t d = NoiseOffset(amount, lanes[k]);
    std::uint8_t* p = row + 3 * (x + k);
    for (int c = 0; c < 3; ++c) p[c] = AddClamped(p[c], d);
  }
}

// Rows split among threads, each starting from the seed its first row's
// draws begin with; `draws_per_pixel` draws per pixel, row after row.
template <class NoiseRowFunction>
void NoiseInParallel(TBitmap& bitmap, int draws_per_pixel, const NoiseRowFunction& noise_row) {
  const int w = bitmap.Width(), h = bitmap.Height();
  const std::vector<std::uint8_t*> rows = RowAddresses(bitmap);
  const std::uint64_t row_draws = std::uint64_t(draws_per_pixel) * std::uint64_t(w);
  const std::uint32_t start = RandSeed;
  ParallelParts(h, ThreadsFor(3 * std::int64_t(w) * h), [&](std::int64_t begin, std::int64_t end) {
    std::uint32_t seed = SkipOfDraws(row_draws * std::uint64_t(begin))(start);
    const RandomSkip next_row = SkipOfDraws(row_draws);
    for (std::int64_t y = begin; y < end; ++y, seed = next_row(seed)) noise_row(rows[std::size_t(y)], seed);
  });
  RandSeed = SkipOfDraws(row_draws * std::uint64_t(h))(start);
}

// Spray's draws for kLanes pixels: per pixel r, dx, dy from three seeds in a
// row, as the offsets r − dx and r − dy; `lanes` holds each lane's first seed
// and moves on to the next kLanes pixels.
struct SprayOffsets {
  std::int32_t x[kLanes], y[kLanes];
};

QB_VECTOR_CLONES void DrawSprayOffsets(std::uint32_t* __restrict lanes, std::uint32_t amount, RandomSkip one,
                                       RandomSkip next, SprayOffsets& offsets) {
  for (int k = 0; k < kLanes; ++k) {
    const std::uint32_t s1 = lanes[k], s2 = one(s1), s3 = one(s2);
    const std::uint32_t r = RandomOfSeed(amount, s1);
    offsets.x[k] = std::int32_t(r) - std::int32_t(RandomOfSeed(2 * r, s2));
    offsets.y[k] = std::int32_t(r) - std::int32_t(RandomOfSeed(2 * r, s3));
    lanes[k] = next(s1);
  }
}

// The fast spray. Pixel (x, y) writes only into column x, so the threads take
// columns; each row of a part starts from the seed the draws before it leave.
void SprayFast(TBitmap& bitmap, std::uint8_t amount) {
  const int w = bitmap.Width(), h = bitmap.Height();
  TBitmap snapshot;
  snapshot.Assign(bitmap);
  const std::vector<std::uint8_t*> rows = RowAddresses(bitmap);
  const TBitmap& source = snapshot;
  const std::uint32_t start = RandSeed;
  const RandomSkip one = SkipOfDraws(1), next = SkipOfDraws(3 * kLanes), next_row = SkipOfDraws(3 * std::uint64_t(w));
  ParallelParts(w, ThreadsFor(3 * std::int64_t(w) * h), [&](std::int64_t x0, std::int64_t x1) {
    std::uint32_t seed = SkipOfDraws(3 * std::uint64_t(x0))(start);  // before pixel (x0, y)
    SprayOffsets offsets;
    for (int y = 0; y < h; ++y, seed = next_row(seed)) {
      const std::uint8_t* in = source.ScanLine(y);
      std::uint32_t lanes[kLanes];
      for (int k = 0, s = 0; k < kLanes; ++k, s += 3) lanes[k] = SkipOfDraws(std::uint64_t(s) + 1)(seed);
      for (std::int64_t x = x0; x < x1; x += kLanes) {
        DrawSprayOffsets(lanes, amount, one, next, offsets);
        for (int k = 0; k < kLanes && x + k < x1; ++k) {
          const std::int64_t sx = x + k + offsets.x[k], sy = y + std::int64_t(offsets.y[k]);
          if (sx >= 0 && sx < w && sy >= 0 && sy < h) std::memcpy(rows[std::size_t(sy)] + 3 * (x + k), in + 3 * sx, 3);
        }
      }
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

}  // namespace

void ColorNoiseBitmap(TBitmap& bitmap, std::int32_t amount) {
  if (FastPaths()) {
    const int bytes = 3 * bitmap.Width();
    return NoiseInParallel(bitmap, 3, [&](std::uint8_t* row, std::uint32_t seed) {
      ColorNoiseRow(row, bytes, seed, std::uint32_t(amount));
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
    return NoiseInParallel(bitmap, 1, [&](std::uint8_t* row, std::uint32_t seed) {
      MonoNoiseRow(row, w, seed, std::uint32_t(amount));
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
  if (FastPaths()) return SprayFast(bitmap, amount);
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

void MosaicBitmap(TBitmap& bitmap, std::int32_t size) {
  if (size <= 1 || bitmap.Empty()) return;
  if (FastPaths()) return MosaicFast(bitmap, size);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* top = bitmap.ScanLine(y - y % size);
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) std::memmove(row + 3 * x, top + 3 * (x - x % size), 3);
  }
}

void TQuibrel::qb_AddColorNoise(std::int32_t Amount) {
  ColorNoiseBitmap(Picture.Bitmap(), Amount);
  Invalidate();
}

void TQuibrel::qb_AddMonoNoise(std::int32_t Amount) {
  MonoNoiseBitmap(Picture.Bitmap(), Amount);
  Invalidate();
}

void TQuibrel::qb_Mosaic(std::int32_t Size) {
  MosaicBitmap(Picture.Bitmap(), Size);
  Invalidate();
}

void TQuibrel::qb_Spray(std::uint8_t Amount) {
  TBitmap t;
  t.Assign(Picture.Bitmap());
  SprayBitmap(t, Amount);
  Picture.Bitmap().Assign(t);
  Invalidate();
}

// The mirrors stretch the picture over a reversed rectangle one pixel larger
// than the picture on the mirrored axis; the canvas maps destination step i to
// source ⌊i × S / (S + 1)⌋, so the extra step falls outside the picture and
// the visible result is an exact flip. They draw on the picture's own bitmap,
// so an empty picture stays empty.
// The fast paths swap the rows, or the pixels of every row, in place.
void TQuibrel::qb_HorizontalMirror() {
  TBitmap& picture = Picture.Bitmap();
  if (FastPaths() && !picture.Empty()) {
    const std::vector<std::uint8_t*> rows = RowAddresses(picture);
    const int h = picture.Height();
    const std::size_t bytes = 3 * std::size_t(picture.Width());
    ParallelParts(h / 2, ThreadsFor(std::int64_t(bytes) * h), [&](std::int64_t begin, std::int64_t end) {
      for (std::int64_t y = begin; y < end; ++y)
        std::swap_ranges(rows[std::size_t(y)], rows[std::size_t(y)] + bytes, rows[std::size_t(h - 1 - y)]);
    });
    Invalidate();
    return;
  }
  picture.Canvas().StretchDraw(Rect(0, picture.Height(), picture.Width(), -1), picture);
  Invalidate();
}

void TQuibrel::qb_VerticalMirror() {
  TBitmap& picture = Picture.Bitmap();
  if (FastPaths() && !picture.Empty()) {
    const int w = picture.Width(), h = picture.Height();
    const std::vector<std::uint8_t*> rows = RowAddresses(picture);
    ParallelParts(h, ThreadsFor(3 * std::int64_t(w) * h), [&](std::int64_t begin, std::int64_t end) {
      std::vector<std::uint8_t> old(3 * std::size_t(w));
      for (std::int64_t y = begin; y < end; ++y) {
        std::memcpy(old.data(), rows[std::size_t(y)], old.size());
        ReversePixels(old.data(), rows[std::size_t(y)], w);
      }
    });
    Invalidate();
    return;
  }
  picture.Canvas().StretchDraw(Rect(picture.Width(), 0, -1, picture.Height()), picture);
  Invalidate();
}

}  // namespace qb
