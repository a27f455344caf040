#include <gtest/gtest.h>

#include <climits>

#include "component/blend.h"
#include "quibrel/component.h"
#include "component/strokes.h"
#include "test_support.h"

namespace qb {
namespace {

using test::MakeNoise;
using test::MakeSolid;
using test::SamePixels;

// The dark pencil layer's stroke arguments.
constexpr TStrokeStyle kPencilDark = {RGB(50, 50, 50), 2, 80, 10, 0, 80};

// The generator's seed after `draws` further draws from `seed`.
std::uint32_t SeedAfter(std::uint32_t seed, std::int64_t draws) {
  const std::uint32_t saved = RandSeed;
  RandSeed = seed;
  for (std::int64_t i = 0; i < draws; ++i) Random(0);
  const std::uint32_t after = RandSeed;
  RandSeed = saved;
  return after;
}

TEST(StrokeTest, FirstPencilStrokesFromAFreshGenerator) {
  struct Case {
    int x0, y0, x1, y1, grey;
  };
  const Case cases[] = {
      {-80, -73, -16, -8, 98},
      {-57, 30, -55, 28, 0},  // 50 − 54, limited at 0
      {118, 116, 173, 165, 82},
  };
  RandSeed = 0;
  for (const Case& c : cases) {
    const TStroke s = NextStroke(kPencilDark, 204, 153, false);
    EXPECT_EQ((std::vector<int>{s.x0, s.y0, s.x1, s.y1}), (std::vector<int>{c.x0, c.y0, c.x1, c.y1}));
    EXPECT_EQ(s.color, RGB(c.grey, c.grey, c.grey));
    EXPECT_LE(s.pen_width, 1);
  }
  RandSeed = 0;
  EXPECT_EQ(NextStroke(kPencilDark, 204, 153, false).pen_width, 0);
  // The same draws as a down-left stroke: it starts at the first draw itself
  // and runs left by the same extent.
  RandSeed = 0;
  const TStroke s = NextStroke(kPencilDark, 204, 153, true);
  EXPECT_EQ((std::vector<int>{s.x0, s.y0, s.x1, s.y1}), (std::vector<int>{0, -73, -64, -8}));
  EXPECT_EQ(s.color, RGB(98, 98, 98));
}

TEST(StrokeTest, TenDrawsWhateverTheBounds) {
  const TStrokeStyle styles[] = {
      {clBlack, 0, 0, 0, 0, 0},
      {clWhite, -1, -1, -1, -1, -1},
      {clWhite, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN},
      {clWhite, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      kPencilDark,
  };
  for (const TStrokeStyle& style : styles)
    for (bool down_left : {false, true}) {
      RandSeed = 12345;
      NextStroke(style, 204, 153, down_left);
      EXPECT_EQ(RandSeed, SeedAfter(12345, 10)) << style.max_length;
    }
  // Starts and extents do not depend on the tone, noise, pen or jitter bounds.
  RandSeed = 777;
  const TStroke a = NextStroke({clBlack, 2, 0, 0, 0, 40}, 100, 100, false);
  RandSeed = 777;
  const TStroke b = NextStroke({clBlack, 9, 70, 0, 200, 40}, 100, 100, false);
  EXPECT_EQ((std::vector<int>{a.x0, a.y0, a.x1, a.y1}), (std::vector<int>{b.x0, b.y0, b.x1, b.y1}));
}

TEST(StrokeTest, PenWidthsOneAndTwoDrawOnePixelLines) {
  RandSeed = 0;
  for (std::int32_t max_pen_width : {1, 2})
    for (int i = 0; i < 500; ++i)
      ASSERT_LE(NextStroke({clBlack, max_pen_width, 80, 10, 0, 80}, 204, 153, i % 2 == 1).pen_width, 1);
}

TEST(RenderStrokesTest, DrawsTheGeneratedStrokeOverTheBackground) {
  // The third pencil stroke alone: Density 0 makes one pass.
  RandSeed = SeedAfter(0, 20);
  TBitmap strokes;
  RenderStrokes(strokes, RGB(50, 50, 50), clWhite, 204, 153, 2, 80, 10, 0, 80, 0, 0);
  TBitmap expected;
  MakeSolid(expected, 204, 153, clWhite);
  expected.Canvas().Pen.Color = RGB(82, 82, 82);
  expected.Canvas().MoveTo(118, 116);
  expected.Canvas().LineTo(173, 165);
  EXPECT_TRUE(SamePixels(strokes, expected));
  EXPECT_EQ(strokes.PixelFormat(), TPixelFormat::pf24bit);
}

TEST(RenderStrokesTest, StrokeCountFollowsDensityAreaAndDirection) {
  struct Case {
    int w, h;
    std::int32_t density;
    std::uint8_t direction;
    std::int64_t strokes;
  };
  const Case cases[] = {
      {204, 153, 0, 0, 1},
      {204, 153, 0, 1, 1},
      {204, 153, 0, 2, 2},
      {204, 153, 1, 0, 32},  // area base 31
      {204, 153, 1, 2, 32},  // 31 div 2 + 1 pairs
      {37, 27, 5, 0, 6},     // 999 pixels count as one thousand
      {40, 25, 5, 0, 6},
      {50, 40, 5, 0, 11},
      {0, 0, 5, 1, 6},
      {10, 10, -1, 0, 0},
      {10, 10, -1, 2, 2},  // −1 div 2 is 0: still one pair
      {10, 10, -2, 2, 0},
      {10, 10, INT_MIN, 2, 0},
      {10, 10, 5, 3, 0},
      {10, 10, 5, 255, 0},
      {10, 10, INT_MAX, 0, kMaxPassesPerAreaUnit + 1},
      {10, 10, INT_MAX, 2, 2 * (kMaxPassesPerAreaUnit + 1)},
      {50, 40, INT_MAX, 1, 1236},  // the painted-area bound: 256 x 2000 / 414 pixels a stroke
  };
  for (const Case& c : cases) {
    RandSeed = 99;
    TBitmap strokes;
    RenderStrokes(strokes, clBlack, RGB(1, 2, 3), c.w, c.h, 2, 80, 10, 0, 80, c.density, c.direction);
    EXPECT_EQ(RandSeed, SeedAfter(99, 10 * c.strokes)) << c.w << "x" << c.h << " " << c.density << " "
                                                        << int(c.direction);
    EXPECT_EQ(strokes.Width(), c.w);
    if (c.strokes == 0) {
      TBitmap back;
      MakeSolid(back, c.w, c.h, RGB(1, 2, 3));
      EXPECT_TRUE(SamePixels(strokes, back));
    }
  }
}

TEST(RenderStrokesTest, HostileArgumentsEndQuickly) {
  const std::int32_t values[] = {INT_MIN, -1, 0, 1, INT_MAX};
  for (std::int32_t v : values)
    for (std::uint8_t direction : {0, 1, 2}) {
      RandSeed = 5;
      TBitmap strokes;
      RenderStrokes(strokes, clBlack, clWhite, 20, 20, v, v, v, v, v, 3, direction);
      EXPECT_EQ(RandSeed, SeedAfter(5, 40)) << v;  // four strokes either way
    }
  TBitmap strokes;
  EXPECT_THROW(RenderStrokes(strokes, clBlack, clWhite, -1, 5, 2, 0, 0, 0, 5, 1, 0), EGraphicError);
}

// Wide pens and long strokes draw fewer strokes, so that together they paint
// at most kMostPaintedAreas picture areas: the strokes drawn are the first of
// the unbounded call's, the generator stops after them, and a call under the
// bound is untouched.
TEST(RenderStrokesTest, WidePensAndLongStrokesDrawFewerStrokes) {
  const auto render = [](std::int32_t pen, std::int32_t length, std::int32_t density) {
    RandSeed = 11;
    TBitmap strokes;
    RenderStrokes(strokes, clBlack, clWhite, 200, 150, pen, 40, 10, 20, length, density, 0);
    return std::pair(test::Bytes(strokes), RandSeed);
  };
  // 200 x 150, Q = 30: pens under 21 pixels along at most 1.5 x 310 paint
  // at most 10,206 pixels a stroke, which allows 752 passes; density 26
  // (781 passes) meets that bound, density 25 (751) does not.
  const auto bounded = render(20, 300, 1000);
  EXPECT_EQ(bounded, render(20, 300, 26));
  EXPECT_NE(bounded, render(20, 300, 25));
  // A hostile pen (a negative one reads as huge) may cover the whole
  // picture with each stroke: 256 passes, which density 9 (271) reaches and
  // density 8 (241) does not.
  EXPECT_EQ(render(INT_MAX, 30, INT_MAX), render(INT_MAX, 30, 9));
  EXPECT_EQ(render(-1, 30, INT_MAX), render(INT_MAX, 30, 9));
  EXPECT_NE(render(INT_MAX, 30, 8), render(INT_MAX, 30, 9));
}

TEST(PencilDrawingTest, InaccuracyZeroAndOneAgree) {
  TQuibrel a, b, c;
  MakeNoise(a.Picture.Bitmap(), 40, 30, 7);
  b.Picture.Bitmap().Assign(a.Picture.Bitmap());
  c.Picture.Bitmap().Assign(a.Picture.Bitmap());
  RandSeed = 3;
  a.qb_PencilDrawing(100, 0);
  RandSeed = 3;
  b.qb_PencilDrawing(100, 1);
  RandSeed = 3;
  c.qb_PencilDrawing(100, 150);
  EXPECT_TRUE(SamePixels(a.Picture.Bitmap(), b.Picture.Bitmap()));
  EXPECT_FALSE(SamePixels(a.Picture.Bitmap(), c.Picture.Bitmap()));
  // Dark layer then light layer: (120 + 1) strokes and (120 div 2 + 1) pairs.
  EXPECT_EQ(RandSeed, SeedAfter(3, 10 * (121 + 2 * 61)));
}

TEST(DrawingTest, EmptyAndTinyPicturesKeepTheirSize) {
  for (int side : {0, 1}) {
    TQuibrel q;
    q.Picture.Bitmap().SetSize(side, side);
    q.qb_PencilDrawing(255, 255);
    q.qb_MonoBrushDrawing(RGB(255, 0, 0), clWhite, 20, 255, 255);
    EXPECT_EQ(q.Picture.Bitmap().Width(), side);
    EXPECT_EQ(q.Picture.Bitmap().Height(), side);
  }
}

// Bounds 0, 1 and 2 draw only one-pixel lines; 3 does not.
TEST(MonoBrushDrawingTest, BrushWidthWrapsAsAByte) {
  struct Case {
    std::uint8_t a, b;
    bool same;
  };
  const Case cases[] = {
      {251, 252, true},   // bounds 0 and 1
      {251, 253, true},   // bounds 0 and 2
      {253, 254, false},  // bounds 2 and 3
      {254, 255, false},  // bounds 3 and 4
      {15, 250, true},    // bound 20 and 255 limited to 20
      {16, 250, true},
      {14, 15, false},    // bounds 19 and 20
  };
  TBitmap picture;
  MakeNoise(picture, 60, 40, 11);
  for (const Case& c : cases) {
    TQuibrel a, b;
    a.Picture.Bitmap().Assign(picture);
    b.Picture.Bitmap().Assign(picture);
    RandSeed = 1;
    a.qb_MonoBrushDrawing(RGB(120, 60, 200), RGB(240, 230, 200), c.a, 200, 30);
    RandSeed = 1;
    b.qb_MonoBrushDrawing(RGB(120, 60, 200), RGB(240, 230, 200), c.b, 200, 30);
    EXPECT_EQ(SamePixels(a.Picture.Bitmap(), b.Picture.Bitmap()), c.same) << int(c.a) << " " << int(c.b);
  }
}

TEST(DrawBrushStrokesTest, AlphaBlendsTheStrokesOverThePicture) {
  struct Case {
    std::uint8_t alpha, percent;  // percent 100: the strokes replace the picture
  };
  const Case cases[] = {{100, 100}, {101, 100}, {255, 100}, {50, 50}, {0, 1}};
  TBitmap picture;
  MakeNoise(picture, 50, 30, 4);
  for (const Case& c : cases) {
    RandSeed = 8;
    TBitmap strokes;
    RenderStrokes(strokes, RGB(200, 40, 40), RGB(10, 20, 30), 50, 30, 6, 20, 3, 40, 25, 30, 2);
    TBitmap expected, copy;
    copy.Assign(picture);
    if (c.percent == 100)
      expected.Assign(strokes);
    else
      BlendBitmaps(expected, copy, strokes, c.percent);
    TQuibrel q;
    q.Picture.Bitmap().Assign(picture);
    RandSeed = 8;
    q.qb_DrawBrushStrokes(RGB(200, 40, 40), RGB(10, 20, 30), 6, 20, 3, 40, 25, 30, 2, c.alpha);
    EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), expected)) << int(c.alpha);
  }
}

}  // namespace
}  // namespace qb
