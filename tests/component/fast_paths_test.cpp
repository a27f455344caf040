// Every operation through the reference loops and through the fast paths, on
// one and on two threads: the bytes, the size, the pixel format, the caller's
// bitmaps, any refusal and the generator's final seed must all agree.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "component/blend.h"
#include "quibrel/component.h"
#include "quibrel/effects.h"
#include "component/schedule.h"
#include "component/tone.h"
#include "quibrel/picture_file.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Bytes;
using test::MakeNoise;

// The caller's bitmaps an operation may take (overlay, tile, frame texture),
// made afresh for every run because some operations convert or resize them.
struct Inputs {
  // The sizes lie on both sides of the pictures under test: large covers each of the random ones
  // but not the photograph. No pixels are ever put into empty.
  TBitmap small, large, tile, empty;
  Inputs() {
    // Fixed seeds give the same contents each time, which lets the caller's bitmaps be compared
    // between runs.
    MakeNoise(small, 5, 3, 71);
    MakeNoise(large, 90, 70, 72);
    MakeNoise(tile, 7, 4, 73);
  }
};

using Operation = std::function<void(TQuibrel&, Inputs&)>;

// One operation with its arguments bound in. It is run several times for each picture, so it must
// not carry results from one run to the next.
struct Case {
  std::string name;
  Operation run;
};

// Every declared effect with its default arguments, the tile standing for
// every picture argument.
void AddDeclaredDefaults(std::vector<Case>& cases) {
  for (const EffectDecl& effect : Effects()) {
    std::vector<EffectArg> args = effect.DefaultArguments();
    // The effect is captured by reference, so the declarations have to outlive the cases. The
    // arguments are a copy owned by the lambda, which is mutable because each run changes them.
    cases.push_back({std::string(effect.name) + " defaults", [&effect, args](TQuibrel& q, Inputs& in) mutable {
                       // Bound anew on every run, because the tile of the previous run is gone
                       // with its Inputs. The empty deleter leaves ownership with Inputs; a normal
                       // one would delete a member.
                       for (EffectArg& arg : args)
                         if (!arg.path.empty()) arg.bitmap = std::shared_ptr<TBitmap>(&in.tile, [](TBitmap*) {});
                       // Calls the declared function directly instead of EffectCall::Apply, with
                       // the bitmaps already in place.
                       effect.apply(q, args);
                     }});
  }
}

// The declared defaults, then the operations with values chosen to reach
// every regime of their arithmetic.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  AddDeclaredDefaults(cases);
  // Takes the operation by value and moves it into the list, so a case does not depend on the loop
  // that made it.
  auto add = [&](const std::string& name, Operation run) { cases.push_back({name, std::move(run)}); };
  using Q = TQuibrel;
  using I = Inputs;
  // Ordinary shifts, then the limits of 32 bits, then shifts larger than a byte's whole span.
  for (auto [r, g, b] : {std::array{40, 0, -40}, std::array{INT_MAX, INT_MIN, 1}, std::array{300, -300, 7}})
    add("ChangeRgb " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b),
        [=](Q& q, I&) { q.qb_ChangeRgb(r, g, b); });
  add("AntiAlias", [](Q& q, I&) { q.qb_AntiAlias(); });
  add("GrayScale", [](Q& q, I&) { q.qb_GrayScale(); });
  add("Laplace", [](Q& q, I&) { q.qb_Laplace(); });
  add("HiPass", [](Q& q, I&) { q.qb_HiPass(); });
  add("Sharpen", [](Q& q, I&) { q.qb_Sharpen(); });
  add("Soften", [](Q& q, I&) { q.qb_Soften(); });
  add("SoftenLess", [](Q& q, I&) { q.qb_SoftenLess(); });
  // Directions 0 and 7 are the ends of the compass; 8 lies past them.
  for (int d : {0, 3, 7, 8})
    add("FindEdges " + std::to_string(d), [=](Q& q, I&) { q.qb_FindEdges(TCompassDirection(d)); });
  add("Blur", [](Q& q, I&) { q.qb_Blur(); });
  for (int a : {0, 3, 40, 200})
    add("GaussianBlur " + std::to_string(a), [=](Q& q, I&) { q.qb_GaussianBlur(std::uint8_t(a)); });
  for (int a : {0, 1, 3, 7, 16, 40, 255})
    add("SplitBlur " + std::to_string(a), [=](Q& q, I&) { q.qb_SplitBlur(std::uint8_t(a)); });
  add("EdgeEnhance", [](Q& q, I&) { q.qb_EdgeEnhance(); });
  add("DraftOutlines", [](Q& q, I&) { q.qb_DraftOutlines(); });
  add("Invert", [](Q& q, I&) { q.qb_Invert(); });
  add("Chalk", [](Q& q, I&) { q.qb_Chalk(); });
  for (auto [amount, direction, color] : {std::tuple{2, 0, false}, std::tuple{255, 5, true}, std::tuple{100, 7, false},
                                          std::tuple{3, 9, true}})
    add("Emboss " + std::to_string(amount) + "," + std::to_string(direction) + "," + std::to_string(color),
        [=](Q& q, I&) { q.qb_Emboss(std::uint8_t(amount), TCompassDirection(direction), color); });
  // The amount counts by its low byte, so 300 acts as 44 and INT_MIN as 0. The roughness covers a
  // negative value and the largest one.
  for (auto [direction, amount, roughness, rusty] :
       {std::tuple{0, 2, 60, true}, std::tuple{3, 300, -5, false}, std::tuple{6, INT_MIN, INT_MAX, true}})
    add("RuggedRustyEmboss " + std::to_string(direction) + "," + std::to_string(amount) + "," +
            std::to_string(roughness),
        [=](Q& q, I&) { q.qb_RuggedRustyEmboss(TCompassDirection(direction), amount, roughness, rusty); });
  // Steps 0 and -7 skip the rounding of levels, so these cases reach the emboss with the picture
  // untouched.
  for (auto [direction, color, amount, step] :
       {std::tuple{0, false, 2, 40}, std::tuple{4, true, 200, 0}, std::tuple{2, false, 1, -7}})
    add("TopographicalEmboss " + std::to_string(direction) + "," + std::to_string(amount) + "," + std::to_string(step),
        [=](Q& q, I&) { q.qb_TopographicalEmboss(TCompassDirection(direction), color, std::uint8_t(amount), step); });
  // Weights for each arithmetic: 16-bit lanes, at their limits, 32-bit lanes,
  // and beyond them; divisors of either sign, larger than every sum, and 0.
  const std::vector<std::pair<std::array<std::int32_t, 9>, std::int32_t>> filters = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 45},
      {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1},
      {{-3, 7, -2, 9, -11, 4, 1, -6, 2}, -7},
      {{7, 7, 7, 7, 7, 7, 7, 7, 7}, 1},
      {{7, 7, 7, 7, 8, 7, 7, 7, 7}, 1},
      {{-128, 0, 0, 0, 0, 0, 0, 0, 0}, -3},
      {{-128, 0, 0, 0, 1, 0, 0, 0, 0}, 2},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 100000},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1}, INT_MIN},
      {{30000, -1, 2, -3, 4, -5, 6, -7, 8}, 777},
      {{3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000}, 13},
      {{INT_MAX, 0, 0, 0, INT_MIN, 0, 0, 0, 5}, -1},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
  };
  // A weight of -128 reaches at most -128 × 255 = -32640, inside 16 bits. Adding a weight of 1
  // brings the absolute total to 129, and 129 × 255 = 32895 no longer fits. Nine weights of 3000
  // reach 6885000 and need 32 bits; INT_MAX times a byte needs more.
  for (const auto& [kernel, divisor] : filters) {
    std::string name = "CustomFilter";
    for (std::int32_t k : kernel) name += " " + std::to_string(k);
    // Copies the weights and divisor, since the filter list ends with this function and the cases
    // do not.
    add(name + " / " + std::to_string(divisor), [=](Q& q, I&) { q.qb_CustomFilter(kernel, divisor); });
  }
  // INT_MIN is included because it has no positive counterpart in 32 bits, so code that negates
  // the value or takes its absolute value has to allow for it.
  for (int v : {40, -30, 0, 255, INT_MAX, INT_MIN})
    add("Contrast " + std::to_string(v), [=](Q& q, I&) { q.qb_Contrast(v); });
  for (int v : {40, -300, INT_MIN}) add("Brightness " + std::to_string(v), [=](Q& q, I&) { q.qb_Brightness(v); });
  // 70000 is past 16 bits, so an amount cut down to that width would show up as different noise.
  for (int a : {60, 0, 1, 255, 70000, -1, INT_MIN, INT_MAX}) {
    add("AddColorNoise " + std::to_string(a), [=](Q& q, I&) { q.qb_AddColorNoise(a); });
    add("AddMonoNoise " + std::to_string(a), [=](Q& q, I&) { q.qb_AddMonoNoise(a); });
  }
  for (int v : {64, -128, 0, 300, INT_MAX, INT_MIN})
    add("Saturation " + std::to_string(v), [=](Q& q, I&) { q.qb_Saturation(v); });
  // Sizes 1000 and INT_MAX exceed every tested picture, while 0 and -5 are no usable block size.
  for (int s : {8, 1, 0, 3, 1000, INT_MAX, -5}) add("Mosaic " + std::to_string(s), [=](Q& q, I&) { q.qb_Mosaic(s); });
  for (int v : {128, 0, 255, 1000, -7}) add("Solarize " + std::to_string(v), [=](Q& q, I&) { q.qb_Solarize(v); });
  for (int s : {40, 0, 1, 255, 300, -3}) add("Posterize " + std::to_string(s), [=](Q& q, I&) { q.qb_Posterize(s); });
  add("PencilDrawing 255,150", [](Q& q, I&) { q.qb_PencilDrawing(255, 150); });
  add("PencilDrawing 0,0", [](Q& q, I&) { q.qb_PencilDrawing(0, 0); });
  add("MonoBrushDrawing", [](Q& q, I&) { q.qb_MonoBrushDrawing(RGB(48, 80, 192), clWhite, 5, 128, 30); });
  add("MonoBrushDrawing extremes", [](Q& q, I&) { q.qb_MonoBrushDrawing(clBlack, clBlack, 255, 255, 255); });
  for (int direction : {0, 1, 2, 3})
    add("DrawBrushStrokes " + std::to_string(direction), [=](Q& q, I&) {
      q.qb_DrawBrushStrokes(RGB(32, 64, 128), clWhite, 4, 40, 10, 20, 30, 60, std::uint8_t(direction),
                            direction == 1 ? 100 : 60);
    });
  // The third argument rises with the shape, from 0 to 17 × 7 = 119, so the last shapes also get
  // values above 100.
  for (int shape = 0; shape <= 17; ++shape)
    add("AddAlphaGradient " + std::to_string(shape), [=](Q& q, I&) {
      q.qb_AddAlphaGradient(RGB(250, 10, 30), RGB(5, 200, 90), std::uint8_t(shape * 7), TGradientShape(shape));
    });
  // Covers a zero gap between lines, then zero line height together with zero alpha.
  for (auto [line, space, alpha] : {std::tuple{1, 1, 50}, std::tuple{3, 0, 100}, std::tuple{0, 5, 0}})
    add("Interlaced " + std::to_string(line) + "," + std::to_string(space), [=](Q& q, I&) {
      q.qb_Interlaced(RGB(200, 0, 40), std::uint8_t(line), std::uint8_t(space), std::uint8_t(alpha));
    });
  for (int a : {5, 0, 1, 255}) add("Spray " + std::to_string(a), [=](Q& q, I&) { q.qb_Spray(std::uint8_t(a)); });
  add("HorizontalMirror", [](Q& q, I&) { q.qb_HorizontalMirror(); });
  add("VerticalMirror", [](Q& q, I&) { q.qb_VerticalMirror(); });
  for (int shape : {0, 1, 2, 3, 5, 9, 12, 16, 17}) {
    const auto s = TGradientShape(shape);
    // The cast to a byte wraps for the higher shapes: 40 × 9 = 360 arrives as 104.
    add("AddSimpleFrame " + std::to_string(shape),
        [=](Q& q, I&) { q.qb_AddSimpleFrame(shape + 1, std::uint8_t(40 * shape), RGB(240, 30, 60), s); });
    // Widths run from 0 to 34, so on the small pictures the frame is wider than the picture
    // itself.
    add("AddGradientFrame " + std::to_string(shape), [=](Q& q, I&) {
      q.qb_AddGradientFrame(2 * shape, 100, clBlack, RGB(255, 128, 0), s, shape % 2 == 0);
    });
    add("AddBitmapFrame " + std::to_string(shape),
        [=](Q& q, I& in) { q.qb_AddBitmapFrame(in.tile, 3, 90, s, shape % 2 == 1); });
  }
  // Doubling this width, as for two opposite sides, would overflow 32 bits.
  add("AddSimpleFrame huge width", [](Q& q, I&) { q.qb_AddSimpleFrame(INT_MAX, 100, clWhite, gsRect); });
  add("AddGradientFrame negative width",
      [](Q& q, I&) { q.qb_AddGradientFrame(-4, 100, clWhite, clBlack, gsEllipse, false); });
  // The type stays below 17, so the remainder changes nothing and each frame type is paired with
  // the shape of the same number.
  for (int type = 0; type <= 15; ++type)
    add("AddArtisticFrame " + std::to_string(type), [=](Q& q, I&) {
      q.qb_AddArtisticFrame(4, 100, TGradientShape(type % 17), TFrameType(type), type % 2 == 0);
    });
  // An operation may refuse an empty tile; RunCase records the message, and both modes must then
  // refuse alike.
  add("AddBitmapFrame empty tile", [](Q& q, I& in) { q.qb_AddBitmapFrame(in.empty, 3, 90, gsRect, false); });
  for (int alpha : {0, 50, 100, 200}) {
    add("AlphaBlend smaller " + std::to_string(alpha),
        [=](Q& q, I& in) { q.qb_AlphaBlend(in.small, std::uint8_t(alpha)); });
    add("AlphaBlend larger " + std::to_string(alpha),
        [=](Q& q, I& in) { q.qb_AlphaBlend(in.large, std::uint8_t(alpha)); });
  }
  // Source and destination are the same bitmap, so a loop that reads pixels it has already written
  // would give itself away.
  add("AlphaBlend itself", [](Q& q, I&) { q.qb_AlphaBlend(q.Picture.Bitmap(), 37); });
  add("TileBitmap", [](Q& q, I& in) { q.qb_TileBitmap(q.Picture.Bitmap(), in.tile); });
  // Writes into the caller's bitmap instead of the component's, so the result is seen through
  // caller_bytes.
  add("TileBitmap onto another", [](Q& q, I& in) { q.qb_TileBitmap(in.large, in.tile); });
  add("TileBitmap empty tile", [](Q& q, I& in) { q.qb_TileBitmap(q.Picture.Bitmap(), in.empty); });
  return cases;
}

// Everything a run leaves behind.
struct Outcome {
  int width = 0, height = 0;
  TPixelFormat format = TPixelFormat::pfDevice;
  std::vector<std::uint8_t> bytes, caller_bytes;
  std::uint32_t seed = 0;
  // Stays empty when the operation completes, so a refusal in just one mode counts as a
  // difference.
  std::optional<std::string> error;

  // The defaulted comparison covers every member, including any added later.
  bool operator==(const Outcome&) const = default;
};

// Builds the inputs, component and seed afresh, so runs of the same case differ by mode and thread
// count alone. Both settings are global and stay in force after the return.
Outcome RunCase(const Case& c, const TBitmap& picture, EngineMode mode, int threads) {
  SetEngineMode(mode);
  SetThreadCount(threads);
  Inputs inputs;
  TQuibrel q;
  q.Picture.Bitmap().Assign(picture);
  // The seed read at the end reveals a path that draws more or fewer numbers, even where the
  // pixels happen to agree.
  RandSeed = 0x2468ACE1u;
  Outcome o;
  // An exception is part of the outcome and not a failure by itself. The state is still collected
  // afterwards, so whatever a refused operation leaves behind has to match as well.
  try {
    c.run(q, inputs);
  } catch (const std::exception& e) {
    o.error = e.what();
  }
  const TBitmap& b = q.Picture.Bitmap();
  o.width = b.Width();
  o.height = b.Height();
  o.format = b.PixelFormat();
  o.bytes = Bytes(b);
  for (const TBitmap* caller : {&inputs.small, &inputs.large, &inputs.tile}) {
    const auto bytes = Bytes(*caller);
    o.caller_bytes.insert(o.caller_bytes.end(), bytes.begin(), bytes.end());
    // The format is stored beside the bytes, so a conversion of a caller's bitmap is compared too.
    o.caller_bytes.push_back(std::uint8_t(caller->PixelFormat()));
  }
  o.seed = RandSeed;
  return o;
}

// Compares the engine's modes under settings that are global. They are put back after each test,
// because a leftover reference mode or threshold would carry over into the tests that follow.
class FastPathsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetParallelThreshold(0); }  // split even the smallest pictures
  void TearDown() override {
    SetEngineMode(EngineMode::Fast);
    SetThreadCount(0);
    SetParallelThreshold(-1);
  }

  // One reference run on a single thread is the yardstick for both fast runs. A mismatch on one
  // thread points to the fast arithmetic, one on two threads alone to the splitting of the work.
  static void ExpectSameEverywhere(const TBitmap& picture, const std::string& picture_name) {
    for (const Case& c : Cases()) {
      SCOPED_TRACE(c.name + " on " + picture_name);
      const Outcome reference = RunCase(c, picture, EngineMode::Reference, 1);
      for (int threads : {1, 2}) EXPECT_TRUE(RunCase(c, picture, EngineMode::Fast, threads) == reference) << threads;
    }
  }

  // Whether `run` gives the same pixels through the reference loops and
  // through the fast paths, each starting from a copy of `start`.
  static bool SameInBothModes(const TBitmap& start, const std::function<void(TBitmap&)>& run) {
    // Two separate copies are needed because run changes its bitmap in place. The thread count is
    // left as the caller set it, and fast mode stays on afterwards.
    TBitmap reference, fast;
    reference.Assign(start);
    fast.Assign(start);
    SetEngineMode(EngineMode::Reference);
    run(reference);
    SetEngineMode(EngineMode::Fast);
    run(fast);
    return test::SamePixels(fast, reference);
  }
};

// Widths just below, at and just above 16, 32 and 64 exercise loops that take pixels in blocks,
// with and without a remainder. Single rows and columns have no inner pixels, and 0 × 0 has none
// at all.
TEST_F(FastPathsTest, RandomPicturesOfAwkwardSizes) {
  const std::pair<int, int> sizes[] = {{1, 1},  {1, 9},  {9, 1},  {2, 2},  {3, 5},  {15, 4}, {16, 3}, {17, 5},
                                       {31, 2}, {32, 3}, {33, 7}, {63, 2}, {64, 3}, {65, 4}, {7, 40}, {0, 0}};
  for (auto [w, h] : sizes) {
    TBitmap picture;
    // The seed depends on the size, for example 17005 for 17 × 5, so the pictures do not share one
    // noise pattern.
    MakeNoise(picture, w, h, std::uint32_t(1000 * w + h));
    ExpectSameEverywhere(picture, std::to_string(w) + "x" + std::to_string(h));
  }
}

// The luminance shortcut decides ties by the extended-precision sum; every
// one of the 2^24 colours, ties included, must come out as the reference's.
TEST_F(FastPathsTest, GrayscaleOfEveryColour) {
  // 4096 × 4096 is 2^24, one pixel for each colour.
  TBitmap all(4096, 4096);
  for (int y = 0; y < 4096; ++y) {
    std::uint8_t* row = all.ScanLine(y);
    for (int x = 0; x < 4096; ++x) {
      // Numbers the pixels row by row and spreads the number over the three channels: row 1,
      // column 2 is 4098, stored as 2, 16, 0. No two pixels get the same colour.
      const std::uint32_t colour = std::uint32_t(y) * 4096 + std::uint32_t(x);
      row[3 * x] = std::uint8_t(colour);
      row[3 * x + 1] = std::uint8_t(colour >> 8);
      row[3 * x + 2] = std::uint8_t(colour >> 16);
    }
  }
  SetThreadCount(2);
  EXPECT_TRUE(SameInBothModes(all, [](TBitmap& picture) { GrayscaleBitmap(picture); }));
}

// The blends' 16-bit arithmetic against the reference's for every pair of
// bytes: each share of the uniform blend, each weight of the masked one.
TEST_F(FastPathsTest, BlendsOfEveryPairOfBytes) {
  TBitmap base(256, 256), overlay(256, 256);
  for (int a = 0; a < 256; ++a)
    for (int o = 0; o < 256; ++o) {
      // Row a of the base holds a and column o of the overlay holds o, in all three channels, so
      // position (a, o) meets each pair exactly once.
      std::memset(base.ScanLine(a) + 3 * o, a, 3);
      std::memset(overlay.ScanLine(a) + 3 * o, o, 3);
    }
  // Both runs start from an empty output, so its pixels come from the blend and not from an
  // earlier picture.
  const TBitmap nothing;
  auto both_modes = [&](const std::function<void(TBitmap&)>& blend) { return SameInBothModes(nothing, blend); };
  // Goes one step past 100 to compare the two modes on a share beyond full as well.
  for (int percent = 0; percent <= 101; ++percent)
    EXPECT_TRUE(both_modes([&](TBitmap& out) { BlendBitmaps(out, base, overlay, std::uint8_t(percent)); })) << percent;
  for (int weight = 0; weight < 256; ++weight) {
    TBitmap mask;
    // A mask of one grey level applies the same weight to all 65536 pairs at once.
    test::MakeSolid(mask, 256, 256, RGB(weight, weight, weight));
    EXPECT_TRUE(both_modes([&](TBitmap& out) { MaskBlendBitmaps(out, base, overlay, mask); })) << weight;
  }
}

// The saturation's 16-bit lanes switch to a clamp where a channel's distance
// from its mean times the factor leaves 16 bits; every distance (pixels with
// one channel c and two a) against factors on either side of each switch.
TEST_F(FastPathsTest, SaturationOfEveryDistanceFromTheMean) {
  TBitmap picture(256, 256);
  for (int c = 0; c < 256; ++c)
    for (int a = 0; a < 256; ++a) {
      std::uint8_t* p = picture.ScanLine(c) + 3 * a;
      // With a = 0 and c = 255 the mean is 85 and the largest distance 170. 170 × 192 = 32640 fits
      // in 16 bits and 170 × 193 = 32810 does not, hence that pair of factors.
      p[0] = p[1] = std::uint8_t(a);
      p[2] = std::uint8_t(c);
    }
  // Factors around 65536 catch truncation: 65537 cut to 16 bits would act as 1.
  for (std::int32_t factor : {0, 1, -1, 127, 128, 129, 192, 193, -192, -193, 255, 256, 4096, 32767, 32768, -32768,
                              65535, 65536, 65537, -65536, -65537, INT_MAX, INT_MIN}) {
    EXPECT_TRUE(SameInBothModes(picture, [=](TBitmap& out) { SaturationBitmap(out, factor); })) << factor;
  }
}

// Unlike the noise, a photograph has smooth areas and edges. It is also larger than both overlays,
// so here even the large one covers just part of the picture.
TEST_F(FastPathsTest, StoredPhotograph) {
  TBitmap photo;
  LoadPicture(test::StoredPicturePath("original-204x153.bmp"), photo);
  ExpectSameEverywhere(photo, "the photograph");
}

}  // namespace
}  // namespace qb
