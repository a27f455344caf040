#include <gtest/gtest.h>

#include <algorithm>

#include "component/artistic_frame.h"
#include "quibrel/component.h"
#include "component/strokes.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Channel;
using test::MakeNoise;
using test::MakeSolid;
using test::SamePixels;

constexpr int kW = 60, kH = 40;

// The texture of `type` over a kW × kH material, from generator state `seed`.
void Texture(TBitmap& material, TFrameType type, std::uint32_t seed) {
  MakeSolid(material, kW, kH, clWhite);
  RandSeed = seed;
  RenderFrameTexture(material, type);
}

const std::uint8_t* Pixel(const TBitmap& b, int x, int y) { return b.ScanLine(y) + 3 * x; }

TEST(FrameTextureTest, AsphaltIsGrey) {
  TBitmap t;
  Texture(t, ftAsphalt, 0);
  EXPECT_EQ(Channel(t, 0), Channel(t, 1));
  EXPECT_EQ(Channel(t, 1), Channel(t, 2));
  const std::vector<int> grey = Channel(t, 0);
  EXPECT_NE(*std::min_element(grey.begin(), grey.end()), *std::max_element(grey.begin(), grey.end()));
}

// The strokes of `recipe` over a kW × kH picture from generator state `seed`.
void Strokes(TBitmap& strokes, const TextureRecipe& recipe, std::uint32_t seed) {
  RandSeed = seed;
  RenderStrokes(strokes, recipe.stroke_color, recipe.back_color, kW, kH, recipe.max_pen_width, recipe.tone_variation,
                recipe.end_jitter, recipe.color_noise, recipe.max_length, recipe.density, recipe.direction);
}

// A grey relief finish (ftRugged's and ftRock's) is 128 plus twice the
// difference between the right and the left neighbour of its strokes.
TEST(FrameTextureTest, GreyReliefIsMidGreyWhereNeighboursAgree) {
  int walked = 0;
  for (std::size_t type = 0; type < kRecipes.size(); ++type) {
    if (kRecipes[type].finish != TextureFinish::GreyRelief) continue;
    ++walked;
    TBitmap texture, strokes;
    Texture(texture, TFrameType(type), 42);
    Strokes(strokes, kRecipes[type], 42);
    int flat = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 1; x + 1 < kW; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          const int left = Pixel(strokes, x - 1, y)[ch], right = Pixel(strokes, x + 1, y)[ch];
          flat += left == right;
          ASSERT_EQ(Pixel(texture, x, y)[ch], std::clamp(128 + 2 * (right - left), 0, 255))
              << type << " at " << x << "," << y;
        }
    EXPECT_GT(flat, 0);
  }
  EXPECT_EQ(walked, 2);
}

// A texture without a finish is its strokes alone, in its recipe's
// direction: ftRain's run down to the right only.
TEST(FrameTextureTest, UnfinishedTexturesAreTheirStrokes) {
  for (std::size_t type = 0; type < kRecipes.size(); ++type) {
    if (kRecipes[type].finish != TextureFinish::None) continue;
    TBitmap texture, strokes;
    Texture(texture, TFrameType(type), 9);
    Strokes(strokes, kRecipes[type], 9);
    EXPECT_TRUE(SamePixels(texture, strokes)) << type;
  }
  TextureRecipe both_ways = kRecipes[ftRain];
  both_ways.direction = 2;
  TBitmap rain, both;
  Texture(rain, ftRain, 9);
  Strokes(both, both_ways, 9);
  EXPECT_EQ(kRecipes[ftRain].direction, 0);
  EXPECT_FALSE(SamePixels(rain, both));
}

TEST(FrameTextureTest, DependsOnlyOnTypeSizeAndGeneratorState) {
  for (int type = 0; type < 15; ++type) {
    TBitmap first, second, again;
    Texture(first, TFrameType(type), 0);
    RenderFrameTexture(second, TFrameType(type));  // continues the sequence
    MakeNoise(again, kW, kH, 3);                    // whatever the material held
    RandSeed = 0;
    RenderFrameTexture(again, TFrameType(type));
    EXPECT_FALSE(SamePixels(first, second)) << type;
    EXPECT_TRUE(SamePixels(first, again)) << type;
  }
}

// Distance of a pixel from the nearest edge.
int Inset(int x, int y) { return std::min({x, y, kW - 1 - x, kH - 1 - y}); }

TEST(ArtisticFrameTest, HardBandShowsTheTextureAndKeepsTheInside) {
  constexpr int kBand = 6;
  TBitmap picture;
  MakeNoise(picture, kW, kH, 5);
  const TBitmap white(kW, kH, clWhite);
  for (int type = 0; type < 17; ++type) {  // 15 and 16 draw no texture
    TBitmap texture;
    Texture(texture, TFrameType(type), 1000 + type);
    const std::uint32_t seed_after_texture = RandSeed;
    TQuibrel q;
    q.Picture.Bitmap().Assign(picture);
    RandSeed = 1000 + type;
    q.qb_AddArtisticFrame(kBand, 100, gsRect, TFrameType(type), false);
    EXPECT_EQ(RandSeed, seed_after_texture) << type;
    const TBitmap& framed = q.Picture.Bitmap();
    const TBitmap& expected_band = type < 15 ? texture : white;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int inset = Inset(x, y);
        if (inset >= kBand - 2 && inset < kBand) continue;  // the two innermost pixels mix
        const TBitmap& source = inset < kBand ? expected_band : picture;
        ASSERT_TRUE(std::equal(Pixel(framed, x, y), Pixel(framed, x, y) + 3, Pixel(source, x, y)))
            << type << " at " << x << "," << y;
      }
  }
}

TEST(ArtisticFrameTest, TinyPicturesKeepTheirSize) {
  const std::pair<int, int> sizes[] = {{0, 0}, {1, 1}, {3, 1}, {1, 4}};
  for (auto [w, h] : sizes)
    for (int type = 0; type < 15; ++type) {
      TQuibrel q;
      MakeNoise(q.Picture.Bitmap(), w, h, 2);
      q.qb_AddArtisticFrame(3, 100, gsEllipse, TFrameType(type), type % 2 == 0);
      EXPECT_EQ(q.Picture.Bitmap().Width(), w);
      EXPECT_EQ(q.Picture.Bitmap().Height(), h);
    }
}

}  // namespace
}  // namespace qb
