// Gradient shapes and the two effects that lay a generated layer over the
// picture.
//
// RenderGradientShape(target, from_color, to_color, width, height, size,
//                     shape, framed, hard_mask)
//   reads nothing; assigns a new width x height 24-bit bitmap into target
//   (one change notice).
// AlphaGradientPicture(picture, from_color, to_color, alpha, shape)
// InterlacePicture(picture, line_color, line_width, space_width, alpha)
//   read picture; write it as AlphaBlendPicture does (one change notice).
#include "component/gradient.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "component/blend.h"
#include "component/convolution.h"
#include "component/extended_precision.h"
#include "component/schedule.h"
#include "component/surface.h"
#include "graphics/raster.h"

namespace qb {

namespace {

constexpr std::array<std::int32_t, 3> kNoBias = {0, 0, 0};
constexpr std::array<std::int32_t, 9> kFivePointBlur = {0, 1, 0, 1, 1, 1, 0, 1, 0};
constexpr std::array<std::int32_t, 9> kNeighbourMean = {0, 1, 0, 1, 0, 1, 0, 1, 0};
constexpr std::array<std::int32_t, 9> kInterlaceSoftening = {0, 1, 0, 1, 4, 1, 0, 1, 0};

struct StepBounds {
  std::int32_t own_count, limit;
};

// The shape's own step count and the limit of every step count.
StepBounds ShapeStepBounds(TGradientShape shape, std::int32_t w, std::int32_t h) {
  const std::int32_t half_side = MinInt(w / 2, h / 2);
  switch (shape) {
    case gsLeft:
    case gsRight:
      return {w, w};
    case gsUp:
    case gsDown:
      return {h, h};
    case gsRadUpLeft:
    case gsRadUpRight:
    case gsRadDownLeft:
    case gsRadDownRight:
      return {MinInt(w, h), MinInt(w, h)};
    case gsRadUp:
      return {MinInt(h, w / 2), half_side};
    case gsRadLeft:
    case gsRadRight:
      return {MinInt(w, h / 2), half_side};
    case gsRadDown:
      return {MinInt(w / 2, h), half_side};
    default:
      return {MinInt(w, h) / 2, half_side};
  }
}

// Box coordinates are formed in 64 bits; the canvas clips, so a coordinate
// beyond the int range paints the same as the nearest int.
int CanvasCoordinate(std::int64_t v) {
  constexpr std::int64_t lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  return int(v < lo ? lo : v > hi ? hi : v);
}

// The box of `shape` at inset d on a w × h canvas, as the canvas's
// rectangle, rounded rectangle or ellipse takes it; none for an unknown shape.
std::optional<ShapeBox> ShapeAtInset(TGradientShape shape, std::int64_t w, std::int64_t h, std::int64_t d) {
  auto rectangle = [](std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    return ShapeBox::Rectangle(CanvasCoordinate(x1), CanvasCoordinate(y1), CanvasCoordinate(x2), CanvasCoordinate(y2));
  };
  auto ellipse = [](std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    return ShapeBox::Ellipse(CanvasCoordinate(x1), CanvasCoordinate(y1), CanvasCoordinate(x2), CanvasCoordinate(y2));
  };
  switch (shape) {
    case gsRect: return rectangle(d, d, w - d, h - d);
    case gsRoundRect:
      return ShapeBox::RoundRect(CanvasCoordinate(d), CanvasCoordinate(d), CanvasCoordinate(w - d),
                                 CanvasCoordinate(h - d), CanvasCoordinate(d), CanvasCoordinate(d));
    case gsEllipse: return ellipse(d, d, w - d, h - d);
    case gsHorizCenter: return rectangle(0, d, w, h - d);
    case gsVertCenter: return rectangle(d, 0, w - d, h);
    case gsLeft: return rectangle(d, 0, w, h);
    case gsRight: return rectangle(0, 0, w - d, h);
    case gsUp: return rectangle(0, d, w, h);
    case gsDown: return rectangle(0, 0, w, h - d);
    case gsRadUpLeft: return ellipse(d - w, d - h, w - d, h - d);
    case gsRadUp: return ellipse(d, d - h, w - d, h - d);
    case gsRadUpRight: return ellipse(d, d - h, 2 * w - d, h - d);
    case gsRadLeft: return ellipse(d - w, d, w - d, h - d);
    case gsRadRight: return ellipse(d, d, 2 * w - d, h - d);
    case gsRadDownLeft: return ellipse(d - w, d, w - d, 2 * h - d);
    case gsRadDown: return ellipse(d, d, w - d, 2 * h - d);
    case gsRadDownRight: return ellipse(d, d, 2 * w - d, 2 * h - d);
    default: return std::nullopt;
  }
}

// Paints `shape` at inset d on the bitmap with its canvas's pen and brush.
void PaintShapeAtInset(TBitmap& b, TGradientShape shape, std::int64_t d) {
  if (const std::optional<ShapeBox> box = ShapeAtInset(shape, b.Width(), b.Height(), d))
    PaintShape(b, *box, b.Canvas().Pen, b.Canvas().Brush);
}

// d / s × k rounded to nearest, ties to even, with the quotient and the
// product each rounded to the extended format; s is not 0.
int ExtendedStep(std::int32_t d, std::int32_t s, int k) {
  if constexpr (kLongDoubleIsExtended) return int(std::nearbyintl(static_cast<long double>(d) / s * k));
  return int(IntegerScaledQuotient(d, s, k));
}

// Channel value of step d of s: c1 moved Round(d / s × |c2 − c1|) toward c2,
// the fraction in extended precision and rounded half to even. With s = 0 (a
// shape whose limit is 0: a picture under two pixels on a side, or empty)
// there is only the step at inset 0, and it keeps c1 like the first step of
// every other gradient, so such a gradient is plain FromColor.
std::uint8_t StepChannel(int c1, int c2, std::int32_t d, std::int32_t s) {
  if (s == 0) return std::uint8_t(c1);
  if (c1 < c2) return std::uint8_t(c1 + ExtendedStep(d, s, c2 - c1));
  return std::uint8_t(c1 - ExtendedStep(d, s, c1 - c2));
}

TColor StepColor(TColor from, TColor to, std::int32_t d, std::int32_t s) {
  return RGB(StepChannel(GetRValue(from), GetRValue(to), d, s), StepChannel(GetGValue(from), GetGValue(to), d, s),
             StepChannel(GetBValue(from), GetBValue(to), d, s));
}

// Low eight bits of c1 + s × (c2 − c1), per channel.
TColor MaskShapeColor(TColor from, TColor to, std::int32_t s) {
  auto channel = [s](int c1, int c2) { return std::uint8_t(c1 + std::int64_t(s) * (c2 - c1)); };
  return RGB(channel(GetRValue(from), GetRValue(to)), channel(GetGValue(from), GetGValue(to)),
             channel(GetBValue(from), GetBValue(to)));
}

bool IsRectangleShape(TGradientShape shape) {
  switch (shape) {
    case gsRect:
    case gsHorizCenter:
    case gsVertCenter:
    case gsLeft:
    case gsRight:
    case gsUp:
    case gsDown:
      return true;
    default:
      return false;
  }
}

// For the shapes that are plain rectangles, the box at inset d covers pixel
// (x, y) exactly when d <= the pixel's depth below. Every box lies within the
// bitmap and none is turned inside out, since d never passes the shape's
// limit.
std::int64_t RectangleDepth(TGradientShape shape, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  const std::int64_t across = std::min(x, w - 1 - x), down = std::min(y, h - 1 - y);
  switch (shape) {
    case gsHorizCenter: return down;
    case gsVertCenter: return across;
    case gsLeft: return x;
    case gsRight: return w - 1 - x;
    case gsUp: return y;
    case gsDown: return h - 1 - y;
    default: return std::min(across, down);  // gsRect
  }
}

// The colour of every step 0 … S, as a pixel's bytes.
std::vector<std::array<std::uint8_t, 3>> StepPixels(TColor from_color, TColor to_color, std::int32_t s) {
  std::vector<std::array<std::uint8_t, 3>> steps(std::size_t(s) + 1);
  for (std::int32_t d = 0; d <= s; ++d) {
    const TColor c = StepColor(from_color, to_color, d, s);
    steps[std::size_t(d)] = {GetBValue(c), GetGValue(c), GetRValue(c)};
  }
  return steps;
}

// The gradient of a rectangle shape without painting S + 1 boxes: each box
// paints over the ones before, so a pixel keeps the colour of the last box
// covering it, the one at inset min(depth, S).
void PaintRectangleGradient(TBitmap& b, TColor from_color, TColor to_color, TGradientShape shape, std::int32_t s) {
  const int w = b.Width(), h = b.Height();
  const std::vector<std::array<std::uint8_t, 3>> steps = StepPixels(from_color, to_color, s);
  ForEachRowInParallel(b, [&](std::uint8_t* row, int y) {
    for (int x = 0; x < w; ++x)
      std::memcpy(row + 3 * x, steps[std::size_t(std::min<std::int64_t>(RectangleDepth(shape, x, y, w, h), s))].data(),
                  3);
  });
}

// The gradient of any shape without painting the S + 1 shapes over one
// another: row by row, the shapes from the last to the first, each painting
// only the pixels of its run that no later shape covers, so that every pixel
// is written once, with the colour of the last shape covering it. The runs
// of a row share their centre, so what is covered stays one run; a row where
// a run would leave a gap is painted the plain way.
void PaintGradientByRows(TBitmap& b, TColor from_color, TColor to_color, TGradientShape shape, std::int32_t s) {
  const std::int64_t w = b.Width();
  std::vector<ShapeBox> boxes;
  for (std::int32_t d = 0; d <= s; ++d) {
    const std::optional<ShapeBox> box = ShapeAtInset(shape, w, b.Height(), d);
    if (!box) return;
    boxes.push_back(*box);
  }
  const std::vector<std::array<std::uint8_t, 3>> steps = StepPixels(from_color, to_color, s);
  ForEachRowInParallel(b, [&](std::uint8_t* row, int y) {
    auto run = [&](std::int32_t d, std::int64_t& l, std::int64_t& r) {
      boxes[std::size_t(d)].Span(y, l, r);
      l = std::max<std::int64_t>(l, 0);
      r = std::min(r, w);
    };
    auto fill = [&](std::int64_t l, std::int64_t r, std::int32_t d) {
      const std::array<std::uint8_t, 3>& c = steps[std::size_t(d)];
      FillRows(row + 3 * l, 0, int(r - l), 1, RGB(c[2], c[1], c[0]));
    };
    std::int64_t covered_l = 0, covered_r = 0, l, r;
    for (std::int32_t d = s; d >= 0; --d) {
      run(d, l, r);
      if (l >= r) continue;
      if (covered_l < covered_r && (r < covered_l || l > covered_r)) {
        for (std::int32_t e = 0; e <= s; ++e) {
          run(e, l, r);
          if (l < r) fill(l, r, e);
        }
        return;
      }
      if (covered_l >= covered_r) {
        fill(l, r, d);
        covered_l = l;
        covered_r = r;
        continue;
      }
      if (l < covered_l) fill(l, covered_l, d);
      if (r > covered_r) fill(covered_r, r, d);
      covered_l = std::min(covered_l, l);
      covered_r = std::max(covered_r, r);
    }
  });
}

void SetPenAndBrush(TCanvas& canvas, TColor color) {
  canvas.Pen.Color = color;
  canvas.Brush.Color = color;
}

// The S + 1 steps of a gradient over what the bitmap holds: the plain way
// paints every step's shape over the ones before; the fast path finds the
// last step covering each pixel directly for the rectangle shapes, row by
// row for the others.
void PaintGradient(TBitmap& b, TColor from_color, TColor to_color, TGradientShape shape, std::int32_t s) {
  if (FastPaths() && IsRectangleShape(shape)) return PaintRectangleGradient(b, from_color, to_color, shape, s);
  if (FastPaths()) return PaintGradientByRows(b, from_color, to_color, shape, s);
  for (std::int32_t d = 0; d <= s; ++d) {
    SetPenAndBrush(b.Canvas(), StepColor(from_color, to_color, d, s));
    PaintShapeAtInset(b, shape, d);
  }
}

}  // namespace

void RenderGradientShape(TBitmap& target, TColor from_color, TColor to_color, std::int32_t width,
                         std::int32_t height, std::int32_t size, TGradientShape shape, bool framed, bool hard_mask) {
  const StepBounds bounds = ShapeStepBounds(shape, width, height);
  std::int32_t s = framed ? size : bounds.own_count;
  if (s < 1) s = 1;
  if (s > bounds.limit) s = bounds.limit;

  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSizeForOverwrite(width, height);  // the rectangle below fills every pixel
  TCanvas& canvas = b.Canvas();
  SetPenAndBrush(canvas, from_color);
  canvas.Rectangle(0, 0, width, height);
  if (hard_mask) {
    SetPenAndBrush(canvas, MaskShapeColor(from_color, to_color, s));
    PaintShapeAtInset(b, shape, s);
  } else {
    PaintGradient(b, from_color, to_color, shape, s);
  }
  if (framed) Convolve3x3(b, kFivePointBlur, 5, kNoBias);
  if (hard_mask) {
    b.Mask(from_color);
    InvertBitmap(b);
    Convolve3x3(b, kNeighbourMean, 4, kNoBias);
  }
  target.Assign(b);
}

void AlphaGradientPicture(TBitmap& picture, TColor from_color, TColor to_color, std::uint8_t alpha,
                          TGradientShape shape) {
  TBitmap gradient;
  RenderGradientShape(gradient, from_color, to_color, picture.Width(), picture.Height(), 0, shape, false, false);
  AlphaBlendPicture(picture, gradient, alpha);
}

void InterlacePicture(TBitmap& picture, TColor line_color, std::uint8_t line_width, std::uint8_t space_width,
                      std::uint8_t alpha) {
  const int w = picture.Width(), h = picture.Height();
  TBitmap lines;
  lines.Assign(picture);
  lines.SetPixelFormat(TPixelFormat::pf24bit);
  lines.Canvas().Pen.Width = 1;
  lines.Canvas().Pen.Color = line_color;
  const int width = line_width == 0 ? 1 : line_width;
  const int period = width + (space_width == 0 ? 1 : space_width);
  for (int k = 0; k <= h / period; ++k) {
    for (int y = k * period; y < k * period + width; ++y) {
      lines.Canvas().MoveTo(0, y);
      lines.Canvas().LineTo(w, y);
    }
  }
  Convolve3x3(lines, kInterlaceSoftening, 8, kNoBias);
  AlphaBlendPicture(picture, lines, alpha);
}

}  // namespace qb
