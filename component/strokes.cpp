// The stroke generator and the pencil, mono brush and brush-stroke drawings.
#include "component/strokes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <initializer_list>

#include "component/blend.h"
#include "component/convolution.h"
#include "quibrel/component.h"
#include "component/schedule.h"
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

// The stroke passes of one call: N + 1, N limited to kMaxPassesPerAreaUnit
// area units; 0 when N is negative. Width and height are those of a bitmap
// the raster layer accepted, so their product fits 64 bits.
std::int64_t StrokePasses(int width, int height, std::int32_t density, std::uint8_t direction) {
  const std::int64_t q = std::max<std::int64_t>(std::int64_t(width) * height / 1000, 1);
  const std::int64_t product = std::int64_t(density) * q;
  const std::int64_t n = direction == 2 ? product / 2 : product;
  if (n < 0) return 0;
  return std::min(n, kMaxPassesPerAreaUnit * q) + 1;
}

// A generator bound limited to `most`, read as unsigned as the generator
// reads it: a negative bound counts as a huge one.
std::int32_t LimitedBound(std::int32_t bound, std::int32_t most) {
  return std::uint32_t(bound) > std::uint32_t(most) ? most : bound;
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

ByteTable IdentityMap() {
  ByteTable map{};
  for (int v = 0; v < 256; ++v) map[v] = std::uint8_t(v);
  return map;
}

// The fast ending of the two drawings: the light layer blended over the dark
// one through the picture's tone mask, applied to the picture's rows as they
// are read, into the dark layer, which then becomes the picture. No mask or
// result bitmap is made.
void BlendLayersIntoPicture(TBitmap& picture, TBitmap& dark, const TBitmap& light, const ByteTable& tone_mask) {
  MaskBlendInPlace(dark, light, picture, &tone_mask);
  picture.Assign(dark);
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
  const TStrokeStyle style = {stroke_color,
                              LimitedBound(max_pen_width, kMostPenWidth),
                              tone_variation,
                              LimitedBound(end_jitter, kMostEndJitter),
                              color_noise,
                              LimitedBound(max_length, kMostStrokeLength)};
  const bool down_right = direction == 0 || direction == 2, down_left = direction == 1 || direction == 2;
  const std::int64_t passes = down_right || down_left ? StrokePasses(width, height, density, direction) : 0;
  for (std::int64_t pass = 0; pass < passes; ++pass) {
    if (down_right) DrawStroke(canvas, NextStroke(style, width, height, false));
    if (down_left) DrawStroke(canvas, NextStroke(style, width, height, true));
  }
  target.Assign(t);
}

void TQuibrel::qb_PencilDrawing(std::uint8_t Density, std::uint8_t Inaccuracy) {
  TBitmap& picture = Picture.Bitmap();
  const int w = picture.Width(), h = picture.Height();
  TBitmap dark, result, light, mask;
  RenderStrokes(dark, RGB(50, 50, 50), clWhite, w, h, 2, 80, 10, 0, 80, Density + 20, 0);
  RenderStrokes(light, clWhite, clWhite, w, h, 2, 80, 10, 0, 80, Density + 20, 2);
  const Kernel vertical_soften = {0, 1, 0, 0, 2, 0, 0, 1, 0};
  Convolve3x3(dark, vertical_soften, 4, kNoBias);
  Convolve3x3(light, vertical_soften, 4, kNoBias);
  if (FastPaths()) {
    BlendLayersIntoPicture(picture, dark, light, ToneMaskMap(IdentityMap(), {15, Inaccuracy}));
    Invalidate();
    return;
  }
  mask.Assign(picture);
  ReduceToToneMask(mask, {15, Inaccuracy});
  MaskBlendBitmaps(result, dark, light, mask);
  picture.Assign(result);
  Invalidate();
}

void TQuibrel::qb_MonoBrushDrawing(TColor BrushColor, TColor BackgroundColor, std::uint8_t BrushWidth,
                                   std::uint8_t Density, std::uint8_t Noise) {
  TBitmap& picture = Picture.Bitmap();
  const int w = picture.Width(), h = picture.Height();
  const std::int32_t max_pen_width = std::min(std::uint8_t(BrushWidth + 5), std::uint8_t(20));
  const std::uint8_t r = GetRValue(BrushColor), g = GetGValue(BrushColor), b = GetBValue(BrushColor);
  const TColor dark_shade = RGB(ClampByte(r - 100), ClampByte(g - 100), ClampByte(b - 100));
  const TColor light_shade = RGB(ClampByte(r + 100), ClampByte(g + 100), ClampByte(b + 100));
  TBitmap dark, result, light, mask;
  RenderStrokes(dark, dark_shade, BackgroundColor, w, h, max_pen_width, 30, 7, Noise, 50, Density / 3 + 10, 2);
  RenderStrokes(light, light_shade, BackgroundColor, w, h, max_pen_width, 30, 7, Noise, 50, Density / 3 + 10, 2);
  // 2 × (pixel + pixel below − pixel above): flat areas double, edges gain a
  // vertical relief.
  const Kernel relief = {0, -2, 0, 0, 2, 0, 0, 2, 0};
  Convolve3x3(dark, relief, 1, kNoBias);
  Convolve3x3(light, relief, 1, kNoBias);
  if (FastPaths()) {
    // The brightening below is the identity kernel with a bias: a byte map.
    ByteTable brighten{};
    for (int v = 0; v < 256; ++v) brighten[v] = ClampByte(v + 50);
    BlendLayersIntoPicture(picture, dark, light, ToneMaskMap(brighten, {100}));
    Invalidate();
    return;
  }
  mask.Assign(picture);
  const Bias brighten = {50, 50, 50};
  Convolve3x3(mask, Kernel{0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, brighten);
  ReduceToToneMask(mask, {100});
  MaskBlendBitmaps(result, dark, light, mask);
  picture.Assign(result);
  Invalidate();
}

void TQuibrel::qb_DrawBrushStrokes(TColor StrokeColor, TColor BackColor, std::int32_t MaxPenWidth,
                                   std::int32_t ToneVariation, std::int32_t EndJitter, std::int32_t ColorNoise,
                                   std::int32_t MaxLength, std::int32_t Density, std::uint8_t Direction,
                                   std::uint8_t Alpha) {
  TBitmap& picture = Picture.Bitmap();
  TBitmap strokes, copy;
  RenderStrokes(strokes, StrokeColor, BackColor, picture.Width(), picture.Height(), MaxPenWidth, ToneVariation,
                EndJitter, ColorNoise, MaxLength, Density, Direction);
  if (Alpha < 100 && FastPaths()) {
    BlendInto(picture, strokes, Alpha);  // the same blend, in the picture's rows
    Invalidate();
    return;
  }
  if (Alpha < 100) {
    copy.Assign(picture);
    BlendBitmaps(strokes, copy, strokes, Alpha);
  }
  picture.Assign(strokes);
  Invalidate();
}

}  // namespace qb
