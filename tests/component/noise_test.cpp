/*
 * Checks noise, spray and mosaic on small pictures against exact bytes or against a copy taken
 * beforehand. The random effects draw from one shared generator state, RandSeed, so the tests set
 * it before an effect runs, and expected bytes hold only for that start and that order of draws.
 * Some cases call the bitmap functions directly, others go through TQuibrel, whose picture is
 * changed in place.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "component/noise.h"
#include "component/surface.h"
#include "quibrel/component.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Bytes;
using test::Channel;
using test::MakeGray;
using test::MakeNoise;
using test::SamePixels;

// The seed after `calls` draws from a fresh generator.
std::uint32_t SeedAfter(int calls) {
  // This overwrites the shared RandSeed and does not restore it. The bound 0 is enough because the
  // seed moves on whatever the bound is.
  RandSeed = 0;
  for (int i = 0; i < calls; ++i) Random(0);
  return RandSeed;
}

// Sixteen different greys for a 4 x 4 picture, row by row: the value is 10 * (4 * y + x), so a
// grey in a result tells which pixel it came from, as 90 is column 1 of row 2.
const std::initializer_list<int> kRamp = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};

// Two grey pixels (128) with Amount 255 on a fresh generator: the draws are
// 0, 8, 219, 51, 69, 171 and h = 127.
TEST(NoiseTest, GreyPixelsFromFreshGenerator) {
  // A result is 128 + draw - h. Colour noise draws for each byte, so 219 gives 128 + 219 - 127 =
  // 220; mono noise draws once a pixel and adds the same amount to its three bytes, so the second
  // pixel gets 8 and becomes 9.
  struct Case {
    const char* name;
    std::function<void(TBitmap&)> noise;
    std::vector<std::uint8_t> expected;  // blue, green, red of both pixels
  } cases[] = {
      {"colour", [](TBitmap& b) { ColorNoiseBitmap(b, 255); }, {1, 9, 220, 52, 70, 172}},
      {"mono", [](TBitmap& b) { MonoNoiseBitmap(b, 255); }, {1, 1, 1, 9, 9, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    MakeGray(b, 2, 1, {128, 128});
    RandSeed = 0;
    c.noise(b);
    EXPECT_EQ(Bytes(b), c.expected);
  }
}

// One call continues where the previous one left the generator.
TEST(NoiseTest, GeneratorContinuesAcrossCalls) {
  // The first call works on another picture and matters only for the draws it uses up. Colour
  // noise on one pixel takes 0, 8 and 219, so the next call starts at 51 and gives 52; mono noise
  // takes only the 0, so the next gives 128 + 8 - 127 = 9.
  struct Case {
    const char* name;
    std::function<void(TQuibrel&)> first, second;
    std::vector<std::uint8_t> second_result;
  } cases[] = {
      {"colour then colour", [](TQuibrel& q) { q.qb_AddColorNoise(255); },
       [](TQuibrel& q) { q.qb_AddColorNoise(255); }, {52, 70, 172}},
      {"colour then mono", [](TQuibrel& q) { q.qb_AddColorNoise(255); }, [](TQuibrel& q) { q.qb_AddMonoNoise(255); },
       {52, 52, 52}},
      {"mono then mono", [](TQuibrel& q) { q.qb_AddMonoNoise(255); }, [](TQuibrel& q) { q.qb_AddMonoNoise(255); },
       {9, 9, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TQuibrel a, b;
    MakeGray(a.Picture.Bitmap(), 1, 1, {128});
    MakeGray(b.Picture.Bitmap(), 1, 1, {128});
    RandSeed = 0;
    c.first(a);
    c.second(b);
    EXPECT_EQ(Bytes(b.Picture.Bitmap()), c.second_result);
  }
}

// Amounts 0 and 1 draw only zeros and h = 0, yet every draw is still made.
TEST(NoiseTest, AmountZeroOrOneChangesNothingButDraws) {
  struct Case {
    const char* name;
    std::function<void(TQuibrel&)> effect;
    int draws_per_pixel;
  } cases[] = {
      {"colour 0", [](TQuibrel& q) { q.qb_AddColorNoise(0); }, 3},
      {"colour 1", [](TQuibrel& q) { q.qb_AddColorNoise(1); }, 3},
      {"mono 0", [](TQuibrel& q) { q.qb_AddMonoNoise(0); }, 1},
      {"mono 1", [](TQuibrel& q) { q.qb_AddMonoNoise(1); }, 1},
      {"spray 0", [](TQuibrel& q) { q.qb_Spray(0); }, 3},
      {"spray 1", [](TQuibrel& q) { q.qb_Spray(1); }, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TQuibrel q;
    TBitmap original;
    MakeNoise(q.Picture.Bitmap(), 4, 3, 2);
    original.Assign(q.Picture.Bitmap());
    // Worked out before the reset below, since SeedAfter itself moves RandSeed. The 4 x 3 picture
    // has 12 pixels, so three draws a pixel make 36.
    const std::uint32_t expected_seed = SeedAfter(12 * c.draws_per_pixel);
    RandSeed = 0;
    c.effect(q);
    EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), original));
    EXPECT_EQ(RandSeed, expected_seed);
  }
}

// Amounts outside 0..255 are taken as unsigned; they must still draw once per
// byte or pixel and leave valid bytes.
TEST(NoiseTest, AmountsBeyondByteRangeDrawAsUsual) {
  for (std::int32_t amount : {-1, -2, INT32_MIN, INT32_MAX, 256, 100000}) {
    SCOPED_TRACE(amount);
    TQuibrel q;
    MakeNoise(q.Picture.Bitmap(), 3, 2, 4);
    RandSeed = 0;
    q.qb_AddColorNoise(amount);
    EXPECT_EQ(RandSeed, SeedAfter(18));
    RandSeed = 0;
    q.qb_AddMonoNoise(amount);
    EXPECT_EQ(RandSeed, SeedAfter(6));
  }
}

TEST(NoiseTest, EmptyPictureStaysEmptyWithoutDraws) {
  TQuibrel q;
  RandSeed = 0;
  q.qb_AddColorNoise(255);
  q.qb_AddMonoNoise(255);
  q.qb_Spray(255);
  EXPECT_TRUE(q.Picture.Bitmap().Empty());
  // A single draw would have moved the seed off 0.
  EXPECT_EQ(RandSeed, 0u);
}

// Horizontal displacements are applied when reading, vertical ones when
// writing, and all reads come from the unchanged picture.
TEST(SprayTest, FourByFourRampFromFreshGenerator) {
  TQuibrel q;
  MakeGray(q.Picture.Bitmap(), 4, 4, kRamp);
  RandSeed = 0;
  q.qb_Spray(10);
  // Position 1 holds 20, read from one column to the right; position 7 (column 3, row 1) holds
  // 100, which came from column 2 of row 2. Pixels are copied rather than swapped, so 20 appears
  // twice and 10 is gone.
  const std::vector<int> expected = {0, 20, 20, 30, 40, 50, 60, 100, 80, 40, 100, 110, 90, 130, 140, 150};
  for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(Channel(q.Picture.Bitmap(), channel), expected);
  EXPECT_EQ(RandSeed, SeedAfter(48));
}

TEST(MosaicTest, BlocksTakeTheirTopLeftColour) {
  // Sizes of 1 and below leave the ramp alone. Blocks start at the top left corner and are cut off
  // at the right and bottom: size 3 leaves a last column taking 30, a last row taking 120 and a
  // corner of 150. From size 4 on, one block covers the picture and all of it becomes 0.
  struct Case {
    std::int32_t size;
    std::vector<int> expected;
  } cases[] = {
      {0, kRamp},
      {1, kRamp},
      {-1, kRamp},
      {INT32_MIN, kRamp},
      {2, {0, 0, 20, 20, 0, 0, 20, 20, 80, 80, 100, 100, 80, 80, 100, 100}},
      {3, {0, 0, 0, 30, 0, 0, 0, 30, 0, 0, 0, 30, 120, 120, 120, 150}},
      {4, std::vector<int>(16, 0)},
      {5, std::vector<int>(16, 0)},
      {INT32_MAX, std::vector<int>(16, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    TQuibrel q;
    MakeGray(q.Picture.Bitmap(), 4, 4, kRamp);
    q.qb_Mosaic(c.size);
    for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(Channel(q.Picture.Bitmap(), channel), c.expected);
  }
}

TEST(MosaicTest, WholePixelsAreCopied) {
  TBitmap b, original;
  MakeNoise(b, 7, 5, 8);
  original.Assign(b);
  MosaicBitmap(b, 3);
  // Noise gives the channels different bytes, which a grey ramp cannot, so a mixed-up channel
  // would show. With blocks of 3, the pixel at column 5, row 4 must equal the one at column 3, row
  // 3.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(b.ScanLine(y)[3 * x + c], original.ScanLine(y - y % 3)[3 * (x - x % 3) + c]);
}

TEST(MosaicTest, EmptyPictureStaysEmpty) {
  TQuibrel q;
  // Size 4 is one that does change a picture, unlike sizes of 1 and below.
  q.qb_Mosaic(4);
  EXPECT_TRUE(q.Picture.Bitmap().Empty());
}

}  // namespace
}  // namespace qb
