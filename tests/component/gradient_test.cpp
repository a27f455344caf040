/*
 * Checks the stepped gradient shapes, the frame masks made from them, and the alpha gradient and
 * interlacing that blend a layer over a picture. A gradient of S steps paints step D at D / S of
 * the way between two colours, later steps over earlier ones, so ToColor shows only if the area
 * left after the last step is not empty. Masks use the same steps from black to white and are then
 * blurred or given a hard edge. Expected values are worked out by hand or rebuilt with simpler
 * drawing calls, which makes the tests sensitive to rounding and to the order of paint and blur.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <vector>

#include "component/convolution.h"
#include "component/gradient.h"
#include "quibrel/component.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Bytes;
using test::Channel;
using test::MakeGray;
using test::MakeNoise;
using test::MakeSolid;
using test::SamePixels;

constexpr std::array<std::int32_t, 3> kNoBias = {0, 0, 0};
// Five weights of 1, used with a divisor of 5, so flat areas keep their value and only edges
// change.
constexpr std::array<std::int32_t, 9> kFivePointBlur = {0, 1, 0, 1, 1, 1, 0, 1, 0};

// The gradient alone: neither framed nor a mask.
void Gradient(TBitmap& out, TColor from, TColor to, int w, int h, TGradientShape shape) {
  // Without the framed flag the shape sets its own step count, so the size of 0 is not used as a
  // limit.
  RenderGradientShape(out, from, to, w, h, 0, shape, false, false);
}

// The frames' mask: black to white, framed, hard or feathered.
void FrameMask(TBitmap& out, int w, int h, int size, TGradientShape shape, bool hard) {
  RenderGradientShape(out, clBlack, clWhite, w, h, size, shape, true, hard);
}

// The values of row y (or of column x when `column`) of one channel.
std::vector<int> Line(const TBitmap& b, int index, bool column, int channel = 0) {
  std::vector<int> out;
  const int n = column ? b.Height() : b.Width();
  for (int i = 0; i < n; ++i)
    out.push_back(column ? b.ScanLine(i)[3 * index + channel] : b.ScanLine(index)[3 * i + channel]);
  return out;
}

// Compares with a solid bitmap of the same size, so it also holds for a bitmap without pixels.
bool AllOf(const TBitmap& b, TColor color) {
  TBitmap plain;
  MakeSolid(plain, b.Width(), b.Height(), color);
  return SamePixels(b, plain);
}

int CountOf(const TBitmap& b, TColor color) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const std::uint8_t* p = b.ScanLine(y) + 3 * x;
      // The comparison counts as 0 or 1; the bytes are in blue, green, red order.
      n += p[0] == GetBValue(color) && p[1] == GetGValue(color) && p[2] == GetRValue(color);
    }
  return n;
}

TEST(GradientShapeTest, RectangleRingsOnTenBySix) {
  TBitmap g;
  Gradient(g, clBlack, clWhite, 10, 6, gsRect);  // S = 3; the box at inset 3 is empty
  EXPECT_EQ(g.PixelFormat(), TPixelFormat::pf24bit);
  // Step D has the value 255 × D / 3, giving 0, 85 and 170, and fills the box at inset D. With
  // nothing painted at inset 3, the two middle rows keep 170.
  EXPECT_EQ(Channel(g, 1), (std::vector<int>{
                               0, 0,  0,   0,   0,   0,   0,   0,   0,  0,  //
                               0, 85, 85,  85,  85,  85,  85,  85,  85, 0,  //
                               0, 85, 170, 170, 170, 170, 170, 170, 85, 0,  //
                               0, 85, 170, 170, 170, 170, 170, 170, 85, 0,  //
                               0, 85, 85,  85,  85,  85,  85,  85,  85, 0,  //
                               0, 0,  0,   0,   0,   0,   0,   0,   0,  0,
                           }));
  EXPECT_EQ(Channel(g, 0), Channel(g, 2));
}

TEST(GradientShapeTest, LastBoxOfTheRectangles) {
  TBitmap g;
  Gradient(g, clBlack, clWhite, 204, 153, gsRect);  // S = 76: box (76, 76, 128, 77)
  // The last box is one row high and 128 − 76 = 52 pixels wide, because the odd height leaves a
  // line over after 76 insets from both sides.
  EXPECT_EQ(CountOf(g, clWhite), 52);
  for (int x = 76; x < 128; ++x) EXPECT_EQ(g.ScanLine(76)[3 * x], 255) << x;
  for (auto [x, y] : {std::pair{75, 76}, {128, 76}, {76, 75}, {76, 77}})
    EXPECT_EQ(g.ScanLine(y)[3 * x], 252) << x << "," << y;  // step 75: 251.6

  Gradient(g, clBlack, clWhite, 100, 100, gsRect);  // S = 50: the last box is empty
  EXPECT_EQ(CountOf(g, clWhite), 0);
  for (auto [x, y] : {std::pair{49, 49}, {50, 49}, {49, 50}, {50, 50}})
    EXPECT_EQ(g.ScanLine(y)[3 * x], 250) << x << "," << y;  // step 49: 249.9
  // One ring further out is step 48: 255 × 48 / 50 = 244.8. Checking opposite corners shows that
  // the rings are centred.
  EXPECT_EQ(g.ScanLine(48)[3 * 48], 245);
  EXPECT_EQ(g.ScanLine(51)[3 * 51], 245);
}

TEST(GradientShapeTest, ToColorShowsOnlyWhereTheLastBoxIsNotEmpty) {
  struct Case {
    TGradientShape shape;
    int w, h;
    bool painted;
  } cases[] = {
      {gsRect, 204, 153, true},  {gsRect, 100, 100, false},     {gsLeft, 7, 3, false},
      {gsUp, 3, 7, false},       {gsRadUpLeft, 9, 9, false},    {gsRadUp, 204, 153, true},  // limited below its count
      {gsRadLeft, 153, 204, true},
  };
  for (const Case& c : cases) {
    TBitmap g;
    Gradient(g, clBlack, clWhite, c.w, c.h, c.shape);
    // An even side is used up completely by insets from both sides, and a one-sided shape such as
    // gsLeft has its last step start past the final column, so in both cases ToColor has no room.
    EXPECT_EQ(CountOf(g, clWhite) > 0, c.painted) << int(c.shape);
  }
}

TEST(GradientShapeTest, StepColoursRoundHalvesToEven) {
  struct Case {
    TColor from, to;
    int column1;
  } cases[] = {
      {clBlack, clWhite, 128},                   // 127.5
      {clBlack, RGB(101, 101, 101), 50},         // 50.5
      {clWhite, clBlack, 127},                   // 255 − 128
      {RGB(3, 3, 3), RGB(2, 2, 2), 3},           // 3 − Round(0.5)
      {RGB(200, 200, 200), RGB(200, 200, 200), 200},
  };
  for (const Case& c : cases) {
    TBitmap g;
    // Two columns mean two steps, so column 1 is exactly half way, where the rounding of halves
    // shows.
    Gradient(g, c.from, c.to, 2, 3, gsLeft);
    // The distance is rounded first and then added or subtracted. White to black gives 255 − 128 =
    // 127, whereas rounding the result 127.5 itself would give 128.
    EXPECT_EQ(Line(g, 1, false), (std::vector<int>{GetRValue(c.from), c.column1})) << std::hex << c.to;
  }
}

TEST(GradientShapeTest, ExtendedPrecisionDecidesTheTies) {
  // D / S is rounded to 64 bits before the product: 3/10 × 95 comes out just
  // above 28.5 (29, where exact halves-to-even gives 28), 7/12 × 54 just
  // below 31.5 (31, where exact gives 32).
  struct Case {
    int w, to;
    std::vector<int> row;
  } cases[] = {
      {10, 95, {0, 10, 19, 29, 38, 48, 57, 66, 76, 86}},
      {12, 54, {0, 4, 9, 14, 18, 22, 27, 31, 36, 40, 45, 50}},
  };
  for (const Case& c : cases) {
    const auto to = std::uint8_t(c.to);
    TBitmap g;
    Gradient(g, clBlack, RGB(to, to, to), c.w, 1, gsLeft);
    EXPECT_EQ(Line(g, 0, false), c.row) << c.w;
    Gradient(g, RGB(to, to, to), clBlack, c.w, 1, gsLeft);
    std::vector<int> falling;
    // A falling channel mirrors the rising one because the same rounded distance is subtracted: at
    // column 7 of the second case 54 − 31 = 23.
    for (int v : c.row) falling.push_back(c.to - v);
    EXPECT_EQ(Line(g, 0, false), falling) << c.w;
  }
}

TEST(GradientShapeTest, OneColourIsPlainAndItsMaskBlack) {
  const TColor grey = RGB(90, 140, 30);
  // Takes every value up to 18, then 77, 136, 195 and 254 as samples of the bytes beyond the
  // shapes.
  for (int shape = 0; shape < 256; shape += shape < 18 ? 1 : 59) {
    const auto s = TGradientShape(shape);
    TBitmap g;
    Gradient(g, grey, grey, 13, 9, s);
    EXPECT_TRUE(AllOf(g, grey)) << shape;
    RenderGradientShape(g, grey, grey, 13, 9, 3, s, true, false);
    EXPECT_TRUE(AllOf(g, grey)) << shape;
    // The hard mask needs the shape to stand out from FromColor. With equal colours nothing does,
    // so it comes out black and not grey.
    RenderGradientShape(g, grey, grey, 13, 9, 3, s, true, true);
    EXPECT_TRUE(AllOf(g, clBlack)) << shape;
    RenderGradientShape(g, grey, grey, 13, 9, 0, s, false, true);
    EXPECT_TRUE(AllOf(g, clBlack)) << shape;
  }
}

TEST(GradientShapeTest, BytesAboveTheShapesPaintNothing) {
  // 17 is the first value past the last shape. Such bytes still fill the target with FromColor, so
  // a mask made from them is all black.
  for (int shape : {17, 18, 100, 255}) {
    const auto s = TGradientShape(shape);
    TBitmap g;
    Gradient(g, RGB(1, 2, 3), clWhite, 10, 6, s);
    EXPECT_TRUE(AllOf(g, RGB(1, 2, 3))) << shape;
    FrameMask(g, 10, 6, 2, s, false);
    EXPECT_TRUE(AllOf(g, clBlack)) << shape;
    FrameMask(g, 10, 6, 2, s, true);
    EXPECT_TRUE(AllOf(g, clBlack)) << shape;
  }
}

TEST(GradientShapeTest, FramedSizeBelowOneIsOneStep) {
  // FromColor everywhere, ToColor at inset 1, then the five-point blur.
  TBitmap expected;
  MakeSolid(expected, 6, 5, clBlack);
  // Pen and brush share the colour, so the outline does not differ from the inside.
  expected.Canvas().Pen.Color = expected.Canvas().Brush.Color = clWhite;
  // Right and bottom are exclusive: on 6x5 this fills columns 1 to 4 and rows 1 to 3, the box at
  // inset 1.
  expected.Canvas().Rectangle(1, 1, 5, 4);
  Convolve3x3(expected, kFivePointBlur, 5, kNoBias);
  for (int size : {1, 0, -7, INT_MIN}) {
    TBitmap g;
    RenderGradientShape(g, clBlack, clWhite, 6, 5, size, gsRect, true, false);
    EXPECT_TRUE(SamePixels(g, expected)) << size;
  }
}

TEST(GradientShapeTest, FramedSizeIsLimitedByTheShape) {
  struct Case {
    TGradientShape shape;
    // One-sided shapes are limited by the side they run along, 8 for gsLeft and 5 for gsUp on 8x5.
    // A rectangle stops at half the shorter side, 153 / 2 = 76.
    int w, h, size, limit;
  } cases[] = {
      {gsLeft, 8, 5, 100, 8},   {gsRight, 8, 5, INT_MAX, 8}, {gsUp, 8, 5, 9, 5},
      {gsDown, 8, 5, 100, 5},   {gsRect, 204, 153, 77, 76},  {gsRect, 204, 153, INT_MAX, 76},
      {gsRadUpLeft, 9, 6, 7, 6}, {gsRadDown, 9, 12, 20, 4},
  };
  for (const Case& c : cases) {
    // The limit has to apply before either kind of mask is made, so both are compared with a mask
    // of exactly that size.
    for (bool hard : {false, true}) {
      TBitmap big, at_limit;
      FrameMask(big, c.w, c.h, c.size, c.shape, hard);
      FrameMask(at_limit, c.w, c.h, c.limit, c.shape, hard);
      EXPECT_TRUE(SamePixels(big, at_limit)) << int(c.shape) << " " << c.size << " " << hard;
    }
  }
}

TEST(GradientShapeTest, HardMaskEdges) {
  // gsLeft at size S paints from column S; the blur grows it by one column;
  // the mask is black left of that, then 63 and 191, then white. The shape's
  // colour is the low byte of S × 255 (236 for 20), or of S × 64, which wraps
  // to black, FromColor itself, at S = 20.
  struct Case {
    TColor to;
    int size;
    std::vector<int> columns_14_to_22;
  } cases[] = {
      {clWhite, 20, {0, 0, 0, 0, 63, 191, 255, 255, 255}},
      {RGB(64, 64, 64), 19, {0, 0, 0, 63, 191, 255, 255, 255, 255}},
      {RGB(64, 64, 64), 20, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TBitmap m;
    RenderGradientShape(m, clBlack, c.to, 40, 3, c.size, gsLeft, true, true);
    for (int y = 0; y < 3; ++y) {
      const std::vector<int> row = Line(m, y, false, 1);
      // At size 20 the values 63 and 191 fall on columns 18 and 19, inside the band, and column 20
      // is the first white one. Size 19 moves all of this one column left.
      EXPECT_EQ(std::vector<int>(row.begin() + 14, row.begin() + 23), c.columns_14_to_22) << c.size;
      EXPECT_EQ(row[0], 0);
      // Past the edge the mask stays at its last value up to the right border.
      EXPECT_EQ(row[39], c.columns_14_to_22.back());
    }
  }
}

TEST(GradientShapeTest, LimitZeroPaintsPlainFromColor) {
  // Pictures under two pixels on a side give the half-side shapes a limit of
  // 0: one step at inset 0 in FromColor, and an all-black mask.
  const TColor from = RGB(20, 40, 60);
  struct Case {
    // Each size has a side of 0 or 1, so half of the shorter side is 0.
    int w, h;
  } sizes[] = {{1, 5}, {5, 1}, {1, 1}, {0, 0}, {7, 0}};
  for (const Case& c : sizes) {
    for (TGradientShape shape : {gsRect, gsRoundRect, gsEllipse, gsHorizCenter, gsVertCenter, gsRadUp, gsRadLeft,
                                 gsRadRight, gsRadDown, TGradientShape(17)}) {
      TBitmap g;
      Gradient(g, from, clWhite, c.w, c.h, shape);
      EXPECT_EQ(g.Width(), c.w);
      EXPECT_EQ(g.Height(), c.h);
      EXPECT_TRUE(AllOf(g, from)) << c.w << "x" << c.h << " " << int(shape);
      RenderGradientShape(g, from, clWhite, c.w, c.h, 5, shape, true, false);
      EXPECT_TRUE(AllOf(g, from)) << c.w << "x" << c.h << " " << int(shape);
      FrameMask(g, c.w, c.h, 5, shape, true);
      EXPECT_TRUE(AllOf(g, clBlack)) << c.w << "x" << c.h << " " << int(shape);
    }
  }
  // Without pixels there is nothing to paint, yet each byte value has to return normally with an
  // empty bitmap.
  for (int shape = 0; shape < 256; ++shape) {
    TBitmap g;
    FrameMask(g, 0, 0, 1, TGradientShape(shape), false);
    EXPECT_TRUE(g.Empty());
  }
}

TEST(GradientShapeTest, NegativeSizeFailsAndLeavesTheTarget) {
  TBitmap target, before;
  MakeNoise(target, 4, 3, 7);
  before.Assign(target);
  // The size has to be rejected before the target is resized or filled, since the old pixels are
  // compared afterwards.
  EXPECT_THROW(Gradient(target, clBlack, clWhite, -5, 3, gsRect), EGraphicError);
  EXPECT_THROW(Gradient(target, clBlack, clWhite, 3, INT_MIN, gsRadDownRight), EGraphicError);
  EXPECT_TRUE(SamePixels(target, before));
}

TEST(AlphaGradientTest, FullAlphaGivesTheStepOfEachColumnOrRow) {
  struct Case {
    TGradientShape shape;
    int w, h;
    bool column;                // the steps run along a row (false) or a column
    // Four steps move red by 50 and blue by 25 each. For gsRight and gsDown step 0 lies at the far
    // end, so the lists run backwards.
    std::vector<int> red, blue;  // from RGB(200, 0, 0) to RGB(0, 0, 100)
  } cases[] = {
      {gsLeft, 4, 2, false, {200, 150, 100, 50}, {0, 25, 50, 75}},
      {gsRight, 4, 2, false, {50, 100, 150, 200}, {75, 50, 25, 0}},
      {gsUp, 2, 4, true, {200, 150, 100, 50}, {0, 25, 50, 75}},
      {gsDown, 2, 4, true, {50, 100, 150, 200}, {75, 50, 25, 0}},
  };
  for (const Case& c : cases) {
    TQuibrel q;
    // Noise underneath would show up in the result if an alpha of 100 let anything of the picture
    // through.
    MakeNoise(q.Picture.Bitmap(), c.w, c.h, 3);
    q.qb_AddAlphaGradient(RGB(200, 0, 0), RGB(0, 0, 100), 100, c.shape);
    const TBitmap& p = q.Picture.Bitmap();
    // The bitmap is two pixels across the direction of the steps, and both lines must be the same.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(Line(p, i, c.column, 2), c.red) << int(c.shape);
      EXPECT_EQ(Line(p, i, c.column, 1), std::vector<int>(4, 0)) << int(c.shape);
      EXPECT_EQ(Line(p, i, c.column, 0), c.blue) << int(c.shape);
    }
  }
  TQuibrel q;
  MakeNoise(q.Picture.Bitmap(), 7, 1, 3);
  q.qb_AddAlphaGradient(clBlack, clWhite, 100, gsLeft);  // fraction x / 7; 7/7 is never painted
  EXPECT_EQ(Line(q.Picture.Bitmap(), 0, false), (std::vector<int>{0, 36, 73, 109, 146, 182, 219}));
}

TEST(AlphaGradientTest, BlendsAtAlphaAndRepaints) {
  TQuibrel q;
  int repaints = 0;
  q.OnInvalidate = [&] { ++repaints; };
  MakeGray(q.Picture.Bitmap(), 2, 1, {0, 255});
  q.Picture.Bitmap().SetPixelFormat(TPixelFormat::pf8bit);
  q.qb_AddAlphaGradient(clWhite, clWhite, 50, gsRect);  // a plain white layer
  // Black under half white is 127.5, which becomes 128; white stays 255.
  EXPECT_EQ(Line(q.Picture.Bitmap(), 0, false), (std::vector<int>{128, 255}));
  EXPECT_EQ(q.Picture.Bitmap().PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(repaints, 2);  // the picture's notices: its conversion to 24 bits, the result
}

// The lines layer the interlacing should paint: `rows` in `color` over a
// copy of the picture, softened.
void InterlaceLayer(TBitmap& out, const TBitmap& picture, TColor color, std::vector<int> rows) {
  out.Assign(picture);
  for (int y : rows)
    for (int x = 0; x < out.Width(); ++x) {
      std::uint8_t* p = out.ScanLine(y) + 3 * x;
      p[0] = GetBValue(color), p[1] = GetGValue(color), p[2] = GetRValue(color);
    }
  // The weights add up to the divisor 8, with half on the pixel itself. The blur covers the whole
  // layer, so at full alpha the rows between the lines are softened too.
  Convolve3x3(out, std::array<std::int32_t, 9>{0, 1, 0, 1, 4, 1, 0, 1, 0}, 8, kNoBias);
}

TEST(InterlacedTest, PaintsGroupsOfRowsThenSoftens) {
  struct Case {
    std::uint8_t line_width, space_width;
    int h;
    // A group starts every line_width + space_width rows: 2 and 3 give starts at 0, 5 and 10. With
    // 255 and a space of 0 taken as 1 the period is 256, which no longer fits in a byte.
    std::vector<int> rows;
  } cases[] = {
      {1, 1, 6, {0, 2, 4}},
      {0, 0, 6, {0, 2, 4}},  // 0 counts as 1
      {1, 1, 7, {0, 2, 4, 6}},
      {2, 3, 12, {0, 1, 5, 6, 10, 11}},
      {3, 1, 9, {0, 1, 2, 4, 5, 6, 8}},  // the last group is cut at the bottom
      {1, 255, 5, {0}},
      {255, 0, 4, {0, 1, 2, 3}},
  };
  const TColor color = RGB(10, 220, 130);
  for (const Case& c : cases) {
    TQuibrel q;
    MakeNoise(q.Picture.Bitmap(), 5, c.h, 11);
    TBitmap expected;
    // Built before the call below, which changes the picture it is copied from.
    InterlaceLayer(expected, q.Picture.Bitmap(), color, c.rows);
    q.qb_Interlaced(color, c.line_width, c.space_width, 100);
    EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), expected)) << int(c.line_width) << "/" << int(c.space_width);
  }
}

TEST(InterlacedTest, AlphaZeroActsAsOneAndTinyPicturesWork) {
  TQuibrel a, b;
  // The same seed gives both pictures the same noise, so a difference can only come from the
  // alpha.
  MakeNoise(a.Picture.Bitmap(), 6, 6, 5);
  MakeNoise(b.Picture.Bitmap(), 6, 6, 5);
  a.qb_Interlaced(clBlack, 1, 1, 0);
  b.qb_Interlaced(clBlack, 1, 1, 1);
  EXPECT_TRUE(SamePixels(a.Picture.Bitmap(), b.Picture.Bitmap()));
  // Covers a picture with no rows and one with a single pixel, where the blur has no neighbours to
  // read.
  for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {3, 0}}) {
    TQuibrel q;
    q.Picture.Bitmap().SetSize(w, h);
    q.qb_Interlaced(clBlack, 1, 1, 100);
    EXPECT_EQ(q.Picture.Bitmap().Width(), w);
    EXPECT_EQ(q.Picture.Bitmap().Height(), h);
  }
}

}  // namespace
}  // namespace qb
