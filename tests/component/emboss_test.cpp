/*
 * Checks the emboss effects on tiny pictures whose results can be worked out by hand, and the
 * compound effects against chains of their simpler steps. Each test fills the picture of a fresh
 * component, runs one effect and reads back single channels or whole pictures. A grey emboss
 * builds its relief on a base of 125, a colour emboss on the pixel itself, and uniform, noisy and
 * stepped pictures separate the two. Effects with noise draw from the global RandSeed, so it has
 * to be set before each run whose result or final seed is compared.
 */
#include <gtest/gtest.h>

#include <vector>

#include "quibrel/component.h"
#include "component/surface.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Channel;
using test::MakeGray;
using test::MakeNoise;
using test::MakeSolid;
using test::SamePixels;

// Columns 200, 150, 100 from the left: the centre pixel's left neighbours are
// 200 and its right neighbours 100, while its upper and lower ones equal it.
void MakeFalling(TBitmap& b) { MakeGray(b, 3, 3, {200, 150, 100, 200, 150, 100, 200, 150, 100}); }

// The left and right neighbours differ by 200 - 100 = 100. Direction 0 adds amount times that, so
// grey gives 125 + 100 = 225 and colour 150 + 100 = 250; direction 1 subtracts it, giving 25 and
// 50. Directions 2 and 3 compare equal neighbours and leave the base. Amount 2 gives 325 or -75,
// clamped to 255 and 0.
TEST(EmbossTest, CentrePixelOfFallingColumns) {
  struct Case {
    int amount, direction;
    bool is_color;
    int expected;
  } cases[] = {
      {1, 0, false, 225}, {1, 1, false, 25},  {1, 0, true, 250},  {1, 1, true, 50},   {1, 2, false, 125},
      {1, 3, true, 150},  {1, 4, false, 225}, {1, 5, false, 25},  {1, 6, false, 225}, {1, 7, false, 25},
      {1, 4, true, 250},  {1, 7, true, 50},   {2, 0, false, 255}, {2, 1, false, 0},   {2, 1, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "amount " << c.amount << " direction " << c.direction << " colour "
                                    << c.is_color);
    TQuibrel q;
    MakeFalling(q.Picture.Bitmap());
    q.qb_Emboss(std::uint8_t(c.amount), TCompassDirection(c.direction), c.is_color);
    // Index 4 is the middle of the nine pixels, the one whose neighbours all lie inside the
    // picture.
    for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(Channel(q.Picture.Bitmap(), channel)[4], c.expected);
  }
}

TEST(EmbossTest, UniformPictureBecomesGreyBaseOrStays) {
  // Equal neighbours cancel out, so even the largest byte amount multiplies a difference of zero.
  for (int amount : {0, 1, 2, 255}) {
    for (int direction = 0; direction < 8; ++direction) {
      SCOPED_TRACE(testing::Message() << "amount " << amount << " direction " << direction);
      TQuibrel grey, colour;
      MakeSolid(grey.Picture.Bitmap(), 4, 3, RGB(10, 200, 90));
      MakeSolid(colour.Picture.Bitmap(), 4, 3, RGB(10, 200, 90));
      TBitmap original;
      // Copied before the effect runs, because the emboss changes the component's picture in
      // place.
      original.Assign(colour.Picture.Bitmap());
      grey.qb_Emboss(std::uint8_t(amount), TCompassDirection(direction), false);
      colour.qb_Emboss(std::uint8_t(amount), TCompassDirection(direction), true);
      for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(Channel(grey.Picture.Bitmap(), channel), std::vector<int>(12, 125));
      EXPECT_TRUE(SamePixels(colour.Picture.Bitmap(), original));
    }
  }
}

// Noise makes the neighbours differ, so here the flat result comes from the zero amount and not
// from a uniform picture.
TEST(EmbossTest, AmountZeroIsFlat) {
  TQuibrel grey, colour;
  MakeNoise(grey.Picture.Bitmap(), 6, 5, 3);
  MakeNoise(colour.Picture.Bitmap(), 6, 5, 3);
  TBitmap original;
  original.Assign(colour.Picture.Bitmap());
  grey.qb_Emboss(0, cdUpRight, false);
  colour.qb_Emboss(0, cdUpRight, true);
  for (int channel = 0; channel < 3; ++channel)
    EXPECT_EQ(Channel(grey.Picture.Bitmap(), channel), std::vector<int>(30, 125));
  EXPECT_TRUE(SamePixels(colour.Picture.Bitmap(), original));
}

// No kernel above direction 7: the grey emboss only greys, the colour one
// changes nothing.
TEST(EmbossTest, DirectionAboveSevenAppliesNoKernel) {
  for (int direction : {8, 9, 255}) {
    SCOPED_TRACE(direction);
    TQuibrel grey, colour;
    MakeNoise(grey.Picture.Bitmap(), 6, 5, 4);
    MakeNoise(colour.Picture.Bitmap(), 6, 5, 4);
    TBitmap original, greyed;
    original.Assign(colour.Picture.Bitmap());
    greyed.Assign(original);
    // The expected picture keeps its grey levels; had a kernel run with amount 3, the noise would
    // show as relief around 125.
    GrayscaleBitmap(greyed);
    grey.qb_Emboss(3, TCompassDirection(direction), false);
    colour.qb_Emboss(3, TCompassDirection(direction), true);
    EXPECT_TRUE(SamePixels(grey.Picture.Bitmap(), greyed));
    EXPECT_TRUE(SamePixels(colour.Picture.Bitmap(), original));
  }
}

TEST(RuggedRustyEmbossTest, UniformPictureWithoutNoiseTurnsRust) {
  TQuibrel q;
  MakeSolid(q.Picture.Bitmap(), 4, 3, RGB(30, 60, 90));
  RandSeed = 0;
  // On a uniform picture the amount of 7 has no effect. The results below lie at 125 + 80, 125 +
  // 20 and 125 - 32 for channels 2, 1 and 0, whatever the starting colour's own values.
  q.qb_RuggedRustyEmboss(cdUp, 7, 0, true);
  EXPECT_EQ(Channel(q.Picture.Bitmap(), 2), std::vector<int>(12, 205));
  EXPECT_EQ(Channel(q.Picture.Bitmap(), 1), std::vector<int>(12, 145));
  EXPECT_EQ(Channel(q.Picture.Bitmap(), 0), std::vector<int>(12, 93));
  // Roughness 0 adds nothing, but the noise still draws once per pixel.
  std::uint32_t seed = 0;
  // Repeats the generator's step for the 4 × 3 pixels: 0 becomes 1, then 134775814, and so on. The
  // unsigned type matters, as the product has to wrap at 32 bits.
  for (int i = 0; i < 12; ++i) seed = seed * 134775813u + 1u;
  EXPECT_EQ(RandSeed, seed);
}

// Noise first, then a grey emboss with the low 8 bits of Amount.
TEST(RuggedRustyEmbossTest, NoiseThenGreyEmbossWithLowByteOfAmount) {
  // The amount counts modulo 256: 257 - 256 and -255 + 256 both give 1, and 515 - 512 gives 3.
  struct Case {
    std::int32_t amount;
    std::uint8_t acts_as;
  } cases[] = {{257, 1}, {1, 1}, {-255, 1}, {512 + 3, 3}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    TQuibrel rugged, chained;
    MakeNoise(rugged.Picture.Bitmap(), 7, 6, 5);
    MakeNoise(chained.Picture.Bitmap(), 7, 6, 5);
    RandSeed = 0;
    rugged.qb_RuggedRustyEmboss(cdDownLeft, c.amount, 40, false);
    // Reset again so that the chained run draws the same noise as the run above.
    RandSeed = 0;
    chained.qb_AddMonoNoise(40);
    chained.qb_Emboss(c.acts_as, cdDownLeft, false);
    EXPECT_TRUE(SamePixels(rugged.Picture.Bitmap(), chained.Picture.Bitmap()));
  }
}

// Steps of 1 or less, negative ones included, leave the levels alone. A noisy picture would reveal
// any level that had been rounded.
TEST(TopographicalEmbossTest, StepZeroOrOneIsPlainEmboss) {
  for (int step : {0, 1, -5}) {
    for (bool is_color : {false, true}) {
      SCOPED_TRACE(testing::Message() << "step " << step << " colour " << is_color);
      TQuibrel topo, plain;
      MakeNoise(topo.Picture.Bitmap(), 6, 5, 6);
      MakeNoise(plain.Picture.Bitmap(), 6, 5, 6);
      topo.qb_TopographicalEmboss(cdDown, is_color, 2, step);
      plain.qb_Emboss(2, cdDown, is_color);
      EXPECT_TRUE(SamePixels(topo.Picture.Bitmap(), plain.Picture.Bitmap()));
    }
  }
}

// Columns 110, 120, 130 all posterize to 100 with step 100, so the relief is
// flat; without the posterization the centre would read 105.
TEST(TopographicalEmbossTest, PosterizesBeforeEmbossing) {
  TQuibrel q;
  MakeGray(q.Picture.Bitmap(), 3, 3, {110, 120, 130, 110, 120, 130, 110, 120, 130});
  // The 105 comes from 125 + 110 - 130, the centre's two neighbours in the untouched columns.
  q.qb_TopographicalEmboss(cdLeft, false, 1, 100);
  EXPECT_EQ(Channel(q.Picture.Bitmap(), 1), std::vector<int>(9, 125));
}

// Draft outlines and split blur keep a uniform picture, the emboss makes it
// flat grey and the edge detector turns flat areas black.
TEST(ChalkTest, UniformPictureTurnsBlackAndResultIsGrey) {
  TQuibrel uniform, noisy;
  MakeSolid(uniform.Picture.Bitmap(), 5, 4, RGB(90, 20, 250));
  MakeNoise(noisy.Picture.Bitmap(), 9, 7, 2);
  uniform.qb_Chalk();
  noisy.qb_Chalk();
  for (int channel = 0; channel < 3; ++channel)
    EXPECT_EQ(Channel(uniform.Picture.Bitmap(), channel), std::vector<int>(20, 0));
  // Both other channels are compared with channel 2, so all three agree in every pixel.
  EXPECT_EQ(Channel(noisy.Picture.Bitmap(), 0), Channel(noisy.Picture.Bitmap(), 2));
  EXPECT_EQ(Channel(noisy.Picture.Bitmap(), 1), Channel(noisy.Picture.Bitmap(), 2));
}

}  // namespace
}  // namespace qb
