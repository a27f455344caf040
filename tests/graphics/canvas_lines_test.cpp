// The canvas's lines, pixel by pixel against their definitions: thin lines
// step by step, wide lines by their distance from the segment, also for
// lines reaching far outside the bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "quibrel/bitmap.h"
#include "test_support.h"

namespace qb {
namespace {

// The canvas draws thin lines step by step; every pixel must be where the
// line's definition puts it, also for lines reaching far outside the bitmap.
TEST(CanvasLineTest, ThinLinesFollowTheirDefinition) {
  std::uint32_t seed = 99;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return int(std::int64_t(seed >> 8) % (2 * range + 1)) - range;
  };
  for (int line = 0; line < 3000; ++line) {
    const int range = line % 3 == 0 ? 40 : line % 3 == 1 ? 5000 : INT_MAX / 2;
    const int x0 = next(range), y0 = next(range), x1 = next(range), drawn_y1 = next(range);
    const int y1 = line % 4 == 3 ? y0 : drawn_y1;  // a horizontal line is one run of its row
    TBitmap drawn(23, 17);
    drawn.Canvas().Pen.Color = RGB(1, 2, 3);
    drawn.Canvas().MoveTo(x0, y0);
    drawn.Canvas().LineTo(x1, y1);
    TBitmap expected(23, 17);
    const std::int64_t dx = std::int64_t(x1) - x0, dy = std::int64_t(y1) - y0;
    const std::int64_t n = std::max(std::abs(dx), std::abs(dy));
    const bool x_major = std::abs(dx) >= std::abs(dy);
    const std::int64_t major_start = x_major ? x0 : y0, major_dir = x_major ? (dx > 0) - (dx < 0) : (dy > 0) - (dy < 0);
    const std::int64_t limit = x_major ? 23 : 17;
    // Only the steps whose major coordinate can fall inside the bitmap.
    const std::int64_t first = std::max<std::int64_t>(0, major_dir > 0 ? -major_start : major_start - limit + 1);
    const std::int64_t last = std::min<std::int64_t>(n, major_dir > 0 ? limit - major_start : major_start + 1);
    for (std::int64_t i = first; i < last; ++i) {
      const std::int64_t minor_delta = std::abs(x_major ? dy : dx);
      const auto step = std::int64_t((__int128(2) * i * minor_delta + n) / (__int128(2) * n));
      const std::int64_t major = major_start + major_dir * i;
      const std::int64_t minor = (x_major ? y0 : x0) + (x_major ? (dy > 0) - (dy < 0) : (dx > 0) - (dx < 0)) * step;
      const std::int64_t x = x_major ? major : minor, y = x_major ? minor : major;
      if (x >= 0 && y >= 0 && x < 23 && y < 17) {
        std::uint8_t* p = expected.ScanLine(int(y)) + 3 * x;
        p[0] = 3, p[1] = 2, p[2] = 1;
      }
    }
    ASSERT_TRUE(test::SamePixels(drawn, expected)) << x0 << "," << y0 << " to " << x1 << "," << y1;
  }
}

// Wide lines: every pixel whose centre lies within width / 2 of the segment,
// tested pixel by pixel in 128-bit arithmetic against what the canvas draws.
TEST(CanvasLineTest, WideLinesCoverExactlyThePixelsNearTheSegment) {
  std::uint32_t seed = 7;
  auto next = [&seed](int lo, int hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + int(std::int64_t(seed >> 8) % (hi - lo + 1));
  };
  for (int line = 0; line < 2000; ++line) {
    const int x0 = next(-20, 60), y0 = next(-20, 50), x1 = next(-20, 60), y1 = next(-20, 50), width = next(2, 25);
    TBitmap drawn(41, 31);
    drawn.Canvas().Pen.Color = RGB(9, 8, 7);
    drawn.Canvas().Pen.Width = width;
    drawn.Canvas().MoveTo(x0, y0);
    drawn.Canvas().LineTo(x1, y1);
    TBitmap expected(41, 31);
    using I = __int128;
    const I ax = 2 * x0, ay = 2 * y0, bx = 2 * x1, by = 2 * y1, r2 = I(width) * width;
    for (int y = 0; y < 31; ++y)
      for (int x = 0; x < 41; ++x) {
        const I px = 2 * x + 1, py = 2 * y + 1, dx = bx - ax, dy = by - ay, vx = px - ax, vy = py - ay;
        const I len2 = dx * dx + dy * dy, dot = vx * dx + vy * dy, cross = vx * dy - vy * dx;
        const bool covered = len2 == 0 || dot <= 0 ? vx * vx + vy * vy <= r2
                             : dot >= len2       ? (px - bx) * (px - bx) + (py - by) * (py - by) <= r2
                                                 : cross * cross <= r2 * len2;
        if (covered) {
          std::uint8_t* p = expected.ScanLine(y) + 3 * x;
          p[0] = 7, p[1] = 8, p[2] = 9;
        }
      }
    ASSERT_TRUE(test::SamePixels(drawn, expected))
        << x0 << "," << y0 << " to " << x1 << "," << y1 << " width " << width;
  }
}

}  // namespace
}  // namespace qb
