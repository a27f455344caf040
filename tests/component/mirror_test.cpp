// The mirrors: exact flips of every size, twice the picture itself.
#include <gtest/gtest.h>

#include "quibrel/component.h"
#include "test_support.h"

namespace qb {
namespace {

using test::MakeNoise;
using test::SamePixels;

TEST(MirrorTest, ExactFlipsAndTwiceIsIdentity) {
  struct Case {
    // Odd sides have a middle row or column that must stay put, even ones do not, and a side of 1
    // leaves one of the mirrors nothing to move.
    int width, height;
  } cases[] = {{5, 3}, {1, 1}, {1, 6}, {6, 1}, {2, 2}, {204, 153}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    TBitmap original;
    MakeNoise(original, c.width, c.height, 6);
    TQuibrel h, v;
    h.Picture.Bitmap().Assign(original);
    v.Picture.Bitmap().Assign(original);
    h.qb_HorizontalMirror();
    v.qb_VerticalMirror();
    const TBitmap& flipped_h = h.Picture.Bitmap();
    const TBitmap& flipped_v = v.Picture.Bitmap();
    // The size must hold before the loops, which index both bitmaps by the case's width and
    // height.
    ASSERT_EQ(flipped_h.Width(), c.width);
    ASSERT_EQ(flipped_h.Height(), c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        for (int k = 0; k < 3; ++k) {
          // The horizontal mirror swaps rows, the vertical one columns: at 5 x 3, row 0 comes from
          // row 2, and column 0 from column 4. The channel k keeps its place, so bytes within a
          // pixel are not reversed.
          EXPECT_EQ(flipped_h.ScanLine(y)[3 * x + k], original.ScanLine(c.height - 1 - y)[3 * x + k]);
          EXPECT_EQ(flipped_v.ScanLine(y)[3 * x + k], original.ScanLine(y)[3 * (c.width - 1 - x) + k]);
        }
    h.qb_HorizontalMirror();
    v.qb_VerticalMirror();
    EXPECT_TRUE(SamePixels(h.Picture.Bitmap(), original));
    EXPECT_TRUE(SamePixels(v.Picture.Bitmap(), original));
  }
}

TEST(MirrorTest, EmptyPictureStaysEmptyAndRepaints) {
  TQuibrel q;
  int repaints = 0;
  q.OnInvalidate = [&] { ++repaints; };
  q.qb_HorizontalMirror();
  q.qb_VerticalMirror();
  EXPECT_TRUE(q.Picture.Bitmap().Empty());
  // One repaint for each mirror call, even with no pixels to move.
  EXPECT_EQ(repaints, 2);
}

}  // namespace
}  // namespace qb
