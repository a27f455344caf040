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

#include "cli/arguments.h"
#include "component/quibrel.h"
#include "component/schedule.h"
#include "component/strokes.h"
#include "test_support.h"

namespace qb {
namespace {

using cli::EffectArgs;
using cli::EffectInfo;
using cli::ParamType;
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

// The values every parameter of a type is tried with.
std::vector<std::int64_t> TypeValues(const cli::Param& param) {
  switch (param.type) {
    case ParamType::Int:
      return {0, -1, 1, INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1};
    case ParamType::Byte:
      return {0, 1, 254, 255};
    case ParamType::Bool:
      return {0, 1};
    case ParamType::Color:
      return {0, 0xFFFFFF, 0xFFFFFFFF, 0x01000000};
    case ParamType::Enum: {
      const auto last = std::int64_t(param.value_names.size()) - 1;
      return {0, last, last + 1, 255};
    }
    case ParamType::Bitmap:
      break;
  }
  std::vector<std::int64_t> tiles;
  for (std::size_t i = 0; i < std::size(kTiles); ++i) tiles.push_back(std::int64_t(i));
  return tiles;
}

// Values at and just past the ranges the operations name, by operation and
// parameter index.
const std::map<std::string, std::map<std::size_t, std::vector<std::int64_t>>> kRangeEdges = {
    {"ChangeRgb", {{0, {255, 256, -255, -256}}, {1, {255, 256}}, {2, {-255, -256}}}},
    {"FindEdges", {{0, {7, 8}}}},
    {"GaussianBlur", {{0, {40, 41}}}},
    {"SplitBlur", {{0, {2, 8, 9, 10}}}},
    {"Emboss", {{0, {2}}, {1, {7, 8}}}},
    {"RuggedRustyEmboss", {{0, {7, 8}}, {1, {255, 256, 257}}, {2, {255, 256}}}},
    {"TopographicalEmboss", {{0, {7, 8}}, {3, {255, 256}}}},
    {"CustomFilter", {{0, {8421504}}, {4, {-8421504}}, {9, {2}}}},
    {"Contrast", {{0, {-255, -256, 1677721, 1677722, -16777216, -16777217}}}},
    {"Brightness", {{0, {255, 256, -255, -256}}}},
    {"AddColorNoise", {{0, {255, 256}}}},
    {"AddMonoNoise", {{0, {255, 256}}}},
    {"Saturation", {{0, {-128, -129, 128, 129}}}},
    {"Mosaic", {{0, {2, 30, 31}}}},
    {"Solarize", {{0, {255, 256, 700}}}},
    {"Posterize", {{0, {2, 255, 256}}}},
    {"MonoBrushDrawing", {{2, {15, 16, 250, 251}}}},
    {"DrawBrushStrokes", {{8, {2, 3}}, {9, {100, 101}}}},
    {"AddAlphaGradient", {{2, {100, 101}}}},
    {"Interlaced", {{3, {100, 101}}}},
    {"AddSimpleFrame", {{0, {50, 51}}, {1, {100, 101}}}},
    {"AddGradientFrame", {{0, {50, 51}}, {1, {100, 101}}}},
    {"AddArtisticFrame", {{0, {50, 51}}, {1, {100, 101}}}},
    {"AddBitmapFrame", {{1, {50, 51}}, {2, {100, 101}}}},
    {"AlphaBlend", {{1, {100, 101}}}},
};

// One call: an operation of the tool's table and its arguments, Bitmap
// arguments given as indices into kTiles.
struct Call {
  const EffectInfo* effect;
  std::vector<std::int64_t> values;
};

std::string Describe(const Call& call) {
  std::string text = call.effect->name;
  for (std::size_t i = 0; i < call.values.size(); ++i) text += (i ? "," : ":") + std::to_string(call.values[i]);
  return text;
}

// The table's example call, with the first tile for every Bitmap parameter.
Call ExampleCall(const EffectInfo& effect) {
  const cli::EffectCall parsed =
      cli::ParseEffectCall(std::string(effect.name) + (effect.params.empty() ? "" : ":") + effect.example);
  Call call{&effect, {}};
  for (std::size_t i = 0; i < effect.params.size(); ++i) {
    switch (effect.params[i].type) {
      case ParamType::Int: call.values.push_back(parsed.args.Int(i)); break;
      case ParamType::Color: call.values.push_back(parsed.args.Color(i)); break;
      case ParamType::Bool: call.values.push_back(parsed.args.Bool(i)); break;
      case ParamType::Byte:
      case ParamType::Enum: call.values.push_back(parsed.args.Byte(i)); break;
      case ParamType::Bitmap: call.values.push_back(0); break;
    }
  }
  return call;
}

// The example call with one argument at a time replaced by each of its
// hostile values, then with every argument at the first and at the last of
// its type's values at once.
std::vector<Call> HostileCalls(const EffectInfo& effect) {
  const Call example = ExampleCall(effect);
  std::vector<Call> calls = {example};
  const auto edges = kRangeEdges.find(effect.name);
  for (std::size_t i = 0; i < effect.params.size(); ++i) {
    std::vector<std::int64_t> values = TypeValues(effect.params[i]);
    if (edges != kRangeEdges.end() && edges->second.count(i)) {
      const auto& more = edges->second.at(i);
      values.insert(values.end(), more.begin(), more.end());
    }
    for (std::int64_t v : values) {
      Call call = example;
      call.values[i] = v;
      calls.push_back(call);
    }
  }
  if (!effect.params.empty()) {
    Call lowest = example, highest = example;
    for (std::size_t i = 0; i < effect.params.size(); ++i) {
      lowest.values[i] = TypeValues(effect.params[i]).front();
      highest.values[i] = TypeValues(effect.params[i]).back();
    }
    calls.push_back(lowest);
    calls.push_back(highest);
  }
  return calls;
}

EffectArgs MakeArgs(const Call& call) {
  EffectArgs args;
  for (std::size_t i = 0; i < call.values.size(); ++i) {
    if (call.effect->params[i].type != ParamType::Bitmap) {
      args.AddValue(call.values[i]);
      continue;
    }
    const TileKind& kind = kTiles[call.values[i]];
    auto tile = std::make_unique<TBitmap>();
    MakeNoise(*tile, kind.width, kind.height, 77);
    tile->SetPixelFormat(kind.format);
    args.AddBitmapSlot();
    args.SetBitmap(i, std::move(tile));
  }
  return args;
}

// Whether the operations document a refusal for this call: a custom filter
// divisor of 0, an empty tile.
bool RefusalExpected(const Call& call) {
  const std::string name = call.effect->name;
  if (name == "CustomFilter") return call.values[9] == 0;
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
  const auto& effects = cli::Effects();
  ASSERT_EQ(effects.size(), 42u);
  int calls_made = 0;
  for (const EffectInfo& effect : effects) {
    for (const Call& call : HostileCalls(effect)) {
      for (const PictureSize& size : kPictures) {
        SCOPED_TRACE(Describe(call) + " on the " + size.name + " picture, " + GetParam().name);
        TQuibrel control;
        MakeNoise(control.Picture.Bitmap(), size.width, size.height, 5);
        TBitmap before;
        before.Assign(control.Picture.Bitmap());
        const EffectArgs args = MakeArgs(call);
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
         q.qb_FindEdges(8);
         q.qb_FindEdges(255);
       },
       Nothing},
      {"colour Emboss above direction 7 changes nothing", 13, 10, [](TQuibrel& q) { q.qb_Emboss(255, 8, true); },
       Nothing},
      {"grey Emboss above direction 7 only greys", 13, 10, [](TQuibrel& q) { q.qb_Emboss(3, 255, false); },
       [](TQuibrel& q) { q.qb_GrayScale(); }},
      {"RuggedRustyEmboss takes the low 8 bits of AMOUNT", 13, 10,
       [](TQuibrel& q) { q.qb_RuggedRustyEmboss(0, 257, 60, true); },
       [](TQuibrel& q) { q.qb_RuggedRustyEmboss(0, 1, 60, true); }},
      {"RuggedRustyEmboss AMOUNT INT_MIN embosses as 0", 13, 10,
       [](TQuibrel& q) { q.qb_RuggedRustyEmboss(5, INT_MIN, 0, false); },
       [](TQuibrel& q) { q.qb_RuggedRustyEmboss(5, 0, 0, false); }},
      {"TopographicalEmboss with a step below 2 is a plain emboss", 13, 10,
       [](TQuibrel& q) { q.qb_TopographicalEmboss(2, false, 3, INT_MIN); },
       [](TQuibrel& q) { q.qb_Emboss(3, 2, false); }},
      {"TopographicalEmboss with a step above 255 posterizes with 255", 13, 10,
       [](TQuibrel& q) { q.qb_TopographicalEmboss(6, true, 1, INT_MAX); },
       [](TQuibrel& q) { q.qb_TopographicalEmboss(6, true, 1, 255); }},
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
