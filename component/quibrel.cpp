// The published operations: each runs its engine on the control's picture
// and repaints the control. An engine that replaces the picture as a whole
// also gives the picture's change notice, which repaints the control through
// its picture (and takes the picture's size under AutoSize); the operations
// that have only that notice call no Invalidate of their own.
#include "component/artistic_frame.h"
#include "component/blend.h"
#include "component/blur.h"
#include "component/emboss.h"
#include "component/filters.h"
#include "component/frames.h"
#include "component/gradient.h"
#include "component/mirror.h"
#include "component/noise.h"
#include "component/strokes.h"
#include "component/surface.h"
#include "component/tone.h"
#include "quibrel/component.h"

namespace qb {

// Edits the control's own bitmap in place, so effects accumulate: a second call starts from the
// pixels the first one left, and no copy of the earlier picture is kept here. Simple effects hand
// Picture.Bitmap() and their arguments to one engine function. Compound effects (chalk, the rugged
// and topographical embosses, brightness) call other qb_ methods instead, and the order of those
// calls is part of the effect. qb_TileBitmap stands apart: it works on two bitmaps of the caller's
// and uses nothing of the control.
void TQuibrel::qb_ChangeRgb(std::int32_t Red, std::int32_t Green, std::int32_t Blue) {
  ChangeRgbBitmap(Picture.Bitmap(), Red, Green, Blue);
  Invalidate();
}

// The fixed filters differ only in the constant they give FilterBitmap; qb_CustomFilter goes
// through its overload for the caller's own weights and divisor.
void TQuibrel::qb_AntiAlias() {
  FilterBitmap(Picture.Bitmap(), kAntiAlias);
  Invalidate();
}

void TQuibrel::qb_GrayScale() {
  GrayscaleBitmap(Picture.Bitmap());
  Invalidate();
}

void TQuibrel::qb_Laplace() {
  FilterBitmap(Picture.Bitmap(), kLaplace);
  Invalidate();
}

void TQuibrel::qb_HiPass() {
  FilterBitmap(Picture.Bitmap(), kHiPass);
  Invalidate();
}

void TQuibrel::qb_Sharpen() {
  FilterBitmap(Picture.Bitmap(), kSharpen);
  Invalidate();
}

void TQuibrel::qb_Soften() {
  FilterBitmap(Picture.Bitmap(), kSoften);
  Invalidate();
}

void TQuibrel::qb_SoftenLess() {
  FilterBitmap(Picture.Bitmap(), kSoftenLess);
  Invalidate();
}

void TQuibrel::qb_FindEdges(TCompassDirection Direction) {
  FindEdgesBitmap(Picture.Bitmap(), Direction);
  Invalidate();
}

void TQuibrel::qb_Blur() {
  FilterBitmap(Picture.Bitmap(), kBlurFilter);
  Invalidate();
}

// The picture's notice after every pass is the only one.
void TQuibrel::qb_GaussianBlur(std::uint8_t Amount) { GaussianBlurBitmap(Picture.Bitmap(), Amount); }

// The picture's notice is the only one.
void TQuibrel::qb_SplitBlur(std::uint8_t Amount) { SplitBlurBitmap(Picture.Bitmap(), Amount); }

void TQuibrel::qb_EdgeEnhance() {
  FilterBitmap(Picture.Bitmap(), kEdgeEnhance);
  Invalidate();
}

void TQuibrel::qb_DraftOutlines() {
  FilterBitmap(Picture.Bitmap(), kDraftOutlines);
  Invalidate();
}

void TQuibrel::qb_Invert() {
  InvertBitmap(Picture.Bitmap());
  Invalidate();
}

// Five passes, each reading the result of the one before, so reordering them changes the drawing.
// No Invalidate is needed here, since every step repaints by itself, the split blur through the
// picture's notice.
void TQuibrel::qb_Chalk() {
  qb_DraftOutlines();
  qb_SplitBlur(2);
  qb_Emboss(2, cdUpLeft, false);
  qb_FindEdges(cdUpLeft);
  qb_GrayScale();
}

void TQuibrel::qb_Emboss(std::uint8_t Amount, TCompassDirection Direction, bool IsColor) {
  EmbossBitmap(Picture.Bitmap(), Amount, Direction, IsColor);
  Invalidate();
}

// The noise goes in before the emboss so that the relief picks up the grain; the rust tint comes
// last so that it colours the finished relief instead of feeding into it.
void TQuibrel::qb_RuggedRustyEmboss(TCompassDirection Direction, std::int32_t Amount, std::int32_t Roughness,
                                    bool IsRusty) {
  qb_AddMonoNoise(Roughness);
  // The cast keeps the low eight bits of Amount: 258 embosses as 2 and -1 as 255.
  qb_Emboss(std::uint8_t(Amount), Direction, false);
  // The shifts are added per channel and clamped to a byte: a grey of 100 becomes red 180, green
  // 120, blue 68.
  if (IsRusty) qb_ChangeRgb(80, 20, -32);
  Invalidate();
}

// Posterizing first leaves flat areas with sharp borders, and the emboss then raises those borders
// like contour lines.
void TQuibrel::qb_TopographicalEmboss(TCompassDirection Direction, bool IsColor, std::uint8_t Amount,
                                      std::int32_t PosterizeStep) {
  qb_Posterize(PosterizeStep);
  qb_Emboss(Amount, Direction, IsColor);
  Invalidate();
}

// Kernel is only a view, so the caller's weights must stay alive during the call. Weights that add
// up to Divisor keep flat areas at their level, as 0 1 0 / 0 2 0 / 0 1 0 with divisor 4 does.
void TQuibrel::qb_CustomFilter(std::span<const std::int32_t> Kernel, std::int32_t Divisor) {
  FilterBitmap(Picture.Bitmap(), Kernel, Divisor);
  Invalidate();
}

void TQuibrel::qb_Contrast(std::int32_t Value) {
  ContrastBitmap(Picture.Bitmap(), Value);
  Invalidate();
}

// An equal shift of the three channels, repainted by qb_ChangeRgb. Clamping loses detail, so the
// opposite value need not undo it: 250 raised by 10 stops at 255, and lowered by 10 ends at 245.
void TQuibrel::qb_Brightness(std::int32_t Value) { qb_ChangeRgb(Value, Value, Value); }

void TQuibrel::qb_AddColorNoise(std::int32_t Amount) {
  ColorNoiseBitmap(Picture.Bitmap(), Amount);
  Invalidate();
}

void TQuibrel::qb_AddMonoNoise(std::int32_t Amount) {
  MonoNoiseBitmap(Picture.Bitmap(), Amount);
  Invalidate();
}

// Value counts from 128: 0 passes a factor of 128, and -128 passes 0.
void TQuibrel::qb_Saturation(std::int32_t Value) {
  // The factor is a 32-bit sum: it wraps rather than overflows.
  SaturationBitmap(Picture.Bitmap(), std::int32_t(std::uint32_t(Value) + 128u));
  Invalidate();
}

void TQuibrel::qb_Mosaic(std::int32_t Size) {
  MosaicBitmap(Picture.Bitmap(), Size);
  Invalidate();
}

void TQuibrel::qb_Solarize(std::int32_t Value) {
  BlendTowardSolarized(Picture.Bitmap(), Value);
  Invalidate();
}

void TQuibrel::qb_Posterize(std::int32_t Step) {
  PosterizeBitmap(Picture.Bitmap(), Step);
  Invalidate();
}

// Density has 20 added, so 0 still draws: on a 400 × 300 picture the dark layer then gets 20 × 120
// + 1 = 2401 strokes. Inaccuracy is the last posterization step of the tone mask that chooses
// between the layers.
void TQuibrel::qb_PencilDrawing(std::uint8_t Density, std::uint8_t Inaccuracy) {
  PencilDrawingPicture(Picture.Bitmap(), Density, Inaccuracy);
  Invalidate();
}

// BrushWidth stops mattering from 15 up to 250, where the pen bound stays at 20. Density is
// divided by 3 in whole numbers before 10 is added, so 0, 1 and 2 draw alike.
void TQuibrel::qb_MonoBrushDrawing(TColor BrushColor, TColor BackgroundColor, std::uint8_t BrushWidth,
                                   std::uint8_t Density, std::uint8_t Noise) {
  MonoBrushDrawingPicture(Picture.Bitmap(), BrushColor, BackgroundColor, BrushWidth, Density, Noise);
  Invalidate();
}

void TQuibrel::qb_DrawBrushStrokes(TColor StrokeColor, TColor BackColor, std::int32_t MaxPenWidth,
                                   std::int32_t ToneVariation, std::int32_t EndJitter, std::int32_t ColorNoise,
                                   std::int32_t MaxLength, std::int32_t Density, std::uint8_t Direction,
                                   std::uint8_t Alpha) {
  // An Alpha of 100 or more replaces the picture with the strokes; less blends toward them. A
  // negative Density or a Direction above 2 draws no strokes, yet the plain BackColor layer is
  // still blended or assigned.
  BrushStrokesPicture(Picture.Bitmap(), StrokeColor, BackColor, MaxPenWidth, ToneVariation, EndJitter, ColorNoise,
                      MaxLength, Density, Direction, Alpha);
  Invalidate();
}

// The picture's notice is the only one.
void TQuibrel::qb_AddAlphaGradient(TColor SourceColor, TColor DestColor, std::uint8_t Alpha, TGradientShape Shape) {
  AlphaGradientPicture(Picture.Bitmap(), SourceColor, DestColor, Alpha, Shape);
}

// The picture's notice is the only one.
void TQuibrel::qb_Interlaced(TColor LineColor, std::uint8_t LineWidth, std::uint8_t SpaceWidth, std::uint8_t Alpha) {
  InterlacePicture(Picture.Bitmap(), LineColor, LineWidth, SpaceWidth, Alpha);
}

void TQuibrel::qb_Spray(std::uint8_t Amount) {
  SprayBitmap(Picture.Bitmap(), Amount);
  Invalidate();
}

void TQuibrel::qb_HorizontalMirror() {
  HorizontalMirrorBitmap(Picture.Bitmap());
  Invalidate();
}

void TQuibrel::qb_VerticalMirror() {
  VerticalMirrorBitmap(Picture.Bitmap());
  Invalidate();
}

// The frames: the picture's notice is the only one.
void TQuibrel::qb_AddSimpleFrame(std::int32_t Width, std::uint8_t Alpha, TColor Color, TGradientShape Shape) {
  SimpleFramePicture(Picture.Bitmap(), Width, Alpha, Color, Shape);
}

void TQuibrel::qb_AddGradientFrame(std::int32_t Width, std::uint8_t Alpha, TColor SourceColor, TColor DestColor,
                                   TGradientShape Shape, bool Feathering) {
  GradientFramePicture(Picture.Bitmap(), Width, Alpha, SourceColor, DestColor, Shape, Feathering);
}

void TQuibrel::qb_AddArtisticFrame(std::int32_t Width, std::uint8_t Alpha, TGradientShape Shape, TFrameType FrameType,
                                   bool Feathering) {
  ArtisticFramePicture(Picture.Bitmap(), Width, Alpha, Shape, FrameType, Feathering);
}

void TQuibrel::qb_AddBitmapFrame(TBitmap& Bitmap, std::int32_t Width, std::uint8_t Alpha, TGradientShape Shape,
                                 bool Feathering) {
  BitmapFramePicture(Picture.Bitmap(), Bitmap, Width, Alpha, Shape, Feathering);
}

// Alpha is a percentage toward Overlay: at 25, a channel of 100 under an overlay of 200 moves to
// about 125.
void TQuibrel::qb_AlphaBlend(TBitmap& Overlay, std::uint8_t Alpha) {
  AlphaBlendPicture(Picture.Bitmap(), Overlay, Alpha);
  Invalidate();
}

// Only the target's own change notice: the picture is untouched.
void TQuibrel::qb_TileBitmap(TBitmap& Target, TBitmap& Tile) {
  // Passing the target's own size makes the tiling cover all of it.
  TileOnto(Target, Tile, Target.Width(), Target.Height());
}

}  // namespace qb
