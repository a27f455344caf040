// The effect table. Adding an operation to the tool is adding a row here.
#include <array>

#include "cli/effect_table.h"

namespace qb::cli {

namespace {
using P = ParamType;
using Args = const EffectArgs&;
}  // namespace

// Each lambda reads its arguments by position: a.Int(1) is the second entry of the row's params.
// Adding, removing or moving a parameter therefore means changing the indices and the example text
// as well, and the compiler cannot check that they agree. An index past the end throws
// std::out_of_range from at(), but a wrong index within range just reads another argument.
const std::vector<EffectInfo>& Effects() {
  // Built once, on the first call; other threads that arrive meanwhile wait until it is complete.
  // The table is const, so pointers to its rows stay valid while the program runs.
  // kGradientShapeNames and kFrameTypeNames must follow the numbering of their enums, because a
  // name stands for its position in the list.
  static const std::vector<EffectInfo> table = {
      {"ChangeRgb", {{"RED", P::Int}, {"GREEN", P::Int}, {"BLUE", P::Int}}, "adds a separate offset to red, green and blue",
       "40,0,-40", [](TQuibrel& q, Args a) { q.qb_ChangeRgb(a.Int(0), a.Int(1), a.Int(2)); }},
      {"AntiAlias", {}, "3x3 smoothing kernel", "", [](TQuibrel& q, Args) { q.qb_AntiAlias(); }},
      {"GrayScale", {}, "luminance grayscale", "", [](TQuibrel& q, Args) { q.qb_GrayScale(); }},
      {"Laplace", {}, "3x3 Laplace kernel", "", [](TQuibrel& q, Args) { q.qb_Laplace(); }},
      {"HiPass", {}, "3x3 high-pass kernel", "", [](TQuibrel& q, Args) { q.qb_HiPass(); }},
      {"Sharpen", {}, "3x3 sharpening kernel", "", [](TQuibrel& q, Args) { q.qb_Sharpen(); }},
      {"Soften", {}, "3x3 softening kernel", "", [](TQuibrel& q, Args) { q.qb_Soften(); }},
      {"SoftenLess", {}, "3x3 lighter softening kernel", "", [](TQuibrel& q, Args) { q.qb_SoftenLess(); }},
      {"FindEdges", {{"DIRECTION", P::Byte}}, "compass edge detection, 0..7 (left, right, top, bottom, four corners)",
       "4", [](TQuibrel& q, Args a) { q.qb_FindEdges(a.Byte(0)); }},
      {"Blur", {}, "3x3 blur kernel", "", [](TQuibrel& q, Args) { q.qb_Blur(); }},
      {"GaussianBlur", {{"AMOUNT", P::Byte}}, "AMOUNT + 1 four-sample averaging passes at distance 3 (AMOUNT 1..40)",
       "5", [](TQuibrel& q, Args a) { q.qb_GaussianBlur(a.Byte(0)); }},
      {"SplitBlur", {{"AMOUNT", P::Byte}}, "four-sample averaging at distance AMOUNT",
       "3", [](TQuibrel& q, Args a) { q.qb_SplitBlur(a.Byte(0)); }},
      {"EdgeEnhance", {}, "3x3 edge-enhancing kernel", "", [](TQuibrel& q, Args) { q.qb_EdgeEnhance(); }},
      {"DraftOutlines", {}, "3x3 outline kernel", "", [](TQuibrel& q, Args) { q.qb_DraftOutlines(); }},
      {"Invert", {}, "colour inversion", "", [](TQuibrel& q, Args) { q.qb_Invert(); }},
      {"Chalk", {}, "chain of outline, blur, emboss, edge and grayscale steps", "", [](TQuibrel& q, Args) { q.qb_Chalk(); }},
      {"Emboss", {{"AMOUNT", P::Byte}, {"DIRECTION", P::Byte}, {"ISCOLOR", P::Bool}},
       "directional emboss, DIRECTION 0..7 (left, right, up, down, up-left, up-right, down-left, down-right)",
       "2,0,false", [](TQuibrel& q, Args a) { q.qb_Emboss(a.Byte(0), a.Byte(1), a.Bool(2)); }},
      {"RuggedRustyEmboss", {{"DIRECTION", P::Byte}, {"AMOUNT", P::Int}, {"ROUGHNESS", P::Int}, {"ISRUSTY", P::Bool}},
       "mono noise, grey emboss and optional rust tint",
       "0,2,60,true", [](TQuibrel& q, Args a) { q.qb_RuggedRustyEmboss(a.Byte(0), a.Int(1), a.Int(2), a.Bool(3)); }},
      {"TopographicalEmboss",
       {{"DIRECTION", P::Byte}, {"ISCOLOR", P::Bool}, {"AMOUNT", P::Byte}, {"POSTERIZESTEP", P::Int}},
       "posterize, then emboss",
       "0,false,2,40", [](TQuibrel& q, Args a) { q.qb_TopographicalEmboss(a.Byte(0), a.Bool(1), a.Byte(2), a.Int(3)); }},
      {"CustomFilter",
       {{"K1", P::Int}, {"K2", P::Int}, {"K3", P::Int}, {"K4", P::Int}, {"K5", P::Int}, {"K6", P::Int}, {"K7", P::Int},
        {"K8", P::Int}, {"K9", P::Int}, {"DIVISOR", P::Int}},
       "your 3x3 kernel (row by row from the top-left) and divisor",
       "0,-1,0,-1,5,-1,0,-1,0,1", [](TQuibrel& q, Args a) {
         std::array<std::int32_t, 9> k{};
         // K1 to K9 are arguments 0 to 8, so k[0] is the top-left weight, k[4] the centre and k[8]
         // the bottom-right; DIVISOR follows at 9. The example gives the rows 0 -1 0, -1 5 -1 and
         // 0 -1 0, whose sum, 5 - 4 = 1, equals its divisor.
         for (std::size_t i = 0; i < 9; ++i) k[i] = a.Int(i);
         q.qb_CustomFilter(k, a.Int(9));
       }},
      {"Contrast", {{"VALUE", P::Int}}, "contrast change: bytes move away from 127 (negative values toward it)",
       "40", [](TQuibrel& q, Args a) { q.qb_Contrast(a.Int(0)); }},
      {"Brightness", {{"VALUE", P::Int}}, "adds one offset to all three channels",
       "40", [](TQuibrel& q, Args a) { q.qb_Brightness(a.Int(0)); }},
      {"AddColorNoise", {{"AMOUNT", P::Int}}, "independent random noise per channel",
       "60", [](TQuibrel& q, Args a) { q.qb_AddColorNoise(a.Int(0)); }},
      {"AddMonoNoise", {{"AMOUNT", P::Int}}, "one random offset per pixel",
       "60", [](TQuibrel& q, Args a) { q.qb_AddMonoNoise(a.Int(0)); }},
      {"Saturation", {{"VALUE", P::Int}}, "saturation change: 0 keeps, -128 grays, +128 doubles",
       "64", [](TQuibrel& q, Args a) { q.qb_Saturation(a.Int(0)); }},
      {"Mosaic", {{"SIZE", P::Int}}, "blocks of SIZE x SIZE pixels in their top-left colour",
       "8", [](TQuibrel& q, Args a) { q.qb_Mosaic(a.Int(0)); }},
      {"Solarize", {{"VALUE", P::Int}}, "blends toward the solarized picture by VALUE/255",
       "128", [](TQuibrel& q, Args a) { q.qb_Solarize(a.Int(0)); }},
      {"Posterize", {{"STEP", P::Int}}, "posterization to multiples of STEP (1..255)",
       "40", [](TQuibrel& q, Args a) { q.qb_Posterize(a.Int(0)); }},
      {"PencilDrawing", {{"DENSITY", P::Byte}, {"INACCURACY", P::Byte}},
       "grey pencil hatching: dark strokes where the picture is dark, light cross-hatching where light",
       "255,150", [](TQuibrel& q, Args a) { q.qb_PencilDrawing(a.Byte(0), a.Byte(1)); }},
      {"MonoBrushDrawing",
       {{"BRUSHCOLOR", P::Color}, {"BACKGROUNDCOLOR", P::Color}, {"BRUSHWIDTH", P::Byte}, {"DENSITY", P::Byte},
        {"NOISE", P::Byte}},
       "brush strokes in a darker and a lighter shade of BRUSHCOLOR over BACKGROUNDCOLOR",
       "#3050C0,#FFFFFF,5,128,30", [](TQuibrel& q, Args a) { q.qb_MonoBrushDrawing(a.Color(0), a.Color(1), a.Byte(2), a.Byte(3), a.Byte(4)); }},
      {"DrawBrushStrokes",
       {{"STROKECOLOR", P::Color}, {"BACKCOLOR", P::Color}, {"MAXPENWIDTH", P::Int}, {"TONEVARIATION", P::Int},
        {"ENDJITTER", P::Int}, {"COLORNOISE", P::Int}, {"MAXLENGTH", P::Int}, {"DENSITY", P::Int},
        {"DIRECTION", P::Byte}, {"ALPHA", P::Byte}},
       "random strokes (DENSITY per thousand pixels; DIRECTION 0 down-right, 1 down-left, 2 both) blended ALPHA percent",
       "#204080,#FFFFFF,4,40,10,20,30,60,2,60", [](TQuibrel& q, Args a) {
         // Arguments 2 to 7 are six integers of one type, so a swapped pair would still compile
         // and show only in the picture. In the example 4,40,10,20,30,60 run from MAXPENWIDTH to
         // DENSITY, then come DIRECTION 2 (both ways) and ALPHA 60. Byte() keeps only the low
         // eight bits, so 256 would arrive as 0: the range has to be checked before a value is
         // stored.
         q.qb_DrawBrushStrokes(a.Color(0), a.Color(1), a.Int(2), a.Int(3), a.Int(4), a.Int(5), a.Int(6), a.Int(7),
                               a.Byte(8), a.Byte(9));
       }},
      {"AddAlphaGradient",
       {{"SOURCECOLOR", P::Color}, {"DESTCOLOR", P::Color}, {"ALPHA", P::Byte}, {"SHAPE", P::Enum, kGradientShapeNames}},
       "blends a gradient of the shape from SOURCECOLOR to DESTCOLOR over the picture, ALPHA percent",
       "#000000,#FFFFFF,50,gsRoundRect", [](TQuibrel& q, Args a) { q.qb_AddAlphaGradient(a.Color(0), a.Color(1), a.Byte(2), TGradientShape(a.Byte(3))); }},
      {"Interlaced", {{"LINECOLOR", P::Color}, {"LINEWIDTH", P::Byte}, {"SPACEWIDTH", P::Byte}, {"ALPHA", P::Byte}},
       "softened horizontal lines LINEWIDTH rows high, SPACEWIDTH rows apart, blended ALPHA percent",
       "#000000,1,1,50", [](TQuibrel& q, Args a) { q.qb_Interlaced(a.Color(0), a.Byte(1), a.Byte(2), a.Byte(3)); }},
      {"Spray", {{"AMOUNT", P::Byte}}, "random pixel displacement of up to AMOUNT pixels",
       "5", [](TQuibrel& q, Args a) { q.qb_Spray(a.Byte(0)); }},
      {"HorizontalMirror", {}, "turns the picture upside down", "", [](TQuibrel& q, Args) { q.qb_HorizontalMirror(); }},
      {"VerticalMirror", {}, "mirrors the picture left to right", "", [](TQuibrel& q, Args) { q.qb_VerticalMirror(); }},
      {"AddSimpleFrame",
       {{"WIDTH", P::Int}, {"ALPHA", P::Byte}, {"COLOR", P::Color}, {"SHAPE", P::Enum, kGradientShapeNames}},
       "hard-edged band of COLOR, WIDTH pixels, along the shape's edges, ALPHA percent",
       "10,100,#F0F0F0,gsRoundRect", [](TQuibrel& q, Args a) { q.qb_AddSimpleFrame(a.Int(0), a.Byte(1), a.Color(2), TGradientShape(a.Byte(3))); }},
      {"AddGradientFrame",
       {{"WIDTH", P::Int}, {"ALPHA", P::Byte}, {"SOURCECOLOR", P::Color}, {"DESTCOLOR", P::Color},
        {"SHAPE", P::Enum, kGradientShapeNames}, {"FEATHERING", P::Bool}},
       "band running from SOURCECOLOR at the edge to DESTCOLOR, WIDTH pixels, ALPHA percent; FEATHERING fades it",
       "15,100,#000000,#FFFFFF,gsRoundRect,true", [](TQuibrel& q, Args a) {
         // The example makes a band 15 pixels wide from black at the edge to white. An Enum
         // argument is stored as its number, so the shape is read with Byte() and cast. Since
         // numbers up to 255 are accepted, the operation can receive a shape that has no name in
         // the list.
         q.qb_AddGradientFrame(a.Int(0), a.Byte(1), a.Color(2), a.Color(3), TGradientShape(a.Byte(4)), a.Bool(5));
       }},
      {"AddArtisticFrame",
       {{"WIDTH", P::Int}, {"ALPHA", P::Byte}, {"SHAPE", P::Enum, kGradientShapeNames},
        {"FRAMETYPE", P::Enum, kFrameTypeNames}, {"FEATHERING", P::Bool}},
       "band of generated texture, WIDTH pixels, ALPHA percent; FEATHERING fades it",
       "15,100,gsRoundRect,ftAsphalt,false", [](TQuibrel& q, Args a) {
         // Shape and frame type are both stored as plain numbers and only the casts tell them
         // apart: with 2 and 3 exchanged this would compile and use a frame type's number as the
         // shape.
         q.qb_AddArtisticFrame(a.Int(0), a.Byte(1), TGradientShape(a.Byte(2)), TFrameType(a.Byte(3)), a.Bool(4));
       }},
      {"AddBitmapFrame",
       {{"PATH", P::Bitmap}, {"WIDTH", P::Int}, {"ALPHA", P::Byte}, {"SHAPE", P::Enum, kGradientShapeNames},
        {"FEATHERING", P::Bool}},
       "band filled with tiles of a picture, WIDTH pixels, ALPHA percent; FEATHERING fades it",
       "demo/pictures/texture-64x64.bmp,15,100,gsRoundRect,false", [](TQuibrel& q, Args a) {
         // A picture takes a place in the numbering like any other argument: AddBitmapSlot()
         // stores a 0 beside an empty pointer, so WIDTH is at 1. Bitmap() dereferences that
         // pointer, so SetBitmap() must have filled the slot before the effect is applied; this
         // holds for AlphaBlend and TileBitmap too. EffectArgs owns the picture and the operation
         // gets a reference, so the arguments must live until the call returns.
         q.qb_AddBitmapFrame(a.Bitmap(0), a.Int(1), a.Byte(2), TGradientShape(a.Byte(3)), a.Bool(4));
       }},
      {"AlphaBlend", {{"PATH", P::Bitmap}, {"ALPHA", P::Byte}}, "blends a second picture over the picture, ALPHA percent",
       "demo/pictures/overlay-204x153.bmp,50", [](TQuibrel& q, Args a) { q.qb_AlphaBlend(a.Bitmap(0), a.Byte(1)); }},
      {"TileBitmap", {{"PATH", P::Bitmap}}, "fills the picture with tiles of another picture",
       "demo/pictures/texture-64x64.bmp", [](TQuibrel& q, Args a) { q.qb_TileBitmap(q.Picture.Bitmap(), a.Bitmap(0)); }},
  };
  return table;
}

// Goes by the type alone, so the limits of a single effect do not show: GaussianBlur's parameter
// reads `AMOUNT (0..255)`, and its 1..40 stands only in the effect's description. The switch has
// no default label, so a compiler that warns about unhandled enumerators can point out a new
// ParamType.
std::string DescribeParam(const Param& param) {
  switch (param.type) {
    case ParamType::Int:
      return std::string(param.name) + " (integer)";
    case ParamType::Byte:
      return std::string(param.name) + " (0..255)";
    case ParamType::Bool:
      return std::string(param.name) + " (true/false)";
    case ParamType::Color:
      return std::string(param.name) + " (#RRGGBB)";
    case ParamType::Enum: {
      std::string names;
      // The separator is left out while the text is still empty, so names A and B give `A|B`. An
      // Enum row must supply value_names, or nothing would stand before "or 0..255".
      for (const char* n : param.value_names) names += (names.empty() ? "" : "|") + std::string(n);
      return std::string(param.name) + " (" + names + " or 0..255)";
    }
    case ParamType::Bitmap:
      return std::string(param.name) + " (picture file)";
  }
  // Every case returns, so this is reached only by a value that is none of the enumerators; the
  // parameter's bare name is the result then.
  return param.name;
}

}  // namespace qb::cli
