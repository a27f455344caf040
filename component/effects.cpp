// The declaration of every effect. Adding an effect to the library, the tool,
// the Python module and the documentation is adding its qb_ method and one
// entry here.
#include <deque>
#include <mutex>

#include "component/declare.h"
#include "quibrel/picture_file.h"

namespace qb {

namespace detail {

// Stores the name for the rest of the program's run and returns a pointer to the stored
// characters. ShownName and EffectIdentifier build their results in local strings, so a pointer
// into those would dangle as soon as they return. Nothing is ever removed and equal names are not
// merged: two calls with "blur" leave two entries and return two different pointers. The store
// therefore grows with every call, and results have to be compared as text, not as pointers.
const char* KeptName(std::string name) {
  // Both statics are built on the first call, so this also works while other files are still
  // initialising their globals. The mutex serves every caller, since they all append to the one
  // deque.
  static std::mutex guard;
  // This matters even though moving a string usually keeps its heap buffer: a short string holds
  // its characters inside the object itself, so a vector that reallocated would leave earlier
  // pointers to short names dangling.
  static std::deque<std::string> kept;  // a deque never moves what it holds
  // The lock covers the append only. Callers read the returned characters without it, which works
  // because an entry is not touched again once it is stored.
  const std::lock_guard lock(guard);
  // emplace_back returns a reference to the new element, so the pointer belongs to the stored
  // string and not to the parameter, which dies with the call.
  return kept.emplace_back(std::move(name)).c_str();
}

// Turns a parameter's identifier into the capital form the effect descriptions use: "brush_color"
// becomes "BRUSHCOLOR" and "amount" becomes "AMOUNT". A description that mentions a parameter has
// to spell it this way to match. The step can't be reversed, since "line_width" and "linewidth"
// give the same result. An empty identifier gives an empty string.
const char* ShownName(std::string_view identifier) {
  std::string shown;
  // Plain range tests keep the result independent of the locale, unlike toupper. Digits and other
  // characters pass through unchanged; only underscores are dropped.
  for (const char c : identifier)
    if (c != '_') shown += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  return KeptName(std::move(shown));
}

// Turns an effect's name into lower case with underscores: "GaussianBlur" becomes "gaussian_blur".
// Every capital starts a new word, so a run of capitals is split letter by letter: "ChangeRGB"
// would give "change_r_g_b", while "ChangeRgb" gives "change_rgb". Digits don't start a word.
const char* EffectIdentifier(std::string_view name) {
  std::string identifier;
  for (const char c : name) {
    const bool capital = c >= 'A' && c <= 'Z';
    // The test for an empty result keeps the first capital from producing a leading underscore:
    // "Blur" gives "blur", not "_blur".
    if (capital && !identifier.empty()) identifier += '_';
    identifier += capital ? char(c - 'A' + 'a') : c;
  }
  return KeptName(std::move(identifier));
}

}  // namespace detail

namespace {

using namespace detail;

// The order counts: the DrawBrushStrokes entry passes this array together with the number 2, which
// is the index of "Both". Reordering the names or inserting one before the end changes what that
// number picks.
constexpr const char* kStrokeDirectionNames[] = {"DownRight", "DownLeft", "Both"};

// Takes a colour written as red, green, blue from the highest byte down and hands the parts to RGB
// red first. Each cast keeps the low eight bits of its shift: 0x3050C0 gives 0x30, 0x50 and 0xC0,
// that is 48, 80 and 192. TColor holds red in its lowest byte, so the same literal used directly
// as a TColor would swap red and blue.
constexpr TColor Hex(std::uint32_t rgb) { return RGB(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)); }

// TileBitmap fills the control's own picture with the tile.
void TileOverPicture(TQuibrel& control, TBitmap& tile) { control.qb_TileBitmap(control.Picture.Bitmap(), tile); }

// What the values beyond the range of a parameter bounding the generator's
// draws do: the generator takes its bound as unsigned.
constexpr const char* kDrawBoundBeyond =
    "larger values go on growing; negative values count as 4294967296 plus the value";
// What the widths beyond a frame's range do.
constexpr const char* kFrameWidthBeyond = "below 0 acts as 0; larger values go on widening the band";

// Builds the whole table afresh on each call; Effects calls it once and keeps the result. Each
// entry ties a method, given as a template argument, to its name, a sentence and its parameters.
// Parameter order differs between related effects: Emboss starts with amount, TopographicalEmboss
// with direction. TileBitmap goes through TileOverPicture because its method also needs the bitmap
// to fill. The two mirrors are wrapped in Moving so that MovePlane can repeat their flip;
// HorizontalMirror is the one that swaps rows.
std::vector<EffectDecl> Declarations() {
  using Q = TQuibrel;
  // A range describes the useful values, not a hard limit, and Outside puts into words what lies
  // beyond it. These texts have to follow the arithmetic of the effect. For Solarize, 128 x 100 /
  // 255 rounds to 50 percent, 300 gives 118, which acts as 100, and 700 gives 275, which modulo
  // 256 is 19. For brush_width, adding five in a byte turns 251 into 0 and 255 into 4, hence the
  // thinnest pens. For a draw bound, -1 counts as 4294967295.
  return {
      Declare<&Q::qb_ChangeRgb>("ChangeRgb", "adds a separate offset to red, green and blue",
                                Integer("red", "what is added to every red byte", -255, 255, 40).NearerEnd(),
                                Integer("green", "what is added to every green byte", -255, 255, 0).NearerEnd(),
                                Integer("blue", "what is added to every blue byte", -255, 255, -40).NearerEnd()),
      Declare<&Q::qb_AntiAlias>("AntiAlias", "3x3 smoothing kernel"),
      Declare<&Q::qb_GrayScale>("GrayScale", "luminance grayscale"),
      Declare<&Q::qb_Laplace>("Laplace", "3x3 Laplace kernel"),
      Declare<&Q::qb_HiPass>("HiPass", "3x3 high-pass kernel"),
      Declare<&Q::qb_Sharpen>("Sharpen", "3x3 sharpening kernel"),
      Declare<&Q::qb_Soften>("Soften", "3x3 softening kernel"),
      Declare<&Q::qb_SoftenLess>("SoftenLess", "3x3 lighter softening kernel"),
      Declare<&Q::qb_FindEdges>("FindEdges", "compass edge detection: edges whose DIRECTION side is darker light up",
                                Compass("direction", "the side whose darker edges light up", cdUpLeft)),
      Declare<&Q::qb_Blur>("Blur", "3x3 blur kernel"),
      Declare<&Q::qb_GaussianBlur>("GaussianBlur", "AMOUNT + 1 four-sample averaging passes at distance 3",
                                   Byte("amount", "how many passes, less one", 1, 40, 5).NearerEnd()),
      Declare<&Q::qb_SplitBlur>("SplitBlur", "four-sample averaging at distance AMOUNT",
                                Byte("amount", "how far apart, in pixels, the averaged samples lie", 0, 255, 3)),
      Declare<&Q::qb_EdgeEnhance>("EdgeEnhance", "3x3 edge-enhancing kernel"),
      Declare<&Q::qb_DraftOutlines>("DraftOutlines", "3x3 outline kernel"),
      Declare<&Q::qb_Invert>("Invert", "colour inversion"),
      Declare<&Q::qb_Chalk>("Chalk", "chain of outline, blur, emboss, edge and grayscale steps"),
      Declare<&Q::qb_Emboss>("Emboss", "directional emboss, grey or over the picture's colours",
                             Byte("amount", "how deep the relief is", 0, 255, 2),
                             Compass("direction", "the side the light comes from", cdLeft),
                             Switch("is_color", "over the picture's colours rather than grey", false)),
      Declare<&Q::qb_RuggedRustyEmboss>(
          "RuggedRustyEmboss", "mono noise, grey emboss and optional rust tint",
          Compass("direction", "the side the light comes from", cdLeft),
          Integer("amount", "how deep the relief is", 0, 255, 2).LowByte(),
          Integer("roughness", "how strong the noise under the relief is", 0, 255, 60).Outside(kDrawBoundBeyond),
          Switch("is_rusty", "tints the relief the colour of rust", true)),
      Declare<&Q::qb_TopographicalEmboss>(
          "TopographicalEmboss", "posterize, then emboss",
          Compass("direction", "the side the light comes from", cdLeft),
          Switch("is_color", "over the picture's colours rather than grey", false),
          Byte("amount", "how deep the relief is", 0, 255, 2),
          Integer("posterize_step", "the step the bytes are rounded to before the emboss", 1, 255, 40).NearerEnd()),
      Declare<&Q::qb_CustomFilter>(
          "CustomFilter", "your 3x3 kernel (row by row from the top-left) and divisor",
          Kernel("kernel", "the nine weights, row by row from the top-left", {0, -1, 0, -1, 5, -1, 0, -1, 0}),
          Integer("divisor", "what the weighted sum is divided by; 0 fails",
                  std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 1)),
      Declare<&Q::qb_Contrast>(
          "Contrast", "contrast change: bytes move away from 127 (negative values toward it)",
          Integer("value", "how far bytes move away from 127; negative values move them toward it", -255, 255, 40)
              .Outside("below -256 bytes move past 127 and the picture turns toward its negative; above 257 the "
                       "contrast goes on growing")),
      Declare<&Q::qb_Brightness>("Brightness", "adds one offset to all three channels",
                                 Integer("value", "what is added to every byte", -255, 255, 40).NearerEnd()),
      Declare<&Q::qb_AddColorNoise>(
          "AddColorNoise", "independent random noise per channel",
          Integer("amount", "how far a byte may move, in all", 0, 255, 60).Outside(kDrawBoundBeyond)),
      Declare<&Q::qb_AddMonoNoise>(
          "AddMonoNoise", "one random offset per pixel",
          Integer("amount", "how far a pixel may move, in all", 0, 255, 60).Outside(kDrawBoundBeyond)),
      Declare<&Q::qb_Saturation>(
          "Saturation", "saturation change: 0 keeps, -128 grays, +128 doubles",
          Integer("value", "how far colours move from grey: 0 keeps them, -128 greys them, 128 doubles", -128, 128, 64)
              .Outside("below -129 colours move past grey toward their opposite; above 129 they go on "
                       "saturating")),
      Declare<&Q::qb_Mosaic>("Mosaic", "blocks of SIZE x SIZE pixels in their top-left colour",
                             Integer("size", "the blocks' side, in pixels", 1, 255, 8).NearerEnd()),
      Declare<&Q::qb_Solarize>(
          "Solarize", "blends toward the solarized picture by VALUE/255",
          Integer("value", "how far toward the solarized picture, in 255ths", 0, 255, 128)
              .Outside("the share VALUE x 100 / 255, rounded, is taken modulo 256 as a percent, and a percent "
                       "above 100 acts as 100")),
      Declare<&Q::qb_Posterize>("Posterize", "posterization to multiples of STEP",
                                Integer("step", "the step the bytes are rounded to", 1, 255, 40).NearerEnd()),
      Declare<&Q::qb_PencilDrawing>(
          "PencilDrawing", "grey pencil hatching: dark strokes where the picture is dark, light cross-hatching where light",
          Byte("density", "how many strokes", 0, 255, 255),
          Byte("inaccuracy", "how far strokes stray from the picture's tones", 0, 255, 150)),
      Declare<&Q::qb_MonoBrushDrawing>(
          "MonoBrushDrawing", "brush strokes in a darker and a lighter shade of BRUSHCOLOR over BACKGROUNDCOLOR",
          Colour("brush_color", "the colour whose shades the strokes take", Hex(0x3050C0)),
          Colour("background_color", "the colour under the strokes", clWhite),
          Byte("brush_width", "the widest pen, less five", 0, 15, 5)
              .Outside("16 to 250 act as 15; 251 to 255 give the thinnest pens, 0 to 4 pixels"),
          Byte("density", "how many strokes", 0, 255, 128),
          Byte("noise", "how far a stroke's colour may stray", 0, 255, 30)),
      Declare<&Q::qb_DrawBrushStrokes>(
          "DrawBrushStrokes", "random strokes, DENSITY per thousand pixels, blended ALPHA percent",
          Colour("stroke_color", "the strokes' colour", Hex(0x204080)),
          Colour("back_color", "the colour under the strokes", clWhite),
          Integer("max_pen_width", "the widest pen, in pixels", 1, 50, 4)
              .Outside("0 acts as 1; larger values go on growing; negative values count as 4294967296 plus the value"),
          Integer("tone_variation", "how far a stroke's tone may stray", 0, 255, 40).Outside(kDrawBoundBeyond),
          Integer("end_jitter", "how far a stroke's ends may stray, in pixels", 0, 100, 10).Outside(kDrawBoundBeyond),
          Integer("color_noise", "how far a stroke's colour may stray", 0, 255, 20).Outside(kDrawBoundBeyond),
          Integer("max_length", "the longest stroke, in pixels", 1, 500, 30)
              .Outside("0 leaves only what the end jitter adds; larger values go on growing; negative values count as "
                       "4294967296 plus the value"),
          Integer("density", "strokes per thousand pixels", 0, 1000, 60)
              .Outside("below 0 draws no strokes at all; larger values draw more, up to as many as paint the picture 256 "
                       "times over"),
          Direction("direction", "which way the strokes run", kStrokeDirectionNames, 2),
          Byte("alpha", "how much of the strokes shows, in percent", 0, 100, 60).NearerEnd()),
      Declare<&Q::qb_AddAlphaGradient>(
          "AddAlphaGradient", "blends a gradient of the shape from SOURCECOLOR to DESTCOLOR over the picture, ALPHA percent",
          Colour("source_color", "the gradient's colour at its start", clBlack),
          Colour("dest_color", "the gradient's colour at its end", clWhite),
          Byte("alpha", "how much of the gradient shows, in percent", 0, 100, 50).NearerEnd(),
          Shape("shape", "the gradient's shape", gsRoundRect)),
      Declare<&Q::qb_Interlaced>(
          "Interlaced", "softened horizontal lines LINEWIDTH rows high, SPACEWIDTH rows apart, blended ALPHA percent",
          Colour("line_color", "the lines' colour", clBlack),
          Byte("line_width", "each line's height, in rows", 1, 255, 1).NearerEnd(),
          Byte("space_width", "the rows between lines", 1, 255, 1).NearerEnd(),
          Byte("alpha", "how much of the lines shows, in percent", 0, 100, 50).NearerEnd()),
      Declare<&Q::qb_Spray>("Spray", "random pixel displacement of up to AMOUNT pixels",
                            Byte("amount", "how far a pixel may move, in pixels", 0, 255, 5)),
      Moving(TPixelMove::FlipRows, Declare<&Q::qb_HorizontalMirror>("HorizontalMirror", "turns the picture upside down")),
      Moving(TPixelMove::FlipColumns,
             Declare<&Q::qb_VerticalMirror>("VerticalMirror", "mirrors the picture left to right")),
      Declare<&Q::qb_AddSimpleFrame>(
          "AddSimpleFrame", "hard-edged band of COLOR, WIDTH pixels, along the shape's edges, ALPHA percent",
          Integer("width", "the band's width, in pixels", 0, 50, 10).Outside(kFrameWidthBeyond),
          Byte("alpha", "how much of the band shows, in percent", 0, 100, 100).NearerEnd(),
          Colour("color", "the band's colour", Hex(0xF0F0F0)), Shape("shape", "the shape the band follows", gsRoundRect)),
      Declare<&Q::qb_AddGradientFrame>(
          "AddGradientFrame",
          "band running from SOURCECOLOR at the edge to DESTCOLOR, WIDTH pixels, ALPHA percent; FEATHERING fades it",
          Integer("width", "the band's width, in pixels", 0, 50, 15).Outside(kFrameWidthBeyond),
          Byte("alpha", "how much of the band shows, in percent", 0, 100, 100).NearerEnd(),
          Colour("source_color", "the band's colour at the picture's edge", clBlack),
          Colour("dest_color", "the band's colour at its inner side", clWhite),
          Shape("shape", "the shape the band follows", gsRoundRect),
          Switch("feathering", "fades the band into the picture", true)),
      Declare<&Q::qb_AddArtisticFrame>(
          "AddArtisticFrame", "band of generated texture, WIDTH pixels, ALPHA percent; FEATHERING fades it",
          Integer("width", "the band's width, in pixels", 0, 50, 15).Outside(kFrameWidthBeyond),
          Byte("alpha", "how much of the band shows, in percent", 0, 100, 100).NearerEnd(),
          Shape("shape", "the shape the band follows", gsRoundRect),
          Frame("frame_type", "the texture the band is filled with", ftAsphalt),
          Switch("feathering", "fades the band into the picture", false)),
      Declare<&Q::qb_AddBitmapFrame>(
          "AddBitmapFrame", "band filled with tiles of a picture, WIDTH pixels, ALPHA percent; FEATHERING fades it",
          Picture("path", "the picture whose tiles fill the band", "demo/pictures/texture-64x64.bmp"),
          Integer("width", "the band's width, in pixels", 0, 50, 15).Outside(kFrameWidthBeyond),
          Byte("alpha", "how much of the band shows, in percent", 0, 100, 100).NearerEnd(),
          Shape("shape", "the shape the band follows", gsRoundRect),
          Switch("feathering", "fades the band into the picture", false)),
      Declare<&Q::qb_AlphaBlend>(
          "AlphaBlend", "blends a second picture over the picture, ALPHA percent",
          Picture("path", "the picture laid over, from the top-left", "demo/pictures/overlay-204x153.bmp"),
          Byte("alpha", "how much of the second picture shows, in percent", 0, 100, 50).NearerEnd()),
      Declare<&TileOverPicture>("TileBitmap", "fills the picture with tiles of another picture",
                                Picture("path", "the picture repeated from the top-left", "demo/pictures/texture-64x64.bmp")),
  };
}

}  // namespace

// Repeats an effect's flip on a plane that holds one byte per pixel, row by row, width x height in
// all. For a 2 x 2 plane 1, 2, 3, 4, FlipRows gives 3, 4, 1, 2 and FlipColumns gives 2, 1, 4, 3.
// Any other value of moves leaves the plane alone. Neither flip swaps width and height, so the
// caller's sizes still hold afterwards.
void MovePlane(TPixelMove moves, std::vector<std::uint8_t>& plane, int width, int height) {
  // The EXIF orientations that undo a flip are the flip itself.
  constexpr int kUpsideDown = 4, kMirrored = 2;
  if (moves == TPixelMove::FlipRows) TurnPlane(plane, width, height, kUpsideDown);
  // The moves are compared as whole values, not tested as bits, so at most one of the two turns
  // runs. A combined move would need a case of its own.
  if (moves == TPixelMove::FlipColumns) TurnPlane(plane, width, height, kMirrored);
}

// Runs the effect on the control's picture and keeps a separate plane aligned with it. Only the
// positions of the plane's bytes change, never their values. An empty plane means there is none to
// carry along. Otherwise it must have the size of the picture, as nothing here checks or resizes
// it.
void EffectCall::Apply(TQuibrel& control, std::vector<std::uint8_t>& plane) const {
  // The effect goes first: if it throws, the plane has not been turned yet.
  Apply(control);
  const TBitmap& bitmap = control.Picture.Bitmap();
  // The size is that of the picture after the effect, which fits the plane because a flip keeps
  // both sides.
  if (!plane.empty()) MovePlane(effect->moves, plane, bitmap.Width(), bitmap.Height());
}

// Gives access to the one table of effects, built on the first call and shared by all later ones.
// The vector is const and never grows, so references and pointers to its entries stay valid while
// the program runs. Entries keep the order in which Declarations lists them.
const std::vector<EffectDecl>& Effects() {
  // The language makes this initialisation safe when several threads call at once: one builds the
  // table and the others wait for it.
  static const std::vector<EffectDecl> effects = Declarations();
  return effects;
}

}  // namespace qb
