/*
 * Checks how a picture is fitted into a box of 204 by 153 pixels, from the arithmetic up to the
 * finished pixels. Sizes and the stored scale are compared with worked values. The picture test
 * rebuilds the expected result by hand, a stretch followed by a softening pass, and a picture that
 * already fits must come through unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "component/fit.h"
#include "test_support.h"

namespace qb {
namespace {

using test::MakeNoise;
using test::SamePixels;

TEST(FitTest, FittedSizesOfTheWindowsExamples) {
  struct Case {
    int w, h, fw, fh;
    bool reduced;
  };
  // 205x153 scales by 204 / 205, so its height of 152.25 becomes 152. For 1x100000 the width would
  // round to 0 and is kept at 1.
  const Case cases[] = {
      {640, 480, 204, 153, true}, {800, 400, 204, 102, true}, {153, 204, 115, 153, true},
      {204, 153, 204, 153, false}, {100, 80, 100, 80, false},  {205, 153, 204, 152, true},
      {6000, 4000, 204, 136, true}, {1, 100000, 1, 153, true},
  };
  for (const Case& c : cases) {
    const FittedSize f = FitSize(c.w, c.h);
    EXPECT_EQ(f.Width, c.fw) << c.w << "x" << c.h;
    EXPECT_EQ(f.Height, c.fh) << c.w << "x" << c.h;
    EXPECT_EQ(f.Reduced, c.reduced) << c.w << "x" << c.h;
  }
  EXPECT_THROW(FitSize(0, 10), EQuibrelError);
}

// The factor is kept to a 40-bit significand: 204 / 800 rounds to a value
// slightly above 0.255, 153 / 204 = 0.75 is exact.
TEST(FitTest, ScaleIsStoredWithA40BitSignificand) {
  const long double s = FitScale(800, 400);
  EXPECT_NE(s, 204.0L / 800.0L);
  EXPECT_NEAR(double(s), 0.255, 1e-12);
  // 0.255 lies between 1/4 and 1/2, where the last of 40 bits is worth 2^-41, so this product has
  // to be whole.
  long double scaled = s * (1LL << 42);
  EXPECT_EQ(scaled, std::nearbyint(scaled));
  EXPECT_EQ(FitScale(153, 204), 0.75L);
  EXPECT_EQ(FitScale(20, 10), 1.0L);
}

TEST(FitTest, ReducedPicturesAreStretchedThenSoftened) {
  TBitmap loaded;
  MakeNoise(loaded, 640, 480, 1);
  TQuibrel q;
  EXPECT_TRUE(FitPicture(q, loaded).Reduced);
  TQuibrel expected;
  expected.Picture.Bitmap().SetSize(204, 153);
  expected.Picture.Bitmap().Canvas().StretchDraw(Rect(0, 0, 204, 153), loaded);
  expected.qb_AntiAlias();
  EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), expected.Picture.Bitmap()));

  TBitmap small;
  MakeNoise(small, 100, 80, 2);
  EXPECT_FALSE(FitPicture(q, small).Reduced);
  EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), small));
}

}  // namespace
}  // namespace qb
