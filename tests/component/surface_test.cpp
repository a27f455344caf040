#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "component/surface.h"
#include "quibrel/component.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Channel;
using test::MakeGray;
using test::MakeNoise;
using test::MakeSolid;
using test::SamePixels;

TEST(RandomTest, FollowsTheLinearCongruenceFromZero) {
  RandSeed = 0;
  std::vector<int> draws;
  for (int i = 0; i < 8; ++i) draws.push_back(Random(100));
  EXPECT_EQ(draws, (std::vector<int>{0, 3, 86, 20, 27, 67, 31, 16}));
  for (std::int32_t n : {0, 1, 7, 1000000, -1, INT32_MIN}) {
    RandSeed = 0;
    EXPECT_EQ(Random(n), 0) << n;  // the first draw after start-up
  }
  RandSeed = 0;
  Random(0);
  EXPECT_EQ(RandSeed, 1u);  // every call advances, whatever N
  RandSeed = 0xFFFFFFFF;
  EXPECT_EQ(Random(-1), int32_t(0xF7F77BFB));  // N taken as unsigned: negative results
}

TEST(HelpersTest, ClampByteAndRounding) {
  const std::pair<std::int64_t, int> clamps[] = {{-5, 0}, {0, 0}, {1, 1}, {254, 254}, {255, 255}, {300, 255}};
  for (auto [in, out] : clamps) EXPECT_EQ(ClampByte(in), out) << in;
  const std::tuple<std::int64_t, std::int64_t, std::int64_t> divisions[] = {
      {50, 100, 0}, {150, 100, 2}, {-50, 100, 0}, {-150, 100, -2}, {51, 100, 1}, {-51, 100, -1}, {12750, 100, 128}};
  for (auto [n, d, q] : divisions) EXPECT_EQ(RoundHalfEvenDiv(n, d), q) << n << "/" << d;
  EXPECT_EQ(MinInt(3, -2), -2);
}

TEST(GrayscaleTest, ExtendedPrecisionDecidesTheTies) {
  struct Case {
    int r, g, b, expected;
  };
  const Case cases[] = {{0, 5, 5, 3}, {255, 0, 0, 76}, {0, 0, 50, 6}, {0, 255, 0, 150}, {0, 0, 255, 28}};
  for (const Case& c : cases) EXPECT_EQ(Luminance(c.r, c.g, c.b), c.expected) << c.r << "," << c.g << "," << c.b;
  for (int v = 0; v < 256; ++v) EXPECT_EQ(Luminance(v, v, v), v);
}

// The integer evaluation, which platforms without the x87 format use, on
// every colour against the extended-precision one. (183, 93, 43) is a tie a
// 113-bit significand rounds down.
TEST(GrayscaleTest, IntegerEvaluationMatchesExtendedPrecisionOnEveryColour) {
  EXPECT_EQ(IntegerLuminance(183, 93, 43), 115);
  if (LDBL_MANT_DIG != 64) GTEST_SKIP() << "long double lacks the 64-bit significand here";
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b)
        ASSERT_EQ(IntegerLuminance(r, g, b), std::uint8_t(std::nearbyint((0.3L * r + 0.59L * g) + 0.11L * b)))
            << r << "," << g << "," << b;
}

// Independent of the long double evaluation away from the ties: the exact
// quotient (30R + 59G + 11B) / 100 rounded to nearest.
TEST(GrayscaleTest, AgreesWithExactArithmeticAwayFromTies) {
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 7) {
        const int n = 30 * r + 59 * g + 11 * b;
        if (n % 100 == 50) continue;
        ASSERT_EQ(Luminance(r, g, b), (n + 50) / 100) << r << "," << g << "," << b;
      }
}

TEST(QuibrelTest, GrayScaleAndInvertOnPictures) {
  TQuibrel q;
  MakeGray(q.Picture.Bitmap(), 3, 1, {0, 128, 255});
  TBitmap original;
  original.Assign(q.Picture.Bitmap());
  q.qb_GrayScale();
  EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), original));
  q.qb_Invert();
  EXPECT_EQ(Channel(q.Picture.Bitmap(), 2), (std::vector<int>{255, 127, 0}));
  MakeNoise(q.Picture.Bitmap(), 5, 4, 3);
  original.Assign(q.Picture.Bitmap());
  q.qb_Invert();
  q.qb_Invert();
  EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), original));
  MakeSolid(q.Picture.Bitmap(), 1, 1, RGB(255, 0, 0));
  q.qb_GrayScale();
  EXPECT_EQ(Channel(q.Picture.Bitmap(), 0), std::vector<int>{76});
}

TEST(QuibrelTest, EffectsOnAnEmptyPictureStillRepaint) {
  TQuibrel q;
  int repaints = 0;
  q.OnInvalidate = [&] { ++repaints; };
  q.qb_GrayScale();  // the picture held no bitmap: an empty one takes its place
  q.qb_Invert();
  q.qb_Sharpen();
  EXPECT_TRUE(q.Picture.HasGraphic());
  EXPECT_TRUE(q.Picture.Bitmap().Empty());
  EXPECT_EQ(repaints, 3);
}

}  // namespace
}  // namespace qb
