#include "component/surface.h"

#include <cmath>

namespace qb {

std::uint32_t RandSeed = 0;

std::int32_t Random(std::int32_t n) {
  RandSeed = RandSeed * 134775813u + 1u;
  return std::int32_t((std::uint64_t(std::uint32_t(n)) * RandSeed) >> 32);
}

std::uint8_t Luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // long double is the x87 extended format here: a 64-bit significand, and
  // every product and sum is rounded to it.
  static_assert(sizeof(long double) >= 10, "needs the 64-bit-significand extended format");
  const long double l = (0.3L * r + 0.59L * g) + 0.11L * b;
  return std::uint8_t(std::nearbyint(l));
}

void GrayscaleBitmap(TBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 3) p[0] = p[1] = p[2] = Luminance(p[2], p[1], p[0]);
  }
}

void InvertBitmap(TBitmap& bitmap) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* p = bitmap.ScanLine(y);
    for (int i = 0; i < 3 * bitmap.Width(); ++i) p[i] = std::uint8_t(255 - p[i]);
  }
}

}  // namespace qb
