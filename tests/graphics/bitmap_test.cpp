/*
 * Checks bitmaps, the canvas that draws on them and the image control that shows them, by drawing
 * on tiny bitmaps and comparing the resulting channel values. Expected values are either written
 * out by hand or, for wide pens, computed independently from the geometry. Shape and line tests go
 * through Painted, which turns a drawing into rows of '#' and '.', while the others read channels
 * or scan lines directly. Drawing state lives in the bitmap's canvas, so pen, brush and pen
 * position must be set before the call that uses them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "quibrel/bitmap.h"
#include "quibrel/picture.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Channel;
using test::MakeGray;
using test::MakeNoise;
using test::SamePixels;

// Marks every pixel the canvas operation paints, as a string per row.
std::vector<std::string> Painted(int w, int h, const std::function<void(TCanvas&)>& draw) {
  TBitmap b(w, h, clWhite);
  // Pen and brush are both black so that outline and fill count alike as painted. On the white
  // ground, one of the three bytes per pixel is then enough to tell them apart.
  b.Canvas().Pen.Color = clBlack;
  b.Canvas().Brush.Color = clBlack;
  draw(b.Canvas());
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) row += b.ScanLine(y)[3 * x] == 0 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Other tests lean on these defaults: the white fill of a grown bitmap, and the black outline
// around a white interior in the rectangle test.
TEST(BitmapTest, NewBitmapIsEmptyWithDefaultCanvas) {
  TBitmap b;
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Canvas().Pen.Color, clBlack);
  EXPECT_EQ(b.Canvas().Pen.Width, 1);
  EXPECT_EQ(b.Canvas().Brush.Color, clWhite);
}

TEST(BitmapTest, AssignedCopyNeverSeesLaterChanges) {
  // Four different routes to the pixels: a raw row pointer, a canvas shape, a resize, and a bitmap
  // drawn onto itself. Each has to leave the other bitmap of an assigned pair alone, whichever of
  // the two is changed.
  const std::vector<std::pair<const char*, std::function<void(TBitmap&)>>> changes = {
      {"scan line", [](TBitmap& b) { b.ScanLine(1)[4] = 7; }},
      {"canvas", [](TBitmap& b) { b.Canvas().Rectangle(0, 0, 2, 2); }},
      {"width", [](TBitmap& b) { b.SetWidth(2); }},
      {"draw onto", [](TBitmap& b) { b.Canvas().Draw(1, 1, b); }},
  };
  for (const auto& [name, change] : changes) {
    for (bool change_target : {true, false}) {
      TBitmap a, b, original;
      MakeNoise(a, 4, 3, 11);
      original.Assign(a);
      b.Assign(a);
      ASSERT_TRUE(SamePixels(a, b));
      change(change_target ? b : a);
      EXPECT_TRUE(SamePixels(change_target ? a : b, original)) << name;
    }
  }
}

TEST(BitmapTest, ResizeKeepsTopLeftAndFillsWithBrush) {
  TBitmap b;
  MakeGray(b, 2, 2, {1, 2, 3, 4});
  b.Canvas().Brush.Color = RGB(9, 9, 9);
  // Growing to 3 x 2 gives 1 2 9 / 3 4 9, and the added row is then 9 9 9. New pixels take the
  // brush colour current at the time of the resize.
  b.SetWidth(3);
  b.SetHeight(3);
  EXPECT_EQ(Channel(b, 1), (std::vector<int>{1, 2, 9, 3, 4, 9, 9, 9, 9}));
  b.SetSize(1, 1);
  EXPECT_EQ(Channel(b, 0), std::vector<int>{1});
}

TEST(BitmapTest, ResizeOfAZeroHeightBitmapFillsLater) {
  TBitmap b;
  // The width must be remembered although there are no pixels yet, so that the later height yields
  // three white ones.
  b.SetWidth(3);
  EXPECT_TRUE(b.Empty());
  b.SetHeight(1);
  EXPECT_EQ(Channel(b, 2), (std::vector<int>{255, 255, 255}));
}

TEST(BitmapTest, RefusesNegativeAndHugeSizes) {
  TBitmap b;
  EXPECT_THROW(b.SetWidth(-1), EGraphicError);
  EXPECT_THROW(b.SetSize(kMaxBitmapSide + 1, 1), EGraphicError);
  // This asks for 2^40 pixels, a product that does not fit in 32 bits. After a refusal the bitmap
  // is still empty and has no row 0 to hand out.
  EXPECT_THROW(b.SetSize(1 << 20, 1 << 20), EGraphicError);
  EXPECT_TRUE(b.Empty());
  EXPECT_THROW(b.ScanLine(0), EGraphicError);
}

TEST(BitmapTest, MaskTurnsOneColourWhiteAndTheRestBlack) {
  TBitmap b;
  MakeGray(b, 3, 1, {5, 6, 5});
  b.Mask(RGB(5, 5, 5));
  EXPECT_EQ(Channel(b, 0), (std::vector<int>{255, 0, 255}));
}

// Nearest-neighbour stretching: destination step i takes source ⌊i·S/D⌋,
// counted from the rectangle's starting edge; a reversed rectangle mirrors.
TEST(CanvasTest, StretchDrawSamplesByTruncation) {
  TBitmap src;
  MakeGray(src, 4, 1, {10, 20, 30, 40});
  struct Case {
    TRect rect;
    int width;
    std::vector<int> expected;
  };
  // With S = 4 and D = 6 the sources are 0 0 1 2 2 3. The reversed case has D = 5 and starts at x
  // = 4, which is clipped; steps 1 to 4 then take sources 0 1 2 3 at x = 3 down to 0. Clipping
  // must not restart the count: from -2, the visible steps are 2 and 3.
  const Case cases[] = {
      {{0, 0, 2, 1}, 2, {10, 30}},
      {{0, 0, 3, 1}, 3, {10, 20, 30}},
      {{0, 0, 6, 1}, 6, {10, 10, 20, 30, 30, 40}},
      {{4, 0, -1, 1}, 4, {40, 30, 20, 10}},  // reversed, one larger: an exact flip
      {{-2, 0, 2, 1}, 2, {30, 40}},          // clipped on the left
  };
  for (const Case& c : cases) {
    TBitmap dst(c.width, 1, clBlack);
    dst.Canvas().StretchDraw(c.rect, src);
    EXPECT_EQ(Channel(dst, 0), c.expected) << c.rect.Left << "," << c.rect.Right;
  }
}

TEST(CanvasTest, MirrorThroughItselfIsAnExactFlip) {
  for (int w : {1, 2, 5, 16}) {
    TBitmap b, original;
    MakeNoise(b, w, 3, 5);
    original.Assign(b);
    // Source and target are the same pixels, so the result must not depend on ones already
    // overwritten. The right edge is -1 because step i of w + 1 takes source i - 1 for i from 1 to
    // w, with step 0 falling outside.
    b.Canvas().StretchDraw(Rect(w, 0, -1, 3), b);
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < 3; ++y)
        EXPECT_EQ(b.ScanLine(y)[3 * x + 1], original.ScanLine(y)[3 * (w - 1 - x) + 1]) << w << " " << x;
    // The second flip works on the mirrored picture, so the comparison is with the original turned
    // in both directions.
    b.Canvas().StretchDraw(Rect(0, 3, w, -1), b);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_EQ(b.ScanLine(y)[3 * x], original.ScanLine(2 - y)[3 * (w - 1 - x)]);
  }
}

TEST(CanvasTest, CopyRectStretchesASourceRectangle) {
  TBitmap src;
  MakeGray(src, 3, 1, {1, 2, 3});
  TBitmap dst(5, 1, clBlack);
  dst.Canvas().CopyRect(Rect(0, 0, 5, 1), src.Canvas(), Rect(0, 0, 3, 1));
  EXPECT_EQ(Channel(dst, 0), (std::vector<int>{1, 1, 2, 2, 3}));
  // Only x = 1 to 3 are written; the outer 1 and 3 remain from the first copy.
  dst.Canvas().CopyRect(Rect(1, 0, 4, 1), src.Canvas(), Rect(0, 0, 3, 1));
  EXPECT_EQ(Channel(dst, 0), (std::vector<int>{1, 1, 2, 3, 3}));
}

TEST(CanvasTest, DrawClipsAndCopiesOpaquely) {
  TBitmap src;
  MakeGray(src, 2, 2, {1, 2, 3, 4});
  TBitmap dst(3, 2, clBlack);
  // Only the source's top right pixel, 2, lands inside: its left column falls at x = -1 and its
  // second row at y = 2.
  dst.Canvas().Draw(-1, 1, src);
  EXPECT_EQ(Channel(dst, 0), (std::vector<int>{0, 0, 0, 2, 0, 0}));
  TBitmap empty;
  dst.Canvas().Draw(0, 0, empty);
  EXPECT_EQ(Channel(dst, 0), (std::vector<int>{0, 0, 0, 2, 0, 0}));
}

TEST(CanvasTest, ThinLinesFollowTheRoundedStepRule) {
  struct Case {
    int x0, y0, x1, y1;
    std::vector<std::string> expected;
  };
  // From (0,0) to (5,2) the rows are i·2/5 rounded: 0 0 1 1 2 for i = 0 to 4. The end point is not
  // painted, so the reverse line covers different pixels and a line of no length paints none.
  const Case cases[] = {
      {0, 0, 5, 2, {"##....", "..##..", "....#.", "......"}},
      {5, 2, 0, 0, {".#....", "..##..", "....##", "......"}},
      {0, 0, 1, 3, {"#.....", "#.....", ".#....", "......"}},
      {2, 1, 2, 1, {"......", "......", "......", "......"}},
      {-100, 3, 100, 3, {"......", "......", "......", "######"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Painted(6, 4,
                      [&](TCanvas& cv) {
                        // Width 0 still draws a line one pixel thick.
                        cv.Pen.Width = 0;
                        cv.MoveTo(c.x0, c.y0);
                        cv.LineTo(c.x1, c.y1);
                      }),
              c.expected)
        << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

TEST(CanvasTest, FarAwayLinesAreClippedWithoutWalkingThem) {
  TBitmap b(4, 4, clWhite);
  // The coordinate difference exceeds the range of int, and stepping along the line would take
  // about four billion steps.
  b.Canvas().MoveTo(INT_MIN, INT_MIN);
  b.Canvas().LineTo(INT_MAX, INT_MAX);
  b.Canvas().Pen.Width = 3;
  b.Canvas().LineTo(INT_MIN, INT_MAX);
  // The pen moves to the end point as given, not to where the line was clipped.
  EXPECT_EQ(b.Canvas().PenPos.X, INT_MIN);
}

TEST(CanvasTest, WidePensDrawRoundDotsAndStrokes) {
  auto dot = [](int width) {
    return Painted(6, 6, [width](TCanvas& c) {
      c.Pen.Width = width;
      c.MoveTo(3, 3);
      c.LineTo(3, 3);
    });
  };
  // Unlike a thin line, a wide one of no length leaves a dot. For width 4, centres offset by (1.5,
  // 0.5) lie 1.58 away and are covered, while (1.5, 1.5) is 2.12 away, beyond the radius of 2, so
  // the corners stay blank.
  EXPECT_EQ(dot(2), (std::vector<std::string>{"......", "......", "..##..", "..##..", "......", "......"}));
  EXPECT_EQ(dot(4), (std::vector<std::string>{"......", "..##..", ".####.", ".####.", "..##..", "......"}));
  EXPECT_EQ(Painted(6, 4,
                    [](TCanvas& c) {
                      c.Pen.Width = 2;
                      c.MoveTo(1, 2);
                      c.LineTo(5, 2);
                    }),
            (std::vector<std::string>{"......", "######", "######", "......"}));
}

// A wide pen covers exactly the pixels whose centres lie within half its
// width of the segment, also where its runs reach past the bitmap's edges
// and wherever the row-to-row search of their ends starts.
TEST(CanvasTest, WidePensCoverThePixelsNearTheSegment) {
  // Doubled coordinates: centre (2x + 1, 2y + 1), end points 2·(x, y), radius = width.
  auto near = [](std::int64_t px, std::int64_t py, std::int64_t ax, std::int64_t ay, std::int64_t bx,
                 std::int64_t by, std::int64_t radius) {
    const std::int64_t dx = bx - ax, dy = by - ay, vx = px - ax, vy = py - ay;
    // The projection onto the segment picks the nearest part: the start, the end, or a point
    // between them.
    const std::int64_t len2 = dx * dx + dy * dy, dot = vx * dx + vy * dy;
    if (len2 == 0 || dot <= 0) return vx * vx + vy * vy <= radius * radius;
    if (dot >= len2) return (px - bx) * (px - bx) + (py - by) * (py - by) <= radius * radius;
    // The distance from the line is |cross| / √len2; squared and multiplied out, the test stays in
    // exact integers.
    const std::int64_t cross = vx * dy - vy * dx;
    return cross * cross <= radius * radius * len2;
  };
  std::uint32_t seed = 5;
  auto next = [&seed](int n) {
    // Unsigned arithmetic wraps by definition, and the fixed seed repeats the same lines on each
    // run. The low 8 bits are dropped because they vary least in such a generator.
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % std::uint32_t(n));
  };
  for (int i = 0; i < 300; ++i) {
    // End points reach up to 10 pixels beyond the 40 x 30 bitmap. The last 100 widths go up to 91,
    // wider than the bitmap itself.
    const int x0 = next(60) - 10, y0 = next(50) - 10, x1 = next(60) - 10, y1 = next(50) - 10;
    const int width = 2 + next(i < 200 ? 12 : 90);
    const auto painted = Painted(40, 30, [&](TCanvas& c) {
      c.Pen.Width = width;
      c.MoveTo(x0, y0);
      c.LineTo(x1, y1);
    });
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        ASSERT_EQ(painted[std::size_t(y)][std::size_t(x)] == '#',
                  near(2 * x + 1, 2 * y + 1, 2 * x0, 2 * y0, 2 * x1, 2 * y1, width))
            << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ") width " << width << " at " << x << "," << y;
  }
}

TEST(CanvasTest, RectangleFillsItsBoxAndOutlinesWithThePen) {
  EXPECT_EQ(Painted(5, 4, [](TCanvas& c) { c.Rectangle(1, 1, 4, 3); }),
            (std::vector<std::string>{".....", ".###.", ".###.", "....."}));
  TBitmap b(4, 4, clBlack);
  b.Canvas().Rectangle(0, 0, 4, 4);  // black pen, white brush
  EXPECT_EQ(Channel(b, 0), (std::vector<int>{0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0}));
  // A box with equal left and right sides is empty, so not even its outline is painted.
  EXPECT_EQ(Painted(3, 3, [](TCanvas& c) { c.Rectangle(2, 2, 2, 3); }),
            (std::vector<std::string>{"...", "...", "..."}));
}

// Ellipses and rounded rectangles are symmetric in their box and touch all
// four of its sides, however thin.
TEST(CanvasTest, EllipsesTouchEverySideSymmetrically) {
  const std::pair<int, int> boxes[] = {{1, 1}, {2, 2}, {2, 20}, {40, 2}, {7, 5}, {30, 30}, {31, 12}};
  for (const auto& box : boxes) {
    const int w = box.first, h = box.second;
    // -1 stands for Ellipse, 0 for square corners, and 5 for corners larger than the smallest
    // boxes.
    for (int corner : {-1, 0, 5}) {
      auto rows = Painted(w + 2, h + 2, [&](TCanvas& c) {
        if (corner < 0)
          c.Ellipse(1, 1, w + 1, h + 1);
        else
          c.RoundRect(1, 1, w + 1, h + 1, corner, corner);
      });
      SCOPED_TRACE(testing::Message() << w << "x" << h << " corner " << corner);
      // The blank margin shows paint spilling over the top; the mirror check below extends this to
      // the bottom row.
      EXPECT_EQ(rows.front(), std::string(w + 2, '.'));
      EXPECT_NE(rows[1].find('#'), std::string::npos);
      EXPECT_NE(rows[h].find('#'), std::string::npos);
      bool left = false, right = false;
      for (const auto& r : rows) left |= r[1] == '#', right |= r[w] == '#';
      EXPECT_TRUE(left && right);
      for (int y = 0; y < h + 2; ++y) {
        EXPECT_EQ(rows[y], std::string(rows[y].rbegin(), rows[y].rend()));
        EXPECT_EQ(rows[y], rows[h + 1 - y]);
      }
      if (corner == 0) {
        for (int y = 1; y <= h; ++y) EXPECT_EQ(rows[y], "." + std::string(w, '#') + ".");
      }
    }
  }
  EXPECT_EQ(Painted(7, 5, [](TCanvas& c) { c.Ellipse(0, 0, 7, 5); }),
            (std::vector<std::string>{".#####.", "#######", "#######", "#######", ".#####."}));
}

TEST(ImageTest, CanvasOfAnEmptyPictureIsAWhiteBitmapOfTheControlsSize) {
  TImage image;
  image.Width = 4;
  image.Height = 3;
  // Called for its side effect: asking for the canvas creates the bitmap.
  image.Canvas();
  EXPECT_EQ(image.Picture.Bitmap().Width(), 4);
  EXPECT_EQ(Channel(image.Picture.Bitmap(), 1), std::vector<int>(12, 255));
}

TEST(ImageTest, AssigningIntoThePictureResizesAndRepaints) {
  TImage image;
  int repaints = 0;
  image.OnInvalidate = [&] { ++repaints; };
  image.SetAutoSize(true);
  TBitmap b(7, 5);
  // The assignment goes to the bitmap, not the control, which must still notice it, adopt the size
  // and ask for a repaint. How many repaints it asks for is left open.
  image.Picture.Bitmap().Assign(b);
  EXPECT_EQ(image.Width, 7);
  EXPECT_EQ(image.Height, 5);
  EXPECT_GE(repaints, 1);
}

}  // namespace
}  // namespace qb
