// Every operation with boundary and hostile arguments on empty, one-pixel,
// two-by-two, one-row, one-column and ordinary pictures. Nothing may crash or
// reach undefined behaviour (the sanitizer build watches), every picture
// keeps its size, the only refusals are the two the operations document (a
// custom filter divisor of 0, an empty tile) and those leave the picture as it
// was. A second table checks that out-of-range values act as the operations'
// clamps say. Both run with the fast paths, also split among threads, and
// with the reference loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "component/schedule.h"
#include "component/strokes.h"
#include "quibrel/effects.h"
#include "test_support.h"

namespace qb {
namespace {

using test::MakeNoise;
using test::MakeSolid;
using test::SamePixels;

struct PictureSize {
  const char* name;
  int width, height;
};

// Small, so that the whole sweep stays quick under the sanitizers.
constexpr PictureSize kPictures[] = {
    {"empty", 0, 0},        {"no columns", 0, 5}, {"one pixel", 1, 1}, {"two by two", 2, 2},
    {"one row", 9, 1},      {"one column", 1, 9}, {"ordinary", 13, 10}, {"larger", 40, 30},
};

// The pictures a Bitmap parameter takes, by index: the value of a Bitmap
// argument below is one of these indices.
struct TileKind {
  int width, height;
  TPixelFormat format;
};
constexpr TileKind kTiles[] = {
    {8, 8, TPixelFormat::pf24bit}, {0, 0, TPixelFormat::pf24bit}, {1, 1, TPixelFormat::pf24bit},
    {1, 7, TPixelFormat::pf24bit}, {7, 1, TPixelFormat::pf24bit}, {20, 15, TPixelFormat::pf24bit},
    {5, 5, TPixelFormat::pf1bit},
};
constexpr std::int64_t kEmptyTile = 1;

// The values every parameter of a kind is tried with; a Kernel parameter
// takes each of them as all nine weights.
std::vector<std::int64_t> KindValues(const ParamDecl& param) {
  switch (param.kind) {
    case ParamKind::Integer:
    case ParamKind::Kernel:
      return {0, -1, 1, INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1};
    case ParamKind::Byte:
      return {0, 1, 254, 255};
    case ParamKind::Switch:
      return {0, 1};
    case ParamKind::Colour:
      return {0, 0xFFFFFF, 0xFFFFFFFF, 0x01000000};
    case ParamKind::Shape:
    case ParamKind::FrameType:
    case ParamKind::Direction: {
      const auto last = std::int64_t(param.value_names.size()) - 1;
      return {0, last, last + 1, 255};
    }
    case ParamKind::Bitmap:
      break;
  }
  std::vector<std::int64_t> tiles;
  for (std::size_t i = 0; i < std::size(kTiles); ++i) tiles.push_back(std::int64_t(i));
  return tiles;
}

// The ends of the range a whole-number parameter is declared for, and the
// values just past them that its kind can hold.
std::vector<std::int64_t> RangeEdges(const ParamDecl& param) {
  if (param.kind != ParamKind::Integer && param.kind != ParamKind::Byte) return {};
  const std::int64_t lowest = param.kind == ParamKind::Byte ? 0 : INT_MIN;
  const std::int64_t highest = param.kind == ParamKind::Byte ? 255 : INT_MAX;
  std::vector<std::int64_t> edges = {param.min, param.max};
  if (param.min > lowest) edges.push_back(param.min - 1);
  if (param.max < highest) edges.push_back(param.max + 1);
  return edges;
}

// Values where an operation's arithmetic changes regime inside its range or
// far past it (overflow bounds, size-dependent bounds), by operation and
// parameter index.
const std::map<std::string, std::map<std::size_t, std::vector<std::int64_t>>> kRegimeEdges = {
    {"SplitBlur", {{0, {2, 8, 9, 10}}}},
    {"RuggedRustyEmboss", {{1, {256, 257}}}},
    {"CustomFilter", {{0, {8421504, -8421504}}, {1, {2}}}},
    {"Contrast", {{0, {1677721, 1677722, -16777216, -16777217}}}},
    {"Mosaic", {{0, {2, 30, 31}}}},
    {"Solarize", {{0, {700}}}},
    {"MonoBrushDrawing", {{2, {15, 16, 250, 251}}}},
};

// One call: a declared operation and its arguments, Bitmap arguments given
// as indices into kTiles and Kernel arguments as the value of all nine
// weights.
struct Call {
  const EffectDecl* effect;
  std::vector<std::int64_t> values;
};

std::string Describe(const Call& call) {
  std::string text = call.effect->name;
  for (std::size_t i = 0; i < call.values.size(); ++i) text += (i ? "," : ":") + std::to_string(call.values[i]);
  return text;
}

// The call with the declared defaults, the first tile for every Bitmap
// parameter and the default kernel's centre weight for a Kernel.
Call DefaultCall(const EffectDecl& effect) {
  Call call{&effect, {}};
  for (const ParamDecl& p : effect.params)
    call.values.push_back(p.kind == ParamKind::Bitmap   ? 0
                          : p.kind == ParamKind::Kernel ? p.default_kernel[4]
                                                        : p.default_value);
  return call;
}

// The default call with one argument at a time replaced by each of its
// hostile values, then with every argument at the first and at the last of
// its kind's values at once.
std::vector<Call> HostileCalls(const EffectDecl& effect) {
  const Call base = DefaultCall(effect);
  std::vector<Call> calls = {base};
  const auto regimes = kRegimeEdges.find(effect.name);
  for (std::size_t i = 0; i < effect.params.size(); ++i) {
    std::vector<std::int64_t> values = KindValues(effect.params[i]);
    const std::vector<std::int64_t> edges = RangeEdges(effect.params[i]);
    values.insert(values.end(), edges.begin(), edges.end());
    if (regimes != kRegimeEdges.end() && regimes->second.count(i)) {
      const auto& more = regimes->second.at(i);
      values.insert(values.end(), more.begin(), more.end());
    }
    for (std::int64_t v : values) {
      Call call = base;
      call.values[i] = v;
      calls.push_back(call);
    }
  }
  if (!effect.params.empty()) {
    Call lowest = base, highest = base;
    for (std::size_t i = 0; i < effect.params.size(); ++i) {
      lowest.values[i] = KindValues(effect.params[i]).front();
      highest.values[i] = KindValues(effect.params[i]).back();
    }
    calls.push_back(lowest);
    calls.push_back(highest);
  }
  return calls;
}

std::vector<EffectArg> MakeArgs(const Call& call) {
  std::vector<EffectArg> args(call.values.size());
  for (std::size_t i = 0; i < call.values.size(); ++i) {
    switch (call.effect->params[i].kind) {
      case ParamKind::Kernel:
        args[i].kernel.fill(std::int32_t(call.values[i]));
        break;
      case ParamKind::Bitmap: {
        const TileKind& kind = kTiles[call.values[i]];
        args[i].bitmap = std::make_shared<TBitmap>();
        MakeNoise(*args[i].bitmap, kind.width, kind.height, 77);
        args[i].bitmap->SetPixelFormat(kind.format);
        break;
      }
      default:
        args[i].value = call.values[i];
    }
  }
  return args;
}

// Whether the operations document a refusal for this call: a custom filter
// divisor of 0, an empty tile.
bool RefusalExpected(const Call& call) {
  const std::string name = call.effect->name;
  if (name == "CustomFilter") return call.values[1] == 0;
  if (name == "TileBitmap" || name == "AddBitmapFrame") return call.values[0] == kEmptyTile;
  return false;
}

// How the engines run: the fast paths as configured by default, the fast
// paths with even the smallest picture split among threads, and the plain
// reference loops.
struct EngineSetting {
  const char* name;
  EngineMode mode;
  std::int64_t parallel_threshold;  // -1: the default
};
constexpr EngineSetting kEngineSettings[] = {
    {"fast", EngineMode::Fast, -1}, {"fast on threads", EngineMode::Fast, 0}, {"reference", EngineMode::Reference, -1}};

void PrintTo(const EngineSetting& setting, std::ostream* out) { *out << setting.name; }

class ExtremeArgumentsTest : public testing::TestWithParam<EngineSetting> {
 protected:
  void SetUp() override {
    SetEngineMode(GetParam().mode);
    SetParallelThreshold(GetParam().parallel_threshold);
  }
  void TearDown() override {
    SetEngineMode(EngineMode::Fast);
    SetParallelThreshold(-1);
  }
};

TEST_P(ExtremeArgumentsTest, EveryOperationSurvivesHostileValuesOnEveryPictureShape) {
  int calls_made = 0;
  for (const EffectDecl& effect : Effects()) {
    for (const Call& call : HostileCalls(effect)) {
      for (const PictureSize& size : kPictures) {
        SCOPED_TRACE(Describe(call) + " on the " + size.name + " picture, " + GetParam().name);
        TQuibrel control;
        MakeNoise(control.Picture.Bitmap(), size.width, size.height, 5);
        TBitmap before;
        before.Assign(control.Picture.Bitmap());
        const std::vector<EffectArg> args = MakeArgs(call);
        RandSeed = 0;
        bool refused = false;
        try {
          effect.apply(control, args);
        } catch (const EQuibrelError& error) {
          refused = true;
          EXPECT_STRNE(error.what(), "");
        }
        ++calls_made;
        EXPECT_EQ(refused, RefusalExpected(call));
        EXPECT_EQ(control.Picture.Bitmap().Width(), size.width);
        EXPECT_EQ(control.Picture.Bitmap().Height(), size.height);
        if (refused) {
          EXPECT_TRUE(SamePixels(control.Picture.Bitmap(), before));
        }
      }
    }
  }
  RecordProperty("calls", calls_made);
}

// Out-of-range values against the values they act as, each pair run from the
// same picture and the same generator state.
struct Clamp {
  const char* what;
  int width, height;
  std::function<void(TQuibrel&)> call;
  std::function<void(TQuibrel&)> acts_as;
};

void Nothing(TQuibrel&) {}

// Fills the control's picture with one colour, keeping its size.
std::function<void(TQuibrel&)> FillWith(TColor color) {
  return [color](TQuibrel& q) { q.Picture.Bitmap().Fill(color); };
}

// The colour of the picture's top-left pixel.
TColor TopLeft(TQuibrel& q) {
  const std::uint8_t* p = q.Picture.Bitmap().ScanLine(0);
  return RGB(p[2], p[1], p[0]);
}

const TColor kGrey127 = RGB(127, 127, 127);
const TColor kBrick = RGB(180, 60, 30);

TEST_P(ExtremeArgumentsTest, OutOfRangeValuesActAsTheirClamps) {
  TBitmap tile;
  MakeNoise(tile, 4, 3, 11);
  TBitmap one_pixel;
  MakeSolid(one_pixel, 1, 1, kBrick);
  const Clamp clamps[] = {
      {"ChangeRgb clamps each channel on its own", 13, 10, [](TQuibrel& q) { q.qb_ChangeRgb(INT_MAX, INT_MIN, 0); },
       [](TQuibrel& q) {
         TBitmap& b = q.Picture.Bitmap();
         for (int y = 0; y < b.Height(); ++y)
           for (int x = 0; x < b.Width(); ++x) b.ScanLine(y)[3 * x + 2] = 255, b.ScanLine(y)[3 * x + 1] = 0;
       }},
      {"GaussianBlur 0 acts as 1", 13, 10, [](TQuibrel& q) { q.qb_GaussianBlur(0); },
       [](TQuibrel& q) { q.qb_GaussianBlur(1); }},
      {"GaussianBlur above 40 acts as 40", 13, 10, [](TQuibrel& q) { q.qb_GaussianBlur(255); },
       [](TQuibrel& q) { q.qb_GaussianBlur(40); }},
      {"GaussianBlur leaves a one-row picture alone", 9, 1, [](TQuibrel& q) { q.qb_GaussianBlur(255); }, Nothing},
      {"SplitBlur 0 changes nothing", 13, 10, [](TQuibrel& q) { q.qb_SplitBlur(0); }, Nothing},
      {"SplitBlur beyond the smaller side acts as that side less 1", 13, 10, [](TQuibrel& q) { q.qb_SplitBlur(255); },
       [](TQuibrel& q) { q.qb_SplitBlur(9); }},
      {"SplitBlur leaves a one-column picture alone", 1, 9, [](TQuibrel& q) { q.qb_SplitBlur(255); }, Nothing},
      {"FindEdges above 7 changes nothing", 13, 10, [](TQuibrel& q) {
         q.qb_FindEdges(TCompassDirection(8));
         q.qb_FindEdges(TCompassDirection(255));
       },
       Nothing},
      {"colour Emboss above direction 7 changes nothing", 13, 10,
       [](TQuibrel& q) { q.qb_Emboss(255, TCompassDirection(8), true); }, Nothing},
      {"grey Emboss above direction 7 only greys", 13, 10,
       [](TQuibrel& q) { q.qb_Emboss(3, TCompassDirection(255), false); },
       [](TQuibrel& q) { q.qb_GrayScale(); }},
      {"RuggedRustyEmboss takes the low 8 bits of AMOUNT", 13, 10,
       [](TQuibrel& q) { q.qb_RuggedRustyEmboss(cdLeft, 257, 60, true); },
       [](TQuibrel& q) { q.qb_RuggedRustyEmboss(cdLeft, 1, 60, true); }},
      {"RuggedRustyEmboss AMOUNT INT_MIN embosses as 0", 13, 10,
       [](TQuibrel& q) { q.qb_RuggedRustyEmboss(cdUpRight, INT_MIN, 0, false); },
       [](TQuibrel& q) { q.qb_RuggedRustyEmboss(cdUpRight, 0, 0, false); }},
      {"TopographicalEmboss with a step below 2 is a plain emboss", 13, 10,
       [](TQuibrel& q) { q.qb_TopographicalEmboss(cdUp, false, 3, INT_MIN); },
       [](TQuibrel& q) { q.qb_Emboss(3, cdUp, false); }},
      {"TopographicalEmboss with a step above 255 posterizes with 255", 13, 10,
       [](TQuibrel& q) { q.qb_TopographicalEmboss(cdDownLeft, true, 1, INT_MAX); },
       [](TQuibrel& q) { q.qb_TopographicalEmboss(cdDownLeft, true, 1, 255); }},
      {"Contrast 0 changes nothing", 13, 10, [](TQuibrel& q) { q.qb_Contrast(0); }, Nothing},
      {"Contrast -255 gives 127 everywhere", 13, 10, [](TQuibrel& q) { q.qb_Contrast(-255); }, FillWith(kGrey127)},
      {"Brightness past 255 gives white", 13, 10, [](TQuibrel& q) { q.qb_Brightness(INT_MAX); }, FillWith(clWhite)},
      {"Brightness past -255 gives black", 13, 10, [](TQuibrel& q) { q.qb_Brightness(INT_MIN); }, FillWith(clBlack)},
      {"AddColorNoise 0 and 1 change nothing", 13, 10, [](TQuibrel& q) {
         q.qb_AddColorNoise(0);
         q.qb_AddColorNoise(1);
       },
       Nothing},
      {"AddMonoNoise 0 and 1 change nothing", 13, 10, [](TQuibrel& q) {
         q.qb_AddMonoNoise(0);
         q.qb_AddMonoNoise(1);
       },
       Nothing},
      {"Saturation 0 changes nothing", 13, 10, [](TQuibrel& q) { q.qb_Saturation(0); }, Nothing},
      {"Mosaic 1 or less changes nothing", 13, 10,
       [](TQuibrel& q) {
         for (std::int32_t size : {INT_MIN, -1, 0, 1}) q.qb_Mosaic(size);
       }, Nothing},
      {"Mosaic larger than the picture fills it with the top-left colour", 13, 10,
       [](TQuibrel& q) { q.qb_Mosaic(INT_MAX); }, [](TQuibrel& q) { q.Picture.Bitmap().Fill(TopLeft(q)); }},
      {"Solarize 300 wraps to 118 percent, which acts as 100", 13, 10, [](TQuibrel& q) { q.qb_Solarize(300); },
       [](TQuibrel& q) { q.qb_Solarize(255); }},
      {"Solarize 700 wraps to 19 percent", 13, 10, [](TQuibrel& q) { q.qb_Solarize(700); },
       [](TQuibrel& q) { q.qb_Solarize(48); }},
      {"Solarize -10 wraps to 252 percent, which acts as 100", 13, 10, [](TQuibrel& q) { q.qb_Solarize(-10); },
       [](TQuibrel& q) { q.qb_Solarize(255); }},
      {"Posterize 1 or less changes nothing", 13, 10,
       [](TQuibrel& q) {
         for (std::int32_t step : {INT_MIN, -1, 0, 1}) q.qb_Posterize(step);
       },
       Nothing},
      {"Posterize above 255 acts as 255", 13, 10, [](TQuibrel& q) { q.qb_Posterize(INT_MAX); },
       [](TQuibrel& q) { q.qb_Posterize(255); }},
      {"PencilDrawing INACCURACY 0 acts as 1", 13, 10, [](TQuibrel& q) { q.qb_PencilDrawing(255, 0); },
       [](TQuibrel& q) { q.qb_PencilDrawing(255, 1); }},
      {"MonoBrushDrawing bounds every BRUSHWIDTH from 16 to 250 at 20", 13, 10,
       [](TQuibrel& q) { q.qb_MonoBrushDrawing(kBrick, clWhite, 250, 128, 30); },
       [](TQuibrel& q) { q.qb_MonoBrushDrawing(kBrick, clWhite, 16, 128, 30); }},
      {"DrawBrushStrokes ALPHA above 100 acts as 100", 13, 10,
       [](TQuibrel& q) { q.qb_DrawBrushStrokes(kBrick, clWhite, 4, 40, 10, 20, 30, 60, 2, 255); },
       [](TQuibrel& q) { q.qb_DrawBrushStrokes(kBrick, clWhite, 4, 40, 10, 20, 30, 60, 2, 100); }},
      {"DrawBrushStrokes DIRECTION above 2 draws no strokes", 13, 10,
       [](TQuibrel& q) { q.qb_DrawBrushStrokes(kBrick, kGrey127, INT_MAX, 40, 10, 20, 30, INT_MAX, 3, 100); },
       FillWith(kGrey127)},
      {"DrawBrushStrokes with a negative stroke count draws none", 13, 10,
       [](TQuibrel& q) { q.qb_DrawBrushStrokes(kBrick, kGrey127, INT_MAX, 40, 10, 20, 30, INT_MIN, 0, 100); },
       FillWith(kGrey127)},
      {"DrawBrushStrokes densities past the stroke bound act as the bound", 40, 30,
       [](TQuibrel& q) { q.qb_DrawBrushStrokes(kBrick, clWhite, INT_MAX, 40, 10, 20, 30, INT_MAX, 0, 100); },
       [](TQuibrel& q) {
         q.qb_DrawBrushStrokes(kBrick, clWhite, INT_MAX, 40, 10, 20, 30, kMaxPassesPerAreaUnit, 0, 100);
       }},
      {"DrawBrushStrokes crossing pairs past the stroke bound act as the bound", 40, 30,
       [](TQuibrel& q) { q.qb_DrawBrushStrokes(kBrick, clWhite, 1000, 40, 10, 20, INT_MAX, INT_MAX, 2, 60); },
       [](TQuibrel& q) {
         q.qb_DrawBrushStrokes(kBrick, clWhite, 1000, 40, 10, 20, INT_MAX, 2 * kMaxPassesPerAreaUnit, 2, 60);
       }},
      {"AddAlphaGradient ALPHA 0 acts as 1", 13, 10,
       [](TQuibrel& q) { q.qb_AddAlphaGradient(clBlack, clWhite, 0, gsEllipse); },
       [](TQuibrel& q) { q.qb_AddAlphaGradient(clBlack, clWhite, 1, gsEllipse); }},
      {"AddAlphaGradient above shape 16 paints plain SOURCECOLOR", 13, 10,
       [](TQuibrel& q) { q.qb_AddAlphaGradient(kBrick, clWhite, 255, TGradientShape(17)); }, FillWith(kBrick)},
      {"Interlaced widths of 0 act as 1", 13, 10, [](TQuibrel& q) { q.qb_Interlaced(kBrick, 0, 0, 50); },
       [](TQuibrel& q) { q.qb_Interlaced(kBrick, 1, 1, 50); }},
      {"AlphaBlend ALPHA above 100 acts as 100", 13, 10,
       [&tile](TQuibrel& q) { q.qb_AlphaBlend(tile, 255); }, [&tile](TQuibrel& q) { q.qb_AlphaBlend(tile, 100); }},
      {"AddSimpleFrame WIDTH at or below 0 acts as 1", 13, 10,
       [](TQuibrel& q) { q.qb_AddSimpleFrame(INT_MIN, 100, kBrick, gsRect); },
       [](TQuibrel& q) { q.qb_AddSimpleFrame(1, 100, kBrick, gsRect); }},
      {"AddSimpleFrame WIDTH past the band limit acts as the limit", 13, 10,
       [](TQuibrel& q) { q.qb_AddSimpleFrame(INT_MAX, 255, kBrick, gsRect); },
       [](TQuibrel& q) { q.qb_AddSimpleFrame(5, 100, kBrick, gsRect); }},
      {"AddGradientFrame WIDTH past the band limit acts as the limit", 13, 10,
       [](TQuibrel& q) { q.qb_AddGradientFrame(INT_MAX, 70, clBlack, kBrick, gsLeft, true); },
       [](TQuibrel& q) { q.qb_AddGradientFrame(13, 70, clBlack, kBrick, gsLeft, true); }},
      {"AddArtisticFrame above type 14 gives a white frame", 13, 10,
       [](TQuibrel& q) { q.qb_AddArtisticFrame(3, 100, gsRoundRect, TFrameType(15), false); },
       [](TQuibrel& q) { q.qb_AddSimpleFrame(3, 100, clWhite, gsRoundRect); }},
      {"AddBitmapFrame WIDTH at or below 0 acts as 1", 13, 10,
       [&tile](TQuibrel& q) { q.qb_AddBitmapFrame(tile, -7, 100, gsUp, false); },
       [&tile](TQuibrel& q) { q.qb_AddBitmapFrame(tile, 1, 100, gsUp, false); }},
      {"TileBitmap with a one-pixel tile fills the picture with it", 13, 10,
       [&one_pixel](TQuibrel& q) { q.qb_TileBitmap(q.Picture.Bitmap(), one_pixel); }, FillWith(kBrick)},
  };
  for (const Clamp& c : clamps) {
    SCOPED_TRACE(std::string(c.what) + ", " + GetParam().name);
    TQuibrel tried, expected;
    MakeNoise(tried.Picture.Bitmap(), c.width, c.height, 21);
    MakeNoise(expected.Picture.Bitmap(), c.width, c.height, 21);
    RandSeed = 0;
    c.call(tried);
    RandSeed = 0;
    c.acts_as(expected);
    EXPECT_TRUE(SamePixels(tried.Picture.Bitmap(), expected.Picture.Bitmap()));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryEngineSetting, ExtremeArgumentsTest, testing::ValuesIn(kEngineSettings),
                         [](const testing::TestParamInfo<EngineSetting>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
}  // namespace qb
