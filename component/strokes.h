// The stroke generator: a background colour scattered with short straight pen
// strokes of random position, extent, width and tone. The pencil, mono brush
// and brush-stroke drawings and the artistic frame textures are built on it.
#pragma once

#include <cstdint>

#include "quibrel/bitmap.h"

namespace qb {

// What every stroke of one RenderStrokes call shares.
struct TStrokeStyle {
  TColor stroke_color;
  std::int32_t max_pen_width, tone_variation, end_jitter, color_noise, max_length;
};

// One stroke: a line from (x0, y0) to (x1, y1) in `color` with a pen of
// `pen_width`.
struct TStroke {
  int x0, y0, x1, y1;
  TColor color;
  std::int32_t pen_width;
};

// Makes the ten draws of one stroke over a width × height bitmap, in this
// order, with L = max_length, T = tone_variation, C = color_noise and
// J = end_jitter:
//   s = Random(width + L), y0 = Random(height + L) − L, r = Random(L),
//   t = T − 2·Random(T), then per channel red, green, blue
//   ClampByte(channel + t + C − 2·Random(C)), pen width Random(max_pen_width),
//   a = Random(J), b = Random(J).
// A down-right stroke starts at x0 = s − L and ends at (x0 + r − b, y0 + r − a);
// a down-left one starts at x0 = s and ends at (x0 − r + b, y0 + r − a).
// All ten draws happen whatever the bounds. The sums width + L and
// height + L reach the generator as 32-bit values (wrapping, as the generator
// reads its bound as unsigned anyway); everything after the draws is computed
// in 64 bits and the end points are clamped into the int range, which leaves
// every coordinate that fits unchanged.
TStroke NextStroke(const TStrokeStyle& style, std::int32_t width, std::int32_t height, bool down_left);

// Gives `target` a width × height 24-bit bitmap filled with `back_color` and
// scattered with strokes. With the area base Q = width × height div 1000
// (at least 1), N = density × Q (div 2 for direction 2); N + 1 passes each
// draw a down-right stroke (direction 0 or 2) and then a down-left one
// (direction 1 or 2). A negative N, or a direction above 2, draws no strokes
// and no random numbers. N is limited to kMaxPassesPerAreaUnit × Q, so a
// hostile density cannot keep the loop running practically forever, and so
// that the passes' strokes, at the most each can paint (its widest pen along
// its longest reach, clipped to the picture), paint at most
// kMostPaintedAreas times the picture's area. Every drawing and frame of the
// component stays far below that bound; only hostile pens and lengths meet
// it, and then draw fewer strokes. Throws
// EGraphicError for a size the raster layer refuses, before any draw.
void RenderStrokes(TBitmap& target, TColor stroke_color, TColor back_color, std::int32_t width, std::int32_t height,
                   std::int32_t max_pen_width, std::int32_t tone_variation, std::int32_t end_jitter,
                   std::int32_t color_noise, std::int32_t max_length, std::int32_t density, std::uint8_t direction);

// The pencil drawing: a dark layer of down-right strokes (grey 50, on white)
// and a light one of crossing white strokes, both density + 20 and softened
// vertically (0 1 0 / 0 2 0 / 0 1 0, divisor 4), the light one blended over
// the dark one through the picture's tone mask (contrast 20, posterize 15,
// then posterize inaccuracy, as MaskBlendBitmaps' mask); the blend is
// assigned into the picture.
void PencilDrawingPicture(TBitmap& picture, std::uint8_t density, std::uint8_t inaccuracy);

// The mono brush drawing: two layers of crossing strokes on
// background_color, in brush_color darkened and lightened by 100 per
// channel, pens up to min(brush_width + 5, 20) (in 8 bits), density / 3 + 10,
// with colour noise `noise`; each given a vertical relief
// (0 −2 0 / 0 2 0 / 0 2 0); the light one blended over the dark one through
// the picture's tone mask (the picture brightened by 50, contrast 20,
// posterize 100); the blend is assigned into the picture.
void MonoBrushDrawingPicture(TBitmap& picture, TColor brush_color, TColor background_color,
                             std::uint8_t brush_width, std::uint8_t density, std::uint8_t noise);

// RenderStrokes at the picture's size; for alpha below 100 the picture is
// blended alpha percent toward the strokes (AlphaBlendPicture), else the
// strokes are assigned into it.
void BrushStrokesPicture(TBitmap& picture, TColor stroke_color, TColor back_color, std::int32_t max_pen_width,
                         std::int32_t tone_variation, std::int32_t end_jitter, std::int32_t color_noise,
                         std::int32_t max_length, std::int32_t density, std::uint8_t direction, std::uint8_t alpha);

// The most passes per thousand pixels of area: about one stroke per pixel in
// one direction, two in crossing pairs, some four times the most the
// component's own effects ask for (275). Densities up to it are unaffected;
// beyond it a call could keep drawing for minutes, a stroke with a wide pen
// costing up to a pass over every row it touches.
constexpr std::int64_t kMaxPassesPerAreaUnit = 1024;

// The most a call may paint, in picture areas: above the mono brush
// drawing's heaviest layer (about 200), the most any built-in drawing or
// frame asks for.
constexpr std::int64_t kMostPaintedAreas = 256;

}  // namespace qb
