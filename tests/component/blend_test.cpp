/*
 * Checks percentage blending, mask-weighted blending and tiling on bitmaps small enough to work
 * out by hand. The free functions are called with separate target and inputs, and the component's
 * methods are then run on its own picture or on a caller's bitmap. Channel lists a bitmap's values
 * row by row, so each expected vector reads like the picture itself.
 */
#include <gtest/gtest.h>

#include "component/blend.h"
#include "quibrel/component.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Channel;
using test::MakeGray;
using test::MakeNoise;
using test::MakeSolid;
using test::SamePixels;

TEST(BlendTest, RoundsHalvesToEvenAndLimitsThePercentage) {
  struct Case {
    int base, overlay, percent, expected;
  };
  // The rounding applies to the scaled difference, not to the final value: 255 to 0 at 50 % gives
  // -127.5, which rounds to -128 and leaves 127. A percentage of 0 acts as 1, so 10 to 61 adds
  // 0.51, rounded to 1, and 255 acts as 100.
  const Case cases[] = {
      {0, 255, 50, 128},   {255, 0, 50, 127},   {100, 101, 50, 100}, {100, 103, 50, 102},
      {10, 60, 0, 10},     {10, 61, 0, 11},     {10, 200, 100, 200}, {10, 200, 255, 200},
      {200, 149, 1, 199},  {200, 150, 1, 200},
  };
  for (const Case& c : cases) {
    TBitmap base, overlay, target;
    MakeGray(base, 1, 1, {c.base});
    MakeGray(overlay, 1, 1, {c.overlay});
    BlendBitmaps(target, base, overlay, std::uint8_t(c.percent));
    EXPECT_EQ(Channel(target, 0), std::vector<int>{c.expected}) << c.base << "->" << c.overlay << " @" << c.percent;
  }
}

TEST(BlendTest, OnlyTheSharedAreaBlendsAndTheBaseSizeStays) {
  TBitmap base, overlay, target;
  MakeGray(base, 3, 2, {0, 0, 0, 0, 0, 0});
  MakeGray(overlay, 2, 5, {200, 200, 200, 200, 200, 200, 200, 200, 200, 200});
  BlendBitmaps(target, base, overlay, 100);
  // The shared area is 2 × 2, so the third column keeps the base's 0 and the overlay's rows 2 to 4
  // are ignored.
  EXPECT_EQ(Channel(target, 2), (std::vector<int>{200, 200, 0, 200, 200, 0}));
  BlendBitmaps(base, base, overlay, 50);  // the target may be an input
  EXPECT_EQ(Channel(base, 0), (std::vector<int>{100, 100, 0, 100, 100, 0}));
}

TEST(MaskBlendTest, MaskLuminanceWeighsEachPixel) {
  struct Case {
    TColor mask;
    int expected;
  };
  // Red counts for about 30 % of the luminance; a plain mean of the channels would give 33 here.
  const Case cases[] = {{clWhite, 100}, {clBlack, 0}, {RGB(128, 128, 128), 50}, {RGB(255, 0, 0), 30}};
  for (const Case& c : cases) {
    TBitmap base, overlay, mask, target;
    MakeGray(base, 1, 1, {0});
    MakeGray(overlay, 1, 1, {100});
    MakeSolid(mask, 1, 1, c.mask);
    MaskBlendBitmaps(target, base, overlay, mask);
    EXPECT_EQ(Channel(target, 1), std::vector<int>{c.expected}) << std::hex << c.mask;
  }
}

TEST(MaskBlendTest, ResizesTheCallersOverlayAndMaskVisibly) {
  TBitmap base, overlay, mask, target;
  MakeGray(base, 3, 1, {0, 0, 0});
  MakeGray(overlay, 1, 1, {90});
  // The brush fills the area the overlay gains when it grows, making it 90, 60, 60. The mask's 0
  // then hides the 90.
  overlay.Canvas().Brush.Color = RGB(60, 60, 60);
  MakeGray(mask, 2, 1, {0, 255});
  MaskBlendBitmaps(target, base, overlay, mask);
  EXPECT_EQ(overlay.Width(), 3);
  EXPECT_EQ(mask.Width(), 3);
  EXPECT_EQ(Channel(mask, 0), (std::vector<int>{0, 255, 255}));  // new area: the mask's white brush
  EXPECT_EQ(Channel(target, 0), (std::vector<int>{0, 60, 60}));
}

TEST(TileTest, TilesFromTheTopLeftAndCutTheLastOnes) {
  TBitmap tile, target;
  MakeNoise(tile, 64, 64, 4);
  TileOnto(target, tile, 150, 100);
  ASSERT_EQ(target.Width(), 150);
  ASSERT_EQ(target.Height(), 100);
  // These positions lie on both sides of the tile seams. The last column of tiles starts at 128
  // and is cut to 22 pixels, the second row to 36.
  for (int y : {0, 63, 64, 99})
    for (int x : {0, 63, 64, 128, 149})
      EXPECT_EQ(target.ScanLine(y)[3 * x], tile.ScanLine(y % 64)[3 * (x % 64)]) << x << "," << y;
}

TEST(TileTest, AnEmptyTileFailsBeforeDrawing) {
  TQuibrel q;
  TBitmap target, empty;
  MakeNoise(target, 5, 5, 1);
  TBitmap original;
  original.Assign(target);
  // One zero side is enough to make the tile empty, even with a height of 3.
  empty.SetSize(0, 3);
  EXPECT_THROW(q.qb_TileBitmap(target, empty), EQuibrelError);
  EXPECT_TRUE(SamePixels(target, original));
}

TEST(QuibrelBlendTest, AlphaBlendAndTileBitmap) {
  TQuibrel q;
  int repaints = 0;
  q.OnInvalidate = [&] { ++repaints; };
  MakeNoise(q.Picture.Bitmap(), 6, 4, 7);
  TBitmap original;
  original.Assign(q.Picture.Bitmap());
  // Every difference is zero, so any percentage must give the picture back.
  q.qb_AlphaBlend(q.Picture.Bitmap(), 77);  // the picture as its own overlay
  EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), original));

  TBitmap tile, target;
  MakeGray(tile, 2, 1, {10, 20});
  target.SetSize(5, 2);
  // Restarts the count, since the blend may have repainted; tiling into a caller's bitmap must
  // not.
  repaints = 0;
  q.qb_TileBitmap(target, tile);
  EXPECT_EQ(Channel(target, 0), (std::vector<int>{10, 20, 10, 20, 10, 10, 20, 10, 20, 10}));
  EXPECT_EQ(repaints, 0);
  EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), original));
}

}  // namespace
}  // namespace qb
