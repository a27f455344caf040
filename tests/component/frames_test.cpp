/*
 * Checks the coloured, gradient and textured frames by drawing them on small pictures and
 * comparing bytes. The three kinds differ only in the material they lay down; a mask built from
 * shape, width and feathering decides how much of the picture shows through, 0 giving pure
 * material and 255 the untouched picture. Many tests therefore use black, white or one-colour
 * input, so that the mask can be read straight from the result. The rest cover clamped arguments,
 * failure before any change, repaint notices and pictures too small to have an inside.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "component/frames.h"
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

constexpr TColor kRed = RGB(255, 0, 0);

// Reads three bytes per pixel, so the bitmap has to be 24-bit. Bytes are stored blue, green, red:
// channel 0 is blue and 2 is red.
std::vector<int> Row(const TBitmap& b, int y, int channel) {
  std::vector<int> out;
  for (int x = 0; x < b.Width(); ++x) out.push_back(b.ScanLine(y)[3 * x + channel]);
  return out;
}

std::vector<int> Column(const TBitmap& b, int x, int channel) {
  std::vector<int> out;
  for (int y = 0; y < b.Height(); ++y) out.push_back(b.ScanLine(y)[3 * x + channel]);
  return out;
}

TEST(SimpleFrameTest, LeftBandOfTwentyColumns) {
  TQuibrel q;
  MakeSolid(q.Picture.Bitmap(), 40, 3, RGB(100, 100, 100));
  q.qb_AddSimpleFrame(20, 100, kRed, gsLeft);
  for (int y = 0; y < 3; ++y) {
    std::vector<int> red(40, 100), green(40, 100);
    // The last two of the 20 columns are the soft inner edge, so only columns 0 to 17 are pure
    // frame colour.
    for (int x = 0; x < 18; ++x) red[x] = 255, green[x] = 0;
    red[18] = 217, green[18] = 25;  // mask 63: 255 − Round(155 × 63 / 255), Round(100 × 63 / 255)
    red[19] = 139, green[19] = 75;  // mask 191
    EXPECT_EQ(Row(q.Picture.Bitmap(), y, 2), red);
    EXPECT_EQ(Row(q.Picture.Bitmap(), y, 1), green);
    EXPECT_EQ(Row(q.Picture.Bitmap(), y, 0), green);
  }

  TQuibrel noisy;
  MakeNoise(noisy.Picture.Bitmap(), 40, 3, 9);
  TBitmap before;
  before.Assign(noisy.Picture.Bitmap());
  noisy.qb_AddSimpleFrame(20, 100, kRed, gsLeft);
  // From column 20 on the mask is 255, and noise shows that blending there returns each byte
  // exactly, with no rounding loss.
  for (int y = 0; y < 3; ++y)
    for (int x = 20; x < 40; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(noisy.Picture.Bitmap().ScanLine(y)[3 * x + c], before.ScanLine(y)[3 * x + c]);
}

TEST(SimpleFrameTest, BandGeometryOfTheStraightShapes) {
  // A white frame over a black picture shows 255 − the mask: the band is
  // white, its inner two lines 192 and 64, the picture black.
  const std::vector<int> none(12, 0), none_h(9, 0);
  const std::vector<int> both = {255, 192, 64, 0, 0, 0, 0, 0, 0, 64, 192, 255};
  const std::vector<int> both_h = {255, 192, 64, 0, 0, 0, 64, 192, 255};
  const std::vector<int> first = {255, 192, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<int> last = {0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 192, 255};
  const std::vector<int> first_h = {255, 192, 64, 0, 0, 0, 0, 0, 0};
  const std::vector<int> last_h = {0, 0, 0, 0, 0, 0, 64, 192, 255};
  struct Case {
    TGradientShape shape;
    std::vector<int> middle_row, middle_column;
  } cases[] = {
      {gsRect, both, both_h},      {gsHorizCenter, none, both_h}, {gsVertCenter, both, none_h},
      {gsLeft, first, none_h},     {gsRight, last, none_h},       {gsUp, none, first_h},
      {gsDown, none, last_h},
  };
  for (const Case& c : cases) {
    TQuibrel q;
    MakeSolid(q.Picture.Bitmap(), 12, 9, clBlack);
    q.qb_AddSimpleFrame(3, 100, clWhite, c.shape);
    // Row 4 and column 6 pass through the middle, clear of the three-pixel bands on the other two
    // sides, so each line shows only the bands it crosses.
    EXPECT_EQ(Row(q.Picture.Bitmap(), 4, 1), c.middle_row) << int(c.shape);
    EXPECT_EQ(Column(q.Picture.Bitmap(), 6, 1), c.middle_column) << int(c.shape);
  }
}

// Frames a copy of `picture` with `frame` and returns the bytes.
std::vector<std::uint8_t> Framed(const TBitmap& picture, const std::function<void(TQuibrel&)>& frame) {
  TQuibrel q;
  q.Picture.Bitmap().Assign(picture);
  frame(q);
  return Bytes(q.Picture.Bitmap());
}

TEST(FrameTest, WidthIsClampedByTheShape) {
  TBitmap picture;
  MakeNoise(picture, 204, 153, 4);
  struct Case {
    // For a rectangle the band can reach half the shorter side: 153 / 2 is 76, so 77 and INT_MAX
    // act as 76. Widths below 1 act as 1.
    std::int32_t width, same_as;
  } cases[] = {{0, 1}, {-5, 1}, {INT_MIN, 1}, {77, 76}, {1000, 76}, {INT_MAX, 76}};
  for (const Case& c : cases) {
    auto simple = [](std::int32_t w) { return [w](TQuibrel& q) { q.qb_AddSimpleFrame(w, 100, kRed, gsRect); }; };
    EXPECT_EQ(Framed(picture, simple(c.width)), Framed(picture, simple(c.same_as))) << c.width;
    // The feathered mask takes its ramp length from the width, so it needs the same clamping as
    // the hard one.
    auto feathered = [](std::int32_t w) {
      return [w](TQuibrel& q) { q.qb_AddGradientFrame(w, 100, kRed, clBlack, gsRect, true); };
    };
    EXPECT_EQ(Framed(picture, feathered(c.width)), Framed(picture, feathered(c.same_as))) << c.width;
  }
}

TEST(FrameTest, AlphaZeroActsAsOneAndAboveHundredAsHundred) {
  TBitmap picture;
  MakeNoise(picture, 30, 20, 8);
  auto simple = [](std::uint8_t alpha) { return [alpha](TQuibrel& q) { q.qb_AddSimpleFrame(5, alpha, kRed, gsRect); }; };
  EXPECT_EQ(Framed(picture, simple(0)), Framed(picture, simple(1)));
  EXPECT_NE(Framed(picture, simple(0)), Bytes(picture));  // faintly tinted
  EXPECT_EQ(Framed(picture, simple(101)), Framed(picture, simple(100)));
  EXPECT_EQ(Framed(picture, simple(255)), Framed(picture, simple(100)));
}

TEST(FrameTest, MaterialsShareTheMask) {
  // A gradient of one colour and a texture of one colour are the plain
  // colour; without feathering all three frames are the simple frame.
  TBitmap picture, red_texture;
  MakeNoise(picture, 26, 19, 2);
  // The texture is smaller than the picture, but with a single colour it makes no difference which
  // of its pixels lands where.
  MakeSolid(red_texture, 5, 3, kRed);
  for (TGradientShape shape : {gsRect, gsEllipse, gsRadDownRight, gsLeft}) {
    const auto simple = Framed(picture, [&](TQuibrel& q) { q.qb_AddSimpleFrame(6, 70, kRed, shape); });
    for (bool feathering : {false, true}) {
      const auto gradient =
          Framed(picture, [&](TQuibrel& q) { q.qb_AddGradientFrame(6, 70, kRed, kRed, shape, feathering); });
      const auto textured =
          Framed(picture, [&](TQuibrel& q) { q.qb_AddBitmapFrame(red_texture, 6, 70, shape, feathering); });
      EXPECT_EQ(gradient, textured) << int(shape) << feathering;
      // Checks both directions: equal without feathering, and different with it, which proves that
      // the flag really changes the mask.
      EXPECT_EQ(gradient == simple, !feathering) << int(shape) << feathering;
    }
  }
}

TEST(FrameTest, FeatheringRampsFromTheEdge) {
  // 255 − the feathered mask: the gradient from black to white over ten
  // columns, softened by the five-point blur.
  TQuibrel q;
  MakeSolid(q.Picture.Bitmap(), 20, 3, clBlack);
  q.qb_AddGradientFrame(10, 100, clWhite, clWhite, gsLeft, true);
  // The mask before the blur is 0, 26, 51, 76 and so on up to 230, then 255. Column 1 averages (3
  // × 26 + 0 + 51) / 5 = 25.8, cut to 25, which shows as 230. Column 10 is already outside the
  // band, but its left neighbour pulls it down to (3 × 255 + 230 + 255) / 5 = 250, which shows as
  // 5.
  std::vector<int> expected = {250, 230, 204, 179, 153, 128, 102, 77, 51, 26, 5};
  expected.resize(20, 0);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(Row(q.Picture.Bitmap(), y, 0), expected);
}

TEST(FrameTest, GradientFrameRunsAcrossTheBand) {
  TQuibrel q;
  MakeNoise(q.Picture.Bitmap(), 30, 4, 6);
  TBitmap before;
  before.Assign(q.Picture.Bitmap());
  q.qb_AddGradientFrame(12, 100, clBlack, clWhite, gsLeft, false);
  for (int y = 0; y < 4; ++y) {
    const std::vector<int> row = Row(q.Picture.Bitmap(), y, 1);
    // Columns 10 and 11 are left out because the mask lets the noise through there, so their
    // values need not rise.
    for (int x = 1; x < 10; ++x) EXPECT_LT(row[x - 1], row[x]) << x;  // pure material, rising
    // The last pure column is still short of the end colour.
    EXPECT_LT(row[9], 255);
    for (int x = 12; x < 30; ++x) EXPECT_EQ(row[x], before.ScanLine(y)[3 * x + 1]) << x;
  }
}

TEST(BitmapFrameTest, LargeTextureShowsItsTopLeft) {
  TBitmap texture;
  MakeNoise(texture, 50, 40, 12);
  TQuibrel q;
  MakeSolid(q.Picture.Bitmap(), 20, 10, clBlack);
  q.qb_AddBitmapFrame(texture, 5, 100, gsLeft, false);
  // Of the five band columns, 3 and 4 are the soft edge; only 0 to 2 hold unmixed texture bytes.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(q.Picture.Bitmap().ScanLine(y)[3 * x + c], texture.ScanLine(y)[3 * x + c]);
  EXPECT_EQ(texture.Width(), 50);  // the caller's texture keeps its size
}

TEST(BitmapFrameTest, EmptyTextureFailsBeforeThePictureChanges) {
  for (auto [w, h] : {std::pair{0, 0}, {0, 5}, {5, 0}}) {
    TBitmap texture;
    texture.SetSize(w, h);
    TQuibrel q;
    MakeNoise(q.Picture.Bitmap(), 8, 6, 1);
    // An 8-bit start makes an early conversion visible: the texture has to be rejected before the
    // picture is turned into 24 bits, or the format check below fails.
    q.Picture.Bitmap().SetPixelFormat(TPixelFormat::pf8bit);
    TBitmap before;
    before.Assign(q.Picture.Bitmap());
    EXPECT_THROW(q.qb_AddBitmapFrame(texture, 2, 100, gsRect, false), EQuibrelError);
    EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), before));
    EXPECT_EQ(q.Picture.Bitmap().PixelFormat(), TPixelFormat::pf8bit);
  }
}

TEST(FrameTest, PictureIs24BitAfterwardsAndRepainted) {
  TBitmap texture;
  MakeSolid(texture, 4, 4, kRed);
  const std::function<void(TQuibrel&)> frames[] = {
      [](TQuibrel& q) { q.qb_AddSimpleFrame(2, 50, kRed, gsRect); },
      [](TQuibrel& q) { q.qb_AddGradientFrame(2, 50, kRed, clWhite, gsRect, true); },
      [&](TQuibrel& q) { q.qb_AddBitmapFrame(texture, 2, 50, gsRect, false); },
  };
  for (const auto& frame : frames) {
    TQuibrel q;
    int repaints = 0;
    q.OnInvalidate = [&] { ++repaints; };
    MakeNoise(q.Picture.Bitmap(), 9, 7, 3);
    // Gives the frame a real conversion to do, which is one of the two notices counted below.
    q.Picture.Bitmap().SetPixelFormat(TPixelFormat::pf8bit);
    frame(q);
    EXPECT_EQ(q.Picture.Bitmap().PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(q.Picture.Bitmap().Width(), 9);
    EXPECT_EQ(repaints, 2);  // the picture's notices: its conversion to 24 bits, the result
  }
}

TEST(FrameTest, PicturesUnderTwoPixelsAreAllBand) {
  // With a band limit of 0 (or a one-pixel picture) the mask is all black.
  struct Case {
    int w, h;
    TGradientShape shape;
  } cases[] = {{1, 5, gsRect}, {5, 1, gsEllipse}, {1, 7, gsRadUp}, {6, 1, gsRadLeft}, {1, 4, gsLeft}};
  for (const Case& c : cases) {
    TQuibrel q;
    MakeNoise(q.Picture.Bitmap(), c.w, c.h, 5);
    q.qb_AddSimpleFrame(3, 100, kRed, c.shape);
    TBitmap red;
    MakeSolid(red, c.w, c.h, kRed);
    EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), red)) << c.w << "x" << c.h << " " << int(c.shape);
  }
  // Runs through all byte values, including those that name no shape; none may fail or leave the
  // pixel unframed.
  for (int shape = 0; shape < 256; ++shape) {
    TQuibrel one, empty;
    MakeGray(one.Picture.Bitmap(), 1, 1, {9});
    one.qb_AddGradientFrame(4, 100, kRed, clWhite, TGradientShape(shape), true);
    // Red and white both have 255 in the red channel, so this holds wherever the gradient stands,
    // while the original grey was 9.
    EXPECT_EQ(Row(one.Picture.Bitmap(), 0, 2), std::vector<int>{255}) << shape;
    // A picture without pixels is accepted and stays empty.
    empty.qb_AddSimpleFrame(4, 100, kRed, TGradientShape(shape));
    EXPECT_TRUE(empty.Picture.Bitmap().Empty());
  }
}

TEST(ComposeFrameTest, MaterialStartsWhiteAndPictureSized) {
  TBitmap picture;
  MakeNoise(picture, 9, 8, 1);
  // Start values that fail the checks below if the callback is never run.
  int width = 0, height = 0;
  bool white = false;
  // The callback is where a frame paints its material. This one paints nothing, so what it
  // receives is also what ends up on the band.
  ComposeFrame(picture, 3, 100, gsRect, true, [&](TBitmap& material) {
    width = material.Width(), height = material.Height();
    // 72 is 9 × 8, one value for each pixel of the picture.
    white = Channel(material, 0) == std::vector<int>(72, 255) && material.PixelFormat() == TPixelFormat::pf24bit;
  });
  EXPECT_EQ(width, 9);
  EXPECT_EQ(height, 8);
  EXPECT_TRUE(white);
  // Row 0 is the outermost line of the band, where the mask is 0 and the noise adds nothing.
  EXPECT_EQ(Row(picture, 0, 0), std::vector<int>(9, 255));  // the untouched white material on the band
}

}  // namespace
}  // namespace qb
