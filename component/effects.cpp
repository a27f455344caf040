// The declaration of every effect. Adding an effect to the library, the tool,
// the Python module and the documentation is adding its qb_ method and one
// entry here.
#include "component/declare.h"
#include "quibrel/picture_file.h"

namespace qb {
namespace {

using namespace detail;

constexpr const char* kCompassNames[] = {"Left", "Right", "Up", "Down", "UpLeft", "UpRight", "DownLeft", "DownRight"};
constexpr const char* kStrokeDirectionNames[] = {"DownRight", "DownLeft", "Both"};

constexpr TColor Hex(std::uint32_t rgb) { return RGB(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)); }

// TileBitmap fills the control's own picture with the tile.
void TileOverPicture(TQuibrel& control, TBitmap& tile) { control.qb_TileBitmap(control.Picture.Bitmap(), tile); }

std::vector<EffectDecl> Declarations() {
  using Q = TQuibrel;
  return {
      Declare<&Q::qb_ChangeRgb>("ChangeRgb", "adds a separate offset to red, green and blue",
                                Integer("RED", -255, 255, 40), Integer("GREEN", -255, 255, 0),
                                Integer("BLUE", -255, 255, -40)),
      Declare<&Q::qb_AntiAlias>("AntiAlias", "3x3 smoothing kernel"),
      Declare<&Q::qb_GrayScale>("GrayScale", "luminance grayscale"),
      Declare<&Q::qb_Laplace>("Laplace", "3x3 Laplace kernel"),
      Declare<&Q::qb_HiPass>("HiPass", "3x3 high-pass kernel"),
      Declare<&Q::qb_Sharpen>("Sharpen", "3x3 sharpening kernel"),
      Declare<&Q::qb_Soften>("Soften", "3x3 softening kernel"),
      Declare<&Q::qb_SoftenLess>("SoftenLess", "3x3 lighter softening kernel"),
      Declare<&Q::qb_FindEdges>("FindEdges", "compass edge detection: edges whose DIRECTION side is darker light up",
                                Direction("DIRECTION", kCompassNames, 4)),
      Declare<&Q::qb_Blur>("Blur", "3x3 blur kernel"),
      Declare<&Q::qb_GaussianBlur>("GaussianBlur", "AMOUNT + 1 four-sample averaging passes at distance 3",
                                   Byte("AMOUNT", 1, 40, 5)),
      Declare<&Q::qb_SplitBlur>("SplitBlur", "four-sample averaging at distance AMOUNT", Byte("AMOUNT", 0, 255, 3)),
      Declare<&Q::qb_EdgeEnhance>("EdgeEnhance", "3x3 edge-enhancing kernel"),
      Declare<&Q::qb_DraftOutlines>("DraftOutlines", "3x3 outline kernel"),
      Declare<&Q::qb_Invert>("Invert", "colour inversion"),
      Declare<&Q::qb_Chalk>("Chalk", "chain of outline, blur, emboss, edge and grayscale steps"),
      Declare<&Q::qb_Emboss>("Emboss", "directional emboss, grey or over the picture's colours",
                             Byte("AMOUNT", 0, 255, 2), Direction("DIRECTION", kCompassNames, 0),
                             Switch("ISCOLOR", false)),
      Declare<&Q::qb_RuggedRustyEmboss>("RuggedRustyEmboss", "mono noise, grey emboss and optional rust tint",
                                        Direction("DIRECTION", kCompassNames, 0), Integer("AMOUNT", 0, 255, 2),
                                        Integer("ROUGHNESS", 0, 255, 60), Switch("ISRUSTY", true)),
      Declare<&Q::qb_TopographicalEmboss>("TopographicalEmboss", "posterize, then emboss",
                                          Direction("DIRECTION", kCompassNames, 0), Switch("ISCOLOR", false),
                                          Byte("AMOUNT", 0, 255, 2), Integer("POSTERIZESTEP", 1, 255, 40)),
      Declare<&Q::qb_CustomFilter>("CustomFilter", "your 3x3 kernel (row by row from the top-left) and divisor",
                                   Kernel("KERNEL", {0, -1, 0, -1, 5, -1, 0, -1, 0}),
                                   Integer("DIVISOR", std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max(), 1)),
      Declare<&Q::qb_Contrast>("Contrast", "contrast change: bytes move away from 127 (negative values toward it)",
                               Integer("VALUE", -255, 255, 40)),
      Declare<&Q::qb_Brightness>("Brightness", "adds one offset to all three channels",
                                 Integer("VALUE", -255, 255, 40)),
      Declare<&Q::qb_AddColorNoise>("AddColorNoise", "independent random noise per channel",
                                    Integer("AMOUNT", 0, 255, 60)),
      Declare<&Q::qb_AddMonoNoise>("AddMonoNoise", "one random offset per pixel", Integer("AMOUNT", 0, 255, 60)),
      Declare<&Q::qb_Saturation>("Saturation", "saturation change: 0 keeps, -128 grays, +128 doubles",
                                 Integer("VALUE", -128, 128, 64)),
      Declare<&Q::qb_Mosaic>("Mosaic", "blocks of SIZE x SIZE pixels in their top-left colour",
                             Integer("SIZE", 1, 255, 8)),
      Declare<&Q::qb_Solarize>("Solarize", "blends toward the solarized picture by VALUE/255",
                               Integer("VALUE", 0, 255, 128)),
      Declare<&Q::qb_Posterize>("Posterize", "posterization to multiples of STEP", Integer("STEP", 1, 255, 40)),
      Declare<&Q::qb_PencilDrawing>(
          "PencilDrawing", "grey pencil hatching: dark strokes where the picture is dark, light cross-hatching where light",
          Byte("DENSITY", 0, 255, 255), Byte("INACCURACY", 0, 255, 150)),
      Declare<&Q::qb_MonoBrushDrawing>("MonoBrushDrawing",
                                       "brush strokes in a darker and a lighter shade of BRUSHCOLOR over BACKGROUNDCOLOR",
                                       Colour("BRUSHCOLOR", Hex(0x3050C0)), Colour("BACKGROUNDCOLOR", clWhite),
                                       Byte("BRUSHWIDTH", 1, 20, 5), Byte("DENSITY", 0, 255, 128),
                                       Byte("NOISE", 0, 255, 30)),
      Declare<&Q::qb_DrawBrushStrokes>(
          "DrawBrushStrokes", "random strokes, DENSITY per thousand pixels, blended ALPHA percent",
          Colour("STROKECOLOR", Hex(0x204080)), Colour("BACKCOLOR", clWhite), Integer("MAXPENWIDTH", 1, 50, 4),
          Integer("TONEVARIATION", 0, 255, 40), Integer("ENDJITTER", 0, 100, 10), Integer("COLORNOISE", 0, 255, 20),
          Integer("MAXLENGTH", 1, 500, 30), Integer("DENSITY", 0, 1000, 60),
          Direction("DIRECTION", kStrokeDirectionNames, 2), Byte("ALPHA", 0, 100, 60)),
      Declare<&Q::qb_AddAlphaGradient>(
          "AddAlphaGradient", "blends a gradient of the shape from SOURCECOLOR to DESTCOLOR over the picture, ALPHA percent",
          Colour("SOURCECOLOR", clBlack), Colour("DESTCOLOR", clWhite), Byte("ALPHA", 0, 100, 50),
          Shape("SHAPE", gsRoundRect)),
      Declare<&Q::qb_Interlaced>(
          "Interlaced", "softened horizontal lines LINEWIDTH rows high, SPACEWIDTH rows apart, blended ALPHA percent",
          Colour("LINECOLOR", clBlack), Byte("LINEWIDTH", 1, 255, 1), Byte("SPACEWIDTH", 1, 255, 1),
          Byte("ALPHA", 0, 100, 50)),
      Declare<&Q::qb_Spray>("Spray", "random pixel displacement of up to AMOUNT pixels", Byte("AMOUNT", 0, 255, 5)),
      Moving(TPixelMove::FlipRows, Declare<&Q::qb_HorizontalMirror>("HorizontalMirror", "turns the picture upside down")),
      Moving(TPixelMove::FlipColumns,
             Declare<&Q::qb_VerticalMirror>("VerticalMirror", "mirrors the picture left to right")),
      Declare<&Q::qb_AddSimpleFrame>("AddSimpleFrame",
                                     "hard-edged band of COLOR, WIDTH pixels, along the shape's edges, ALPHA percent",
                                     Integer("WIDTH", 0, 50, 10), Byte("ALPHA", 0, 100, 100),
                                     Colour("COLOR", Hex(0xF0F0F0)), Shape("SHAPE", gsRoundRect)),
      Declare<&Q::qb_AddGradientFrame>(
          "AddGradientFrame",
          "band running from SOURCECOLOR at the edge to DESTCOLOR, WIDTH pixels, ALPHA percent; FEATHERING fades it",
          Integer("WIDTH", 0, 50, 15), Byte("ALPHA", 0, 100, 100), Colour("SOURCECOLOR", clBlack),
          Colour("DESTCOLOR", clWhite), Shape("SHAPE", gsRoundRect), Switch("FEATHERING", true)),
      Declare<&Q::qb_AddArtisticFrame>("AddArtisticFrame",
                                       "band of generated texture, WIDTH pixels, ALPHA percent; FEATHERING fades it",
                                       Integer("WIDTH", 0, 50, 15), Byte("ALPHA", 0, 100, 100),
                                       Shape("SHAPE", gsRoundRect), Frame("FRAMETYPE", ftAsphalt),
                                       Switch("FEATHERING", false)),
      Declare<&Q::qb_AddBitmapFrame>("AddBitmapFrame",
                                     "band filled with tiles of a picture, WIDTH pixels, ALPHA percent; FEATHERING fades it",
                                     Picture("PATH", "demo/pictures/texture-64x64.bmp"), Integer("WIDTH", 0, 50, 15),
                                     Byte("ALPHA", 0, 100, 100), Shape("SHAPE", gsRoundRect),
                                     Switch("FEATHERING", false)),
      Declare<&Q::qb_AlphaBlend>("AlphaBlend", "blends a second picture over the picture, ALPHA percent",
                                 Picture("PATH", "demo/pictures/overlay-204x153.bmp"), Byte("ALPHA", 0, 100, 50)),
      Declare<&TileOverPicture>("TileBitmap", "fills the picture with tiles of another picture",
                                Picture("PATH", "demo/pictures/texture-64x64.bmp")),
  };
}

}  // namespace

void MovePlane(TPixelMove moves, std::vector<std::uint8_t>& plane, int width, int height) {
  // The EXIF orientations that undo a flip are the flip itself.
  constexpr int kUpsideDown = 4, kMirrored = 2;
  if (moves == TPixelMove::FlipRows) TurnPlane(plane, width, height, kUpsideDown);
  if (moves == TPixelMove::FlipColumns) TurnPlane(plane, width, height, kMirrored);
}

void EffectCall::Apply(TQuibrel& control, std::vector<std::uint8_t>& plane) const {
  Apply(control);
  const TBitmap& bitmap = control.Picture.Bitmap();
  if (!plane.empty()) MovePlane(effect->moves, plane, bitmap.Width(), bitmap.Height());
}

const std::vector<EffectDecl>& Effects() {
  static const std::vector<EffectDecl> effects = Declarations();
  return effects;
}

}  // namespace qb
