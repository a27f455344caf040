/*
 * Checks the in-place averaging step, the two blurs built on it and the directional edge filter.
 * SplitAverage is first pinned down by worked numbers and by the limits on its offset. It then
 * serves as the reference for the blurs, which are compared with a known number of its passes. A
 * change to the averaging therefore shows in the worked examples, while a change in pass count or
 * offset shows only in the blur tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "component/blur.h"
#include "quibrel/component.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Channel;
using test::MakeGray;
using test::MakeNoise;
using test::MakeSolid;
using test::SamePixels;

// The input list only refers to its numbers, so build cases in place with braces, as the table
// below does; a case copied beyond the table's life would point at nothing.
struct AverageCase {
  const char* name;
  std::initializer_list<int> input;
  std::vector<int> expected;
};

// 4 × 4 pictures averaged in place with offset 1: each pixel reads the values
// already written above it and to its left.
TEST(SplitAverageTest, FourByFourWorkedExamples) {
  // In the ramp the first pixel is (0 + 10 + 40 + 50) / 4 = 25. The second already reads that 25:
  // (25 + 40 + 20 + 60) / 4 = 36, with the fraction dropped. The lone 255 reaches its diagonal
  // neighbour as 255 / 4 = 63, and that 63 travels on to later pixels as 15.
  const AverageCase cases[] = {
      {"ramp",
       {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150},
       {25, 36, 46, 48, 57, 62, 71, 68, 92, 97, 102, 100, 77, 80, 81, 83}},
      {"single bright pixel",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0, 63, 0, 63, 15, 0, 31, 15, 19, 11, 35, 23}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    MakeGray(b, 4, 4, c.input);
    SplitAverage(b, 1);
    for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(Channel(b, channel), c.expected);
  }
}

TEST(SplitAverageTest, ChannelsAreAveragedSeparately) {
  TBitmap b;
  // Three distinct values on a uniform picture: any mixing between channels would move at least
  // one of them.
  MakeSolid(b, 3, 3, RGB(200, 100, 4));
  SplitAverage(b, 1);
  EXPECT_EQ(Channel(b, 0), std::vector<int>(9, 4));
  EXPECT_EQ(Channel(b, 1), std::vector<int>(9, 100));
  EXPECT_EQ(Channel(b, 2), std::vector<int>(9, 200));
}

TEST(SplitAverageTest, ZeroOrNegativeOffsetLeavesBitmapUntouched) {
  // INT32_MIN is included because it cannot be negated in 32 bits.
  for (int offset : {0, -1, -1000, INT32_MIN}) {
    SCOPED_TRACE(offset);
    TBitmap b, original;
    MakeNoise(b, 6, 5, 7);
    original.Assign(b);
    SplitAverage(b, offset);
    EXPECT_TRUE(SamePixels(b, original));
  }
}

// The offset is limited to min(width, height) − 1.
TEST(SplitAverageTest, OffsetLimitedBySmallerSide) {
  struct Case {
    // A 5 × 4 picture allows at most 3, so 3 is the last offset used as given and 4 is the first
    // one cut. INT32_MAX would overflow if it were added to a coordinate before being limited.
    int width, height, offset, acts_as;
  } cases[] = {{2, 7, 5, 1}, {7, 2, 255, 1}, {5, 4, 3, 3}, {5, 4, 4, 3}, {5, 4, INT32_MAX, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " offset " << c.offset);
    TBitmap b, reference;
    MakeNoise(b, c.width, c.height, 11);
    reference.Assign(b);
    SplitAverage(b, c.offset);
    SplitAverage(reference, c.acts_as);
    EXPECT_TRUE(SamePixels(b, reference));
  }
}

TEST(SplitBlurTest, AmountZeroLeavesPictureUnchanged) {
  TQuibrel q;
  TBitmap original;
  MakeNoise(q.Picture.Bitmap(), 6, 5, 3);
  original.Assign(q.Picture.Bitmap());
  q.qb_SplitBlur(0);
  EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), original));
}

TEST(SplitBlurTest, ThinOrEmptyPicturesUnchangedByEitherBlur) {
  struct Case {
    int width, height, amount;
  } cases[] = {{1, 9, 4}, {9, 1, 4}, {1, 1, 255}, {0, 0, 3}, {0, 5, 3}, {5, 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " amount " << c.amount);
    TQuibrel q;
    TBitmap original;
    MakeNoise(q.Picture.Bitmap(), c.width, c.height, 3);
    original.Assign(q.Picture.Bitmap());
    q.qb_SplitBlur(std::uint8_t(c.amount));
    EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), original));
    q.qb_GaussianBlur(std::uint8_t(c.amount));
    EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), original));
  }
}

TEST(SplitBlurTest, OnePassAtTheAmountAndRepaints) {
  TQuibrel q;
  int repaints = 0;
  q.OnInvalidate = [&] { ++repaints; };
  TBitmap expected;
  MakeNoise(q.Picture.Bitmap(), 12, 9, 5);
  expected.Assign(q.Picture.Bitmap());
  SplitAverage(expected, 2);
  // Filling the picture may already have signalled a repaint, so only the blur's own is counted.
  repaints = 0;
  q.qb_SplitBlur(2);
  EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), expected));
  EXPECT_EQ(repaints, 1);
}

// Amount is limited to 1..40 and the blur runs one pass more than that.
TEST(GaussianBlurTest, RunsAmountPlusOnePassesOfOffsetThree) {
  struct Case {
    int amount, passes;
  } cases[] = {{0, 2}, {1, 2}, {2, 3}, {7, 8}, {40, 41}, {41, 41}, {255, 41}};
  TBitmap original;
  MakeNoise(original, 120, 90, 9);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    TQuibrel q;
    q.Picture.Bitmap().Assign(original);
    q.qb_GaussianBlur(std::uint8_t(c.amount));
    TBitmap expected;
    expected.Assign(original);
    for (int i = 0; i < c.passes - 1; ++i) SplitAverage(expected, 3);
    // The copy taken one pass early proves that the last pass still changes the picture. Without
    // it, a blur that had already settled would match with a wrong pass count.
    TBitmap one_pass_short;
    one_pass_short.Assign(expected);
    SplitAverage(expected, 3);
    EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), expected));
    EXPECT_FALSE(SamePixels(q.Picture.Bitmap(), one_pass_short));
  }
}

TEST(FindEdgesTest, UniformPictureTurnsBlackInEveryDirection) {
  for (TColor color : {clWhite, RGB(10, 200, 77), RGB(1, 1, 1)}) {
    for (int direction = 0; direction < 8; ++direction) {
      SCOPED_TRACE(testing::Message() << "colour " << color << " direction " << direction);
      TQuibrel q;
      MakeSolid(q.Picture.Bitmap(), 5, 4, color);
      q.qb_FindEdges(TCompassDirection(direction));
      // Equal neighbours cancel out, borders included, so all 20 pixels of the 5 × 4 picture
      // become 0.
      for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(Channel(q.Picture.Bitmap(), channel), std::vector<int>(20, 0));
    }
  }
}

TEST(FindEdgesTest, DirectionAboveSevenOnlyRepaints) {
  for (int direction : {8, 9, 100, 255}) {
    SCOPED_TRACE(direction);
    TQuibrel q;
    int repaints = 0;
    TBitmap original;
    MakeNoise(q.Picture.Bitmap(), 5, 4, 1);
    original.Assign(q.Picture.Bitmap());
    // The handler is attached after the picture is filled, so the count starts with the filter
    // call.
    q.OnInvalidate = [&] { ++repaints; };
    q.qb_FindEdges(TCompassDirection(direction));
    EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), original));
    EXPECT_EQ(repaints, 1);
  }
}

// The centre of a 3 × 3 picture that is 100 except for one dark side: only
// the kernels whose −1 weights lie on the dark side light up.
TEST(FindEdgesTest, EachDirectionLightsItsOwnSide) {
  // Both tables are indexed by direction. Direction 4 answers to either dark side, while 1, 3 and
  // 7 answer to neither and stay at 0.
  const int dark_left[8] = {255, 0, 0, 0, 100, 0, 100, 0};
  const int dark_top[8] = {0, 0, 255, 0, 100, 100, 0, 0};
  for (int direction = 0; direction < 8; ++direction) {
    SCOPED_TRACE(direction);
    TQuibrel left, top;
    MakeGray(left.Picture.Bitmap(), 3, 3, {0, 100, 100, 0, 100, 100, 0, 100, 100});
    MakeGray(top.Picture.Bitmap(), 3, 3, {0, 0, 0, 100, 100, 100, 100, 100, 100});
    left.qb_FindEdges(TCompassDirection(direction));
    top.qb_FindEdges(TCompassDirection(direction));
    // Index 4 is the centre pixel. Its whole neighbourhood lies inside the picture, so border
    // handling has no part in the result.
    EXPECT_EQ(Channel(left.Picture.Bitmap(), 1)[4], dark_left[direction]);
    EXPECT_EQ(Channel(top.Picture.Bitmap(), 1)[4], dark_top[direction]);
  }
}

}  // namespace
}  // namespace qb
