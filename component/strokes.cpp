// The stroke generator and the pencil, mono brush and brush-stroke drawings.
//
// NextStroke(style, width, height, down_left)
//   reads and advances RandSeed; writes nothing.
// RenderStrokes(target, ...)
//   reads RandSeed; assigns a new 24-bit bitmap into target (one change
//   notice).
// PencilDrawingPicture(picture, ...), MonoBrushDrawingPicture(picture, ...),
// BrushStrokesPicture(picture, ...)
//   read picture and RandSeed; assign the drawing into picture (one change
//   notice).
#include "component/strokes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <initializer_list>

#include "component/blend.h"
#include "component/convolution.h"
#include "component/filters.h"
#include "component/schedule.h"
#include "component/surface.h"
#include "component/tone.h"

namespace qb {

namespace {

using Kernel = std::array<std::int32_t, 9>;
using Bias = std::array<std::int32_t, 3>;
constexpr Bias kNoBias = {0, 0, 0};

// A bound for the generator: the low 32 bits of a 64-bit sum.
std::int32_t GeneratorBound(std::int64_t sum) { return std::int32_t(std::uint32_t(sum)); }

// A coordinate for the canvas: unchanged when it fits an int, else the
// nearest int.
int CanvasCoordinate(std::int64_t v) { return int(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

// v + C − 2·Random(C), the channel's own noise added to its tone.
std::uint8_t NoisyChannel(std::int64_t v, std::int32_t color_noise) {
  return ClampByte(v + color_noise - 2 * std::int64_t(Random(color_noise)));
}

// The most pixels one stroke of `style` can paint on a width × height
// picture: its pen (under max_pen_width) swept along a segment shorter than
// 1.5 × (max_length + end_jitter), with round ends, clipped to the picture;
// at least 1. The bounds are read as unsigned, as the generator reads them.
double MostPaintedByAStroke(const TStrokeStyle& style, int width, int height) {
  const double pen = double(std::uint32_t(style.max_pen_width)) + 1;
  const double reach = 1.5 * (double(std::uint32_t(style.max_length)) + double(std::uint32_t(style.end_jitter)));
  return std::max(1.0, std::min(pen * (reach + pen), double(width) * height));
}

// The stroke passes of one call: N + 1, 0 when N is negative; N limited to
// kMaxPassesPerAreaUnit area units, and so that the strokes together paint
// at most kMostPaintedAreas times the picture's area (counted as at least a
// thousand pixels, as the area base counts it). Width and height are those
// of a bitmap the raster layer accepted, so their product fits 64 bits.
std::int64_t StrokePasses(const TStrokeStyle& style, int width, int height, std::int32_t density,
                          std::uint8_t direction) {
  const std::int64_t q = std::max<std::int64_t>(std::int64_t(width) * height / 1000, 1);
  const std::int64_t product = std::int64_t(density) * q;
  const std::int64_t n = direction == 2 ? product / 2 : product;
  if (n < 0) return 0;
  const double strokes_per_pass = direction == 2 ? 2 : 1;
  const double most_painted = double(kMostPaintedAreas) * std::max(double(width) * height, 1000.0);
  const auto most_passes =
      std::int64_t(std::min(most_painted / (strokes_per_pass * MostPaintedByAStroke(style, width, height)), 1e18));
  return std::min({n, kMaxPassesPerAreaUnit * q, std::max<std::int64_t>(most_passes - 1, 0)}) + 1;
}

void DrawStroke(TCanvas& canvas, const TStroke& stroke) {
  canvas.Pen.Color = stroke.color;
  canvas.Pen.Width = stroke.pen_width;
  canvas.MoveTo(stroke.x0, stroke.y0);
  canvas.LineTo(stroke.x1, stroke.y1);
}

// Reduces a copy of the picture to the tone mask that chooses between the two
// layers of a drawing: contrast 20, then each posterization step in turn.
void ReduceToToneMask(TBitmap& mask, std::initializer_list<std::int32_t> posterize_steps) {
  ContrastBitmap(mask, 20);
  for (std::int32_t step : posterize_steps) PosterizeBitmap(mask, step);
}

// The same reduction as one byte map (every step maps each byte on its own),
// after the byte map `first`.
ByteTable ToneMaskMap(const ByteTable& first, std::initializer_list<std::int32_t> posterize_steps) {
  ByteTable map = first;
  auto then = [&map](const ByteTable& next) {
    for (std::uint8_t& v : map) v = next[v];
  };
  then(ContrastTable(20));
  for (std::int32_t step : posterize_steps) then(PosterizeTable(step));
  return map;
}

}  // namespace

TStroke NextStroke(const TStrokeStyle& style, std::int32_t width, std::int32_t height, bool down_left) {
  const std::int64_t l = style.max_length;
  const std::int64_t s = Random(GeneratorBound(width + l));
  const std::int64_t x0 = down_left ? s : s - l;
  const std::int64_t y0 = Random(GeneratorBound(height + l)) - l;
  const std::int64_t r = Random(style.max_length);
  const std::int64_t t = style.tone_variation - 2 * std::int64_t(Random(style.tone_variation));
  const std::uint8_t red = NoisyChannel(GetRValue(style.stroke_color) + t, style.color_noise);
  const std::uint8_t green = NoisyChannel(GetGValue(style.stroke_color) + t, style.color_noise);
  const std::uint8_t blue = NoisyChannel(GetBValue(style.stroke_color) + t, style.color_noise);
  const std::int32_t pen_width = Random(style.max_pen_width);
  const std::int64_t a = Random(style.end_jitter);
  const std::int64_t b = Random(style.end_jitter);
  const std::int64_t x1 = down_left ? x0 - r + b : x0 + r - b;
  return {CanvasCoordinate(x0), CanvasCoordinate(y0), CanvasCoordinate(x1), CanvasCoordinate(y0 + r - a),
          RGB(red, green, blue), pen_width};
}

void RenderStrokes(TBitmap& target, TColor stroke_color, TColor back_color, std::int32_t width, std::int32_t height,
                   std::int32_t max_pen_width, std::int32_t tone_variation, std::int32_t end_jitter,
                   std::int32_t color_noise, std::int32_t max_length, std::int32_t density, std::uint8_t direction) {
  TBitmap t;
  t.SetPixelFormat(TPixelFormat::pf24bit);
  t.SetSize(width, height);
  TCanvas& canvas = t.Canvas();
  canvas.Pen.Color = back_color;
  canvas.Brush.Color = back_color;
  canvas.Rectangle(0, 0, width, height);
  const TStrokeStyle style = {stroke_color, max_pen_width, tone_variation, end_jitter, color_noise, max_length};
  const bool down_right = direction == 0 || direction == 2, down_left = direction == 1 || direction == 2;
  const std::int64_t passes = down_right || down_left ? StrokePasses(style, width, height, density, direction) : 0;
  for (std::int64_t pass = 0; pass < passes; ++pass) {
    if (down_right) DrawStroke(canvas, NextStroke(style, width, height, false));
    if (down_left) DrawStroke(canvas, NextStroke(style, width, height, true));
  }
  target.Assign(t);
}

namespace {

// The plain way: the tone mask made from a copy of the picture, the light
// layer blended over the dark one through it into a result, the result
// assigned into the picture.
void BlendLayersReference(TBitmap& picture, TBitmap& dark, TBitmap& light, std::int32_t brightening,
                          std::initializer_list<std::int32_t> posterize_steps) {
  TBitmap mask, result;
  mask.Assign(picture);
  ChangeRgbBitmap(mask, brightening, brightening, brightening);
  ReduceToToneMask(mask, posterize_steps);
  MaskBlendBitmaps(result, dark, light, mask);
  picture.Assign(result);
}

// Every step of the tone mask maps each byte on its own, so one byte map
// does them all as the picture's rows are read, and the blend goes into the
// dark layer, which then becomes the picture. No mask or result bitmap is
// made.
void BlendLayersFast(TBitmap& picture, TBitmap& dark, const TBitmap& light, std::int32_t brightening,
                     std::initializer_list<std::int32_t> posterize_steps) {
  ByteTable brighten{};
  for (int v = 0; v < 256; ++v) brighten[v] = ClampByte(std::int64_t(v) + brightening);
  const ByteTable tone_mask = ToneMaskMap(brighten, posterize_steps);
  MaskBlendInPlace(dark, light, picture, &tone_mask);
  picture.Assign(dark);
}

// The ending of the two drawings: the light layer blended over the dark one
// through the picture's tone mask (the picture brightened by `brightening`,
// contrast 20, then each posterization step), and the blend becomes the
// picture.
void BlendLayersThroughToneMask(TBitmap& picture, TBitmap& dark, TBitmap& light, std::int32_t brightening,
                                std::initializer_list<std::int32_t> posterize_steps) {
  if (FastPaths()) return BlendLayersFast(picture, dark, light, brightening, posterize_steps);
  BlendLayersReference(picture, dark, light, brightening, posterize_steps);
}

}  // namespace

void PencilDrawingPicture(TBitmap& picture, std::uint8_t density, std::uint8_t inaccuracy) {
  const int w = picture.Width(), h = picture.Height();
  TBitmap dark, light;
  RenderStrokes(dark, RGB(50, 50, 50), clWhite, w, h, 2, 80, 10, 0, 80, density + 20, 0);
  RenderStrokes(light, clWhite, clWhite, w, h, 2, 80, 10, 0, 80, density + 20, 2);
  const Kernel vertical_soften = {0, 1, 0, 0, 2, 0, 0, 1, 0};
  Convolve3x3(dark, vertical_soften, 4, kNoBias);
  Convolve3x3(light, vertical_soften, 4, kNoBias);
  BlendLayersThroughToneMask(picture, dark, light, 0, {15, inaccuracy});
}

void MonoBrushDrawingPicture(TBitmap& picture, TColor brush_color, TColor background_color,
                             std::uint8_t brush_width, std::uint8_t density, std::uint8_t noise) {
  const int w = picture.Width(), h = picture.Height();
  const std::int32_t max_pen_width = std::min(std::uint8_t(brush_width + 5), std::uint8_t(20));
  const std::uint8_t r = GetRValue(brush_color), g = GetGValue(brush_color), b = GetBValue(brush_color);
  const TColor dark_shade = RGB(ClampByte(r - 100), ClampByte(g - 100), ClampByte(b - 100));
  const TColor light_shade = RGB(ClampByte(r + 100), ClampByte(g + 100), ClampByte(b + 100));
  TBitmap dark, light;
  RenderStrokes(dark, dark_shade, background_color, w, h, max_pen_width, 30, 7, noise, 50, density / 3 + 10, 2);
  RenderStrokes(light, light_shade, background_color, w, h, max_pen_width, 30, 7, noise, 50, density / 3 + 10, 2);
  // 2 × (pixel + pixel below − pixel above): flat areas double, edges gain a
  // vertical relief.
  const Kernel relief = {0, -2, 0, 0, 2, 0, 0, 2, 0};
  Convolve3x3(dark, relief, 1, kNoBias);
  Convolve3x3(light, relief, 1, kNoBias);
  BlendLayersThroughToneMask(picture, dark, light, 50, {100});
}

void BrushStrokesPicture(TBitmap& picture, TColor stroke_color, TColor back_color, std::int32_t max_pen_width,
                         std::int32_t tone_variation, std::int32_t end_jitter, std::int32_t color_noise,
                         std::int32_t max_length, std::int32_t density, std::uint8_t direction, std::uint8_t alpha) {
  TBitmap strokes;
  RenderStrokes(strokes, stroke_color, back_color, picture.Width(), picture.Height(), max_pen_width, tone_variation,
                end_jitter, color_noise, max_length, density, direction);
  if (alpha < 100)
    AlphaBlendPicture(picture, strokes, alpha);
  else
    picture.Assign(strokes);
}

}  // namespace qb
