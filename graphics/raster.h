// Rasterisation behind the canvas: filled shapes, one-pixel and wide lines.
// Exact integer arithmetic throughout, so every drawing is reproducible.
#pragma once

#include <cstdint>

#include "quibrel/bitmap.h"

namespace qb {

// A half-open range of steps [begin, end).
struct StepRange {
  std::int64_t begin, end;
};

// The steps i in [0, len) whose position start + dir × i lies in [0, limit).
StepRange ClipSteps(std::int64_t start, std::int64_t dir, std::int64_t len, std::int64_t limit);

// Fills `height` rows of `width` pixels, `stride` bytes apart, with `color`.
void FillRows(std::uint8_t* pixels, std::size_t stride, int width, int height, TColor color);

// A filled shape given by its box (right and bottom excluded). Every row of
// the box holds one run of pixels, symmetric about the box's centre.
class ShapeBox {
 public:
  static ShapeBox Rectangle(int x1, int y1, int x2, int y2);
  static ShapeBox Ellipse(int x1, int y1, int x2, int y2);
  static ShapeBox RoundRect(int x1, int y1, int x2, int y2, int corner_width, int corner_height);

  std::int64_t Top() const { return y1_; }
  std::int64_t Bottom() const { return y2_; }
  // The run [left, right) of row y; empty outside the box.
  void Span(std::int64_t y, std::int64_t& left, std::int64_t& right) const;

 private:
  enum class Kind { Rect, Ellipse, RoundRect };
  ShapeBox(Kind kind, int x1, int y1, int x2, int y2, int cw = 0, int ch = 0);

  Kind kind_;
  std::int64_t x1_, y1_, x2_, y2_, cw_, ch_;
};

// The inset from each side of row k (counted from the top) of an ellipse
// inscribed in a box w wide and h high.
std::int64_t EllipseRowInset(std::int64_t w, std::int64_t h, std::int64_t k);

// Fills the shape with the brush and outlines it with the pen: a pixel is
// outline when a pixel Pen.Width steps away along a row or column lies
// outside the shape.
void PaintShape(TBitmap& bitmap, const ShapeBox& shape, const TPen& pen, const TBrush& brush);

// One-pixel line from (x0, y0) towards (x1, y1), end point left out: with
// n = max(|dx|, |dy|), step i = 0 … n−1 moves one pixel along the major axis
// and puts the minor coordinate at its start + sign × ⌊(2·i·|minor delta| + n) / (2n)⌋.
void DrawThinLine(TBitmap& bitmap, int x0, int y0, int x1, int y1, TColor color);

// Solid stroke with round ends: every pixel whose centre lies within
// width / 2 of the segment between the points (x0, y0) and (x1, y1).
void DrawWideLine(TBitmap& bitmap, int x0, int y0, int x1, int y1, int width, TColor color);

}  // namespace qb
