// TQuibrel: an image control whose published operations change its own
// picture in place and leave it repainted.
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
  void qb_ChangeRgb(std::int32_t Red, std::int32_t Green, std::int32_t Blue);
  void qb_AntiAlias();
  void qb_GrayScale();
  void qb_Laplace();
  void qb_HiPass();
  void qb_Sharpen();
  void qb_Soften();
  void qb_SoftenLess();
  void qb_FindEdges(std::uint8_t Direction);
  void qb_Blur();
  void qb_GaussianBlur(std::uint8_t Amount);
  void qb_SplitBlur(std::uint8_t Amount);
  void qb_EdgeEnhance();
  void qb_DraftOutlines();
  void qb_Invert();
  void qb_Chalk();
  void qb_Emboss(std::uint8_t Amount, std::uint8_t Direction, bool IsColor);
  void qb_RuggedRustyEmboss(std::uint8_t Direction, std::int32_t Amount, std::int32_t Roughness, bool IsRusty);
  void qb_TopographicalEmboss(std::uint8_t Direction, bool IsColor, std::uint8_t Amount, std::int32_t PosterizeStep);
  // Kernel: nine weights row by row from the top-left.
  void qb_CustomFilter(std::span<const std::int32_t> Kernel, std::int32_t Divisor);
  void qb_Contrast(std::int32_t Value);
  void qb_Brightness(std::int32_t Value);
  void qb_AddColorNoise(std::int32_t Amount);
  void qb_AddMonoNoise(std::int32_t Amount);
  void qb_Saturation(std::int32_t Value);
  void qb_Mosaic(std::int32_t Size);
  void qb_Solarize(std::int32_t Value);
  void qb_Posterize(std::int32_t Step);
  void qb_PencilDrawing(std::uint8_t Density, std::uint8_t Inaccuracy);
  void qb_MonoBrushDrawing(TColor BrushColor, TColor BackgroundColor, std::uint8_t BrushWidth, std::uint8_t Density,
                           std::uint8_t Noise);
  void qb_DrawBrushStrokes(TColor StrokeColor, TColor BackColor, std::int32_t MaxPenWidth, std::int32_t ToneVariation,
                           std::int32_t EndJitter, std::int32_t ColorNoise, std::int32_t MaxLength, std::int32_t Density,
                           std::uint8_t Direction, std::uint8_t Alpha);
  void qb_AddAlphaGradient(TColor SourceColor, TColor DestColor, std::uint8_t Alpha, TGradientShape Shape);
  void qb_Interlaced(TColor LineColor, std::uint8_t LineWidth, std::uint8_t SpaceWidth, std::uint8_t Alpha);
  void qb_Spray(std::uint8_t Amount);
  void qb_HorizontalMirror();
  void qb_VerticalMirror();
  void qb_AddSimpleFrame(std::int32_t Width, std::uint8_t Alpha, TColor Color, TGradientShape Shape);
  void qb_AddGradientFrame(std::int32_t Width, std::uint8_t Alpha, TColor SourceColor, TColor DestColor,
                           TGradientShape Shape, bool Feathering);
  void qb_AddArtisticFrame(std::int32_t Width, std::uint8_t Alpha, TGradientShape Shape, TFrameType FrameType,
                           bool Feathering);
  void qb_AddBitmapFrame(TBitmap& Bitmap, std::int32_t Width, std::uint8_t Alpha, TGradientShape Shape,
                         bool Feathering);
  void qb_AlphaBlend(TBitmap& Overlay, std::uint8_t Alpha);
  // Fills Target, at its size, with tiles of Tile; the picture is untouched.
  void qb_TileBitmap(TBitmap& Target, TBitmap& Tile);
};

}  // namespace qb
