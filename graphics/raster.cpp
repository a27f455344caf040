#include "graphics/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qb {

using i64 = std::int64_t;
using u128 = unsigned __int128;
using i128 = __int128;

StepRange ClipSteps(i64 start, i64 dir, i64 len, i64 limit) {
  i64 lo, hi;  // steps with 0 <= start + dir*i < limit
  if (dir > 0) {
    lo = -start;
    hi = limit - start;
  } else {
    lo = start - limit + 1;
    hi = start + 1;
  }
  return {std::max<i64>(lo, 0), std::min<i64>(hi, len)};
}

void FillRows(std::uint8_t* pixels, std::size_t stride, int width, int height, TColor color) {
  if (width <= 0 || height <= 0) return;
  const std::uint8_t bgr[3] = {GetBValue(color), GetGValue(color), GetRValue(color)};
  // The first row: one pixel, then copies of what is filled, doubling.
  std::uint8_t* first = pixels;
  const std::size_t row_bytes = std::size_t(width) * 3;
  std::memcpy(first, bgr, 3);
  for (std::size_t done = 3; done < row_bytes;) {
    const std::size_t n = std::min(done, row_bytes - done);
    std::memcpy(first + done, first, n);
    done += n;
  }
  for (int y = 1; y < height; ++y) std::memcpy(pixels + y * stride, first, row_bytes);
}

// ---------------------------------------------------------------- shapes

namespace {

u128 Square(i64 v) {
  const u128 a = u128(v < 0 ? -i128(v) : i128(v));
  return a * a;
}

// The largest m >= 0 with m² <= n: a floating-point estimate, then
// corrected. Below 2^64 a double's root is within one of m, and costs far
// less than a long double's (in WebAssembly a software 128-bit float).
std::uint64_t ISqrt(u128 n) {
  std::uint64_t m = n >> 64 == 0 ? std::uint64_t(std::sqrt(double(std::uint64_t(n))))
                                 : std::uint64_t(std::sqrt(static_cast<long double>(n)));
  while (u128(m) * m > n) --m;
  while (u128(m + 1) * (m + 1) <= n) ++m;
  return m;
}

// a / b, in 64 bits where both fit (a 128-bit division is a library call).
u128 Quotient(u128 a, u128 b) {
  if ((a | b) >> 64 == 0) return std::uint64_t(a) / std::uint64_t(b);
  return a / b;
}

}  // namespace

// Pixel k of a row of w lies at X = 2k + 1 − w in doubled coordinates about
// the centre, row k of h at Y = 2k + 1 − h. A pixel is inside when
// X²h² + Y²w² <= w²h². The middle row(s) and the middle column(s) are always
// inside, so the ellipse touches all four sides of its box.
i64 EllipseRowInset(i64 w, i64 h, i64 k) {
  const i64 Y = 2 * k + 1 - h;
  if (Y >= -1 && Y <= 1) return 0;
  const u128 room = Square(w) * (Square(h) - Square(Y));  // w²(h² − Y²)
  std::uint64_t m = ISqrt(Quotient(room, Square(h)));       // largest |X| inside
  m = std::max<std::uint64_t>(m, 1);
  if (u128(m) >= u128(w - 1)) return 0;
  // Leftmost k with |2k + 1 − w| <= m.
  return (w - 1 - i64(m) + 1) / 2;
}

ShapeBox::ShapeBox(Kind kind, int x1, int y1, int x2, int y2, int cw, int ch)
    : kind_(kind),
      x1_(std::min(x1, x2)),
      y1_(std::min(y1, y2)),
      x2_(std::max(x1, x2)),
      y2_(std::max(y1, y2)),
      cw_(std::min<i64>(std::abs(i64(cw)), x2_ - x1_)),
      ch_(std::min<i64>(std::abs(i64(ch)), y2_ - y1_)) {}

ShapeBox ShapeBox::Rectangle(int x1, int y1, int x2, int y2) { return {Kind::Rect, x1, y1, x2, y2}; }
ShapeBox ShapeBox::Ellipse(int x1, int y1, int x2, int y2) { return {Kind::Ellipse, x1, y1, x2, y2}; }
ShapeBox ShapeBox::RoundRect(int x1, int y1, int x2, int y2, int cw, int ch) {
  return {Kind::RoundRect, x1, y1, x2, y2, cw, ch};
}

void ShapeBox::Span(i64 y, i64& left, i64& right) const {
  left = right = 0;
  if (y < y1_ || y >= y2_ || x1_ >= x2_) return;
  i64 inset = 0;
  switch (kind_) {
    case Kind::Rect:
      break;
    case Kind::Ellipse:
      inset = EllipseRowInset(x2_ - x1_, y2_ - y1_, y - y1_);
      break;
    case Kind::RoundRect: {
      // Corners are the quarters of a cw × ch ellipse; rows past its upper
      // half run the full width.
      const i64 k = std::min(y - y1_, y2_ - 1 - y);
      if (cw_ > 0 && ch_ > 0 && k <= (ch_ - 1) / 2) inset = EllipseRowInset(cw_, ch_, k);
      break;
    }
  }
  left = x1_ + inset;
  right = x2_ - inset;
}

void PaintShape(TBitmap& bitmap, const ShapeBox& shape, const TPen& pen, const TBrush& brush) {
  if (bitmap.Empty()) return;
  const i64 width = bitmap.Width();
  const i64 top = std::max<i64>(shape.Top(), 0), bottom = std::min<i64>(shape.Bottom(), bitmap.Height());
  if (top >= bottom) return;
  const i64 pw = std::max(pen.Width, 1);
  const bool plain = pen.Color == brush.Color;
  // Runs of the rows the outline test looks at.
  const i64 first = plain ? top : std::max(shape.Top(), top - pw);
  const i64 last = plain ? bottom : std::min(shape.Bottom(), bottom + pw);
  std::vector<i64> lefts(std::size_t(last - first)), rights(lefts.size());
  for (i64 y = first; y < last; ++y) shape.Span(y, lefts[std::size_t(y - first)], rights[std::size_t(y - first)]);
  auto inside = [&](i64 x, i64 y) {
    if (y < first || y >= last) return false;
    return x >= lefts[std::size_t(y - first)] && x < rights[std::size_t(y - first)];
  };
  const std::uint8_t fill[3] = {GetBValue(brush.Color), GetGValue(brush.Color), GetRValue(brush.Color)};
  const std::uint8_t line[3] = {GetBValue(pen.Color), GetGValue(pen.Color), GetRValue(pen.Color)};
  for (i64 y = top; y < bottom; ++y) {
    const i64 l = std::max<i64>(lefts[std::size_t(y - first)], 0);
    const i64 r = std::min<i64>(rights[std::size_t(y - first)], width);
    if (l >= r) continue;
    std::uint8_t* row = bitmap.ScanLine(int(y));
    if (plain) {
      FillRows(row + 3 * l, 0, int(r - l), 1, brush.Color);
      continue;
    }
    for (i64 x = l; x < r; ++x) {
      const bool outline = !(inside(x - pw, y) && inside(x + pw, y) && inside(x, y - pw) && inside(x, y + pw));
      std::memcpy(row + 3 * x, outline ? line : fill, 3);
    }
  }
}

// ---------------------------------------------------------------- lines

namespace {

i64 Sign(i64 v) { return (v > 0) - (v < 0); }

// Fills pixels l to r of a row with one colour, doubling the filled part
// with each copy.
void FillRun(std::uint8_t* row, i64 l, i64 r, const std::uint8_t bgr[3]) {
  std::uint8_t* start = row + 3 * l;
  const std::size_t bytes = 3 * std::size_t(r - l + 1);
  std::memcpy(start, bgr, 3);
  for (std::size_t done = 3; done < bytes; done *= 2) std::memcpy(start + done, start, std::min(done, bytes - done));
}

}  // namespace

void DrawThinLine(TBitmap& bitmap, int x0, int y0, int x1, int y1, TColor color) {
  const i64 dx = i64(x1) - x0, dy = i64(y1) - y0;
  const i64 n = std::max(std::abs(dx), std::abs(dy));
  if (n == 0 || bitmap.Empty()) return;
  const std::uint8_t bgr[3] = {GetBValue(color), GetGValue(color), GetRValue(color)};
  const bool x_major = std::abs(dx) >= std::abs(dy);
  const i64 major_start = x_major ? x0 : y0, minor_start = x_major ? y0 : x0;
  const i64 major_dir = Sign(x_major ? dx : dy), minor_dir = Sign(x_major ? dy : dx);
  const i64 minor_delta = std::abs(x_major ? dy : dx);
  // Only the steps whose major coordinate falls inside the bitmap.
  const StepRange steps = ClipSteps(major_start, major_dir, n, x_major ? bitmap.Width() : bitmap.Height());
  if (steps.begin >= steps.end) return;
  if (dy == 0) {  // a horizontal line: one run of its row, if the row is in the bitmap
    if (y0 < 0 || y0 >= bitmap.Height()) return;
    const i64 first = major_start + major_dir * steps.begin, last = major_start + major_dir * (steps.end - 1);
    FillRun(bitmap.ScanLine(y0), std::min(first, last), std::max(first, last), bgr);
    return;
  }
  // ⌊(2·i·minor_delta + n) / (2n)⌋ step by step: the numerator grows by
  // 2·minor_delta <= 2n per step, so the quotient grows by at most one.
  const i128 numerator = i128(2) * steps.begin * minor_delta + n;
  i64 quotient = i64(numerator / (i128(2) * n));
  i64 rest = i64(numerator % (i128(2) * n));  // below 2n <= 2^33
  const std::size_t stride = 3 * std::size_t(bitmap.Width());
  std::uint8_t* pixels = bitmap.ScanLine(0);
  for (i64 i = steps.begin; i < steps.end; ++i) {
    const i64 major = major_start + major_dir * i;
    const i64 minor = minor_start + minor_dir * quotient;
    const i64 x = x_major ? major : minor, y = x_major ? minor : major;
    if (x >= 0 && y >= 0 && x < bitmap.Width() && y < bitmap.Height())
      std::memcpy(pixels + std::size_t(y) * stride + 3 * std::size_t(x), bgr, 3);
    rest += 2 * minor_delta;
    if (rest >= 2 * n) {
      rest -= 2 * n;
      ++quotient;
    }
  }
}

namespace {

// In doubled coordinates the segment runs from A = 2·(x0, y0) to
// B = 2·(x1, y1), pixel (x, y) has its centre at P = (2x + 1, 2y + 1), and
// the pen's half width is `width`.
struct Capsule {
  i64 ax, ay, bx, by, radius;

  // Exact while every coordinate is within ±2^26, where no product below
  // leaves 128 bits; farther segments are measured in extended precision.
  bool exact;
  // Within ±9000 (coordinates and probed pixels) and for widths up to 2^15
  // no product leaves 64 bits either, and the same test runs in them.
  bool narrow;

  bool Covers(i64 x, i64 y) const {
    return narrow ? CoversExactly<i64>(x, y) : exact ? CoversExactly<i128>(x, y) : CoversApproximately(x, y);
  }

  bool CoversApproximately(i64 x, i64 y) const {
    using ld = long double;
    const ld px = 2 * ld(x) + 1, py = 2 * ld(y) + 1;
    const ld dx = ld(bx - ax), dy = ld(by - ay), vx = px - ax, vy = py - ay;
    const ld len2 = dx * dx + dy * dy, dot = vx * dx + vy * dy, r = ld(radius);
    if (len2 == 0 || dot <= 0) return vx * vx + vy * vy <= r * r;
    if (dot >= len2) return (px - bx) * (px - bx) + (py - by) * (py - by) <= r * r;
    const ld cross = vx * dy - vy * dx;
    return cross * cross <= r * r * len2;
  }

  template <class Int>
  bool CoversExactly(i64 x, i64 y) const {
    const Int px = 2 * Int(x) + 1, py = 2 * Int(y) + 1;
    const Int dx = bx - ax, dy = by - ay, vx = px - ax, vy = py - ay;
    const Int r2 = Int(radius) * radius;
    const Int len2 = dx * dx + dy * dy;
    const Int dot = vx * dx + vy * dy;
    if (len2 == 0 || dot <= 0) return vx * vx + vy * vy <= r2;
    if (dot >= len2) {
      const Int wx = px - bx, wy = py - by;
      return wx * wx + wy * wy <= r2;
    }
    const Int cross = vx * dy - vy * dx;
    return cross * cross <= r2 * len2;
  }

  // Where the segment's centre line crosses the middle of pixel row y, in
  // pixel units; an end point's x for rows beyond the segment.
  double CentreX(i64 y) const {
    const double py = 2.0 * double(y) + 1.0;
    if (ay == by) return double(ax) / 2.0;
    double t = (py - double(ay)) / double(by - ay);
    t = std::clamp(t, 0.0, 1.0);
    return (double(ax) + t * double(bx - ax)) / 2.0;
  }
};

// The first x of [lo, hi] that `covered` holds for, where it fails and then
// holds over [lo, hi] and holds at hi. Gallops outwards from `hint`, then
// bisects: a few tests when the hint is near, O(log(hi − lo)) when it is not.
template <class Covered>
i64 FirstCovered(i64 lo, i64 hi, i64 hint, const Covered& covered) {
  hint = std::clamp(hint, lo, hi);
  i64 outside, inside;  // covered(inside); outside is lo − 1 or fails
  if (covered(hint)) {
    inside = hint;
    for (i64 step = 1;; step *= 2) {
      outside = inside - step;
      if (outside < lo) {
        outside = lo - 1;
        break;
      }
      if (!covered(outside)) break;
      inside = outside;
    }
  } else {
    outside = hint;
    for (i64 step = 1;; step *= 2) {
      inside = outside + step;
      if (inside >= hi) {
        inside = hi;
        break;
      }
      if (covered(inside)) break;
      outside = inside;
    }
  }
  while (inside - outside > 1) {
    const i64 middle = outside + (inside - outside) / 2;
    (covered(middle) ? inside : outside) = middle;
  }
  return inside;
}

}  // namespace

void DrawWideLine(TBitmap& bitmap, int x0, int y0, int x1, int y1, int width, TColor color) {
  if (bitmap.Empty()) return;
  constexpr i64 kExactLimit = i64(1) << 26;
  const bool exact =
      std::max({std::abs(i64(x0)), std::abs(i64(y0)), std::abs(i64(x1)), std::abs(i64(y1))}) <= kExactLimit;
  // Probes lie within 3 pixels of the end points' columns or inside the
  // bitmap, which bounds every coordinate the narrow test sees.
  const i64 extent = std::max({std::abs(i64(x0)), std::abs(i64(y0)), std::abs(i64(x1)), std::abs(i64(y1)),
                               i64(bitmap.Width()), i64(bitmap.Height())}) + 3;
  const bool narrow = extent <= 9000 && std::abs(i64(width)) <= (i64(1) << 15);
  const Capsule c{2 * i64(x0), 2 * i64(y0), 2 * i64(x1), 2 * i64(y1), width, exact, narrow};
  const std::uint8_t bgr[3] = {GetBValue(color), GetGValue(color), GetRValue(color)};
  const i64 w = bitmap.Width();
  const i64 reach = width / 2 + 1;
  const i64 top = std::max<i64>(std::min(y0, y1) - reach, 0);
  const i64 bottom = std::min<i64>(i64(std::max(y0, y1)) + reach, bitmap.Height() - 1);
  // The previous row's run: the ends of the next run are searched from it.
  i64 left_hint = -1, right_hint = -1;
  for (i64 y = top; y <= bottom; ++y) {
    // The covered pixels of a row form one run; find one of them near the
    // centre line, then search its ends inside the bitmap.
    const i64 guess = i64(std::floor(c.CentreX(y) - 0.5));
    i64 seed = 0;
    bool found = false;
    for (i64 x = guess - 1; x <= guess + 2 && !found; ++x)
      if (c.Covers(x, y)) seed = x, found = true;
    if (!found) continue;
    if (seed < 0) {
      if (!c.Covers(0, y)) continue;
      seed = 0;
    } else if (seed >= w) {
      if (!c.Covers(w - 1, y)) continue;
      seed = w - 1;
    }
    const auto covered = [&](i64 x) { return c.Covers(x, y); };
    const auto covered_mirrored = [&](i64 x) { return c.Covers(-x, y); };
    const i64 l = FirstCovered(0, seed, left_hint < 0 ? seed : left_hint, covered);
    const i64 r = -FirstCovered(-(w - 1), -seed, right_hint < 0 ? -seed : -right_hint, covered_mirrored);
    left_hint = l;
    right_hint = r;
    FillRun(bitmap.ScanLine(int(y)), l, r, bgr);
  }
}

}  // namespace qb
