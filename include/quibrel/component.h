// TQuibrel: an image control whose published operations change its own
// picture in place and leave it repainted.
//
// Each operation's comment is the first line of its declaration in
// quibrel/effects.h (Effects()), where every parameter has its description,
// the range it is meant for, and what the values outside that range do.
//
// Threads: one TQuibrel per thread. Operations on different controls may
// run in different threads at once, each giving the same bytes as alone; one
// control must never be used by two threads at once. Inside one operation the
// work is shared among the cores (SetThreadCount). The pseudo-random
// generator's state, RandSeed (quibrel/generator.h), is each thread's own and
// 0 when the thread starts.
#pragma once

#include "quibrel/export.h"

#include <cstdint>
#include <span>

#include "quibrel/errors.h"
#include "quibrel/generator.h"
#include "quibrel/picture.h"
#include "quibrel/shapes.h"

namespace qb {

class QB_API TQuibrel : public TImage {
 public:
  // Adds a separate offset to red, green and blue.
  void qb_ChangeRgb(std::int32_t Red, std::int32_t Green, std::int32_t Blue);
  // 3x3 smoothing kernel.
  void qb_AntiAlias();
  // Luminance grayscale.
  void qb_GrayScale();
  // 3x3 Laplace kernel.
  void qb_Laplace();
  // 3x3 high-pass kernel.
  void qb_HiPass();
  // 3x3 sharpening kernel.
  void qb_Sharpen();
  // 3x3 softening kernel.
  void qb_Soften();
  // 3x3 lighter softening kernel.
  void qb_SoftenLess();
  // Compass edge detection: edges whose DIRECTION side is darker light up.
  void qb_FindEdges(TCompassDirection Direction);
  // 3x3 blur kernel.
  void qb_Blur();
  // AMOUNT + 1 four-sample averaging passes at distance 3.
  void qb_GaussianBlur(std::uint8_t Amount);
  // Four-sample averaging at distance AMOUNT.
  void qb_SplitBlur(std::uint8_t Amount);
  // 3x3 edge-enhancing kernel.
  void qb_EdgeEnhance();
  // 3x3 outline kernel.
  void qb_DraftOutlines();
  // Colour inversion.
  void qb_Invert();
  // Chain of outline, blur, emboss, edge and grayscale steps.
  void qb_Chalk();
  // Directional emboss, grey or over the picture's colours.
  void qb_Emboss(std::uint8_t Amount, TCompassDirection Direction, bool IsColor);
  // Mono noise, grey emboss and optional rust tint.
  void qb_RuggedRustyEmboss(TCompassDirection Direction, std::int32_t Amount, std::int32_t Roughness, bool IsRusty);
  // Posterize, then emboss.
  void qb_TopographicalEmboss(TCompassDirection Direction, bool IsColor, std::uint8_t Amount,
                              std::int32_t PosterizeStep);
  // Your 3x3 kernel (row by row from the top-left) and divisor.
  void qb_CustomFilter(std::span<const std::int32_t> Kernel, std::int32_t Divisor);
  // Contrast change: bytes move away from 127 (negative values toward it).
  void qb_Contrast(std::int32_t Value);
  // Adds one offset to all three channels.
  void qb_Brightness(std::int32_t Value);
  // Independent random noise per channel.
  void qb_AddColorNoise(std::int32_t Amount);
  // One random offset per pixel.
  void qb_AddMonoNoise(std::int32_t Amount);
  // Saturation change: 0 keeps, -128 grays, +128 doubles.
  void qb_Saturation(std::int32_t Value);
  // Blocks of SIZE x SIZE pixels in their top-left colour.
  void qb_Mosaic(std::int32_t Size);
  // Blends toward the solarized picture by VALUE/255.
  void qb_Solarize(std::int32_t Value);
  // Posterization to multiples of STEP.
  void qb_Posterize(std::int32_t Step);
  // Grey pencil hatching: dark strokes where the picture is dark, light cross-hatching where light.
  void qb_PencilDrawing(std::uint8_t Density, std::uint8_t Inaccuracy);
  // Brush strokes in a darker and a lighter shade of BRUSHCOLOR over BACKGROUNDCOLOR.
  void qb_MonoBrushDrawing(TColor BrushColor, TColor BackgroundColor, std::uint8_t BrushWidth, std::uint8_t Density,
                           std::uint8_t Noise);
  // Random strokes, DENSITY per thousand pixels, blended ALPHA percent.
  void qb_DrawBrushStrokes(TColor StrokeColor, TColor BackColor, std::int32_t MaxPenWidth, std::int32_t ToneVariation,
                           std::int32_t EndJitter, std::int32_t ColorNoise, std::int32_t MaxLength, std::int32_t Density,
                           std::uint8_t Direction, std::uint8_t Alpha);
  // Blends a gradient of the shape from SOURCECOLOR to DESTCOLOR over the picture, ALPHA percent.
  void qb_AddAlphaGradient(TColor SourceColor, TColor DestColor, std::uint8_t Alpha, TGradientShape Shape);
  // Softened horizontal lines LINEWIDTH rows high, SPACEWIDTH rows apart, blended ALPHA percent.
  void qb_Interlaced(TColor LineColor, std::uint8_t LineWidth, std::uint8_t SpaceWidth, std::uint8_t Alpha);
  // Random pixel displacement of up to AMOUNT pixels.
  void qb_Spray(std::uint8_t Amount);
  // Turns the picture upside down.
  void qb_HorizontalMirror();
  // Mirrors the picture left to right.
  void qb_VerticalMirror();
  // Hard-edged band of COLOR, WIDTH pixels, along the shape's edges, ALPHA percent.
  void qb_AddSimpleFrame(std::int32_t Width, std::uint8_t Alpha, TColor Color, TGradientShape Shape);
  // Band running from SOURCECOLOR at the edge to DESTCOLOR, WIDTH pixels, ALPHA percent; FEATHERING fades it.
  void qb_AddGradientFrame(std::int32_t Width, std::uint8_t Alpha, TColor SourceColor, TColor DestColor,
                           TGradientShape Shape, bool Feathering);
  // Band of generated texture, WIDTH pixels, ALPHA percent; FEATHERING fades it.
  void qb_AddArtisticFrame(std::int32_t Width, std::uint8_t Alpha, TGradientShape Shape, TFrameType FrameType,
                           bool Feathering);
  // Band filled with tiles of a picture, WIDTH pixels, ALPHA percent; FEATHERING fades it.
  void qb_AddBitmapFrame(TBitmap& Bitmap, std::int32_t Width, std::uint8_t Alpha, TGradientShape Shape,
                         bool Feathering);
  // Blends a second picture over the picture, ALPHA percent.
  void qb_AlphaBlend(TBitmap& Overlay, std::uint8_t Alpha);
  // Fills Target, at its size, with tiles of Tile; the picture is untouched.
  void qb_TileBitmap(TBitmap& Target, TBitmap& Tile);
};

}  // namespace qb
