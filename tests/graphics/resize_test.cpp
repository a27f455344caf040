// Resizing: the sizes asked for, the Lanczos-3 taps, the fast path against
// the reference, and the alpha moved with the pixels.
#include "quibrel/resize.h"

#include <gtest/gtest.h>

#include <numeric>

#include "graphics/resample.h"
#include "graphics/threads.h"
#include "test_support.h"

namespace qb {
namespace {

using TMode = TResizeOptions::TMode;

TEST(ResizedSize, KeepsProportionsWithinTheBoxAndNeverEnlarges) {
  struct TCase {
    int width, height;
    TResizeOptions options;
    TPictureSize expected;
  };
  const TCase cases[] = {
      {4032, 3024, {TMode::MaxSize, 1600, 1600}, {1600, 1200}},
      {3024, 4032, {TMode::MaxSize, 1600, 1600}, {1200, 1600}},
      {4000, 3000, {TMode::MaxSize, 1000, 500}, {667, 500}},  // 666.67 rounds up
      {1000, 999, {TMode::MaxSize, 2, 2}, {2, 2}},            // 1.998 rounds to 2
      {10000, 1, {TMode::MaxSize, 100, 100}, {100, 1}},       // never below 1
      {800, 600, {TMode::MaxSize, 1600, 1600}, {800, 600}},   // never enlarged
      {800, 600, {TMode::MaxSize, 800, 600}, {800, 600}},
      {800, 600, {TMode::Exact, 30, 70}, {30, 70}},
      {800, 600, {TMode::None, 30, 70}, {800, 600}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ResizedSize(c.width, c.height, c.options), c.expected) << c.width << " x " << c.height;
}

TEST(LanczosTaps, SumToOneAndMirrorAboutTheCentre) {
  for (const auto& [in, out] : {std::pair{100, 37}, {37, 100}, {9, 9}, {1, 5}, {5, 1}, {4032, 1600}}) {
    const std::vector<TTaps> taps = LanczosTaps(in, out);
    for (std::size_t i = 0; i < taps.size(); ++i) {
      const TTaps& t = taps[i];
      EXPECT_EQ(std::accumulate(t.weights.begin(), t.weights.end(), 0), 1 << kWeightBits);
      EXPECT_GE(t.first, 0);
      EXPECT_LE(t.first + t.count, in);
      const TTaps& mirror = taps[taps.size() - 1 - i];
      ASSERT_EQ(t.count, mirror.count);
      EXPECT_EQ(t.first, in - mirror.first - mirror.count);
      EXPECT_TRUE(std::equal(t.weights.begin(), t.weights.end(), mirror.weights.rbegin())) << in << " -> " << out;
    }
  }
  // The same size is the identity.
  const std::vector<TTaps> same = LanczosTaps(9, 9);
  for (int i = 0; i < 9; ++i) {
    const TTaps& t = same[std::size_t(i)];
    for (int k = 0; k < t.count; ++k) EXPECT_EQ(t.weights[std::size_t(k)], t.first + k == i ? 1 << kWeightBits : 0);
  }
}

// Resamples a noise picture of `channels` bytes per pixel both ways.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> BothWays(int in_w, int in_h, int out_w, int out_h,
                                                                         int channels) {
  TBitmap noise;
  test::MakeNoise(noise, in_w * channels, in_h, std::uint32_t(in_w * 31 + in_h));
  const TPlaneView in{noise.ScanLine(0), in_w, in_h, channels, std::size_t(in_w * channels) * 3};
  std::vector<std::uint8_t> fast(std::size_t(out_w * out_h * channels)), reference(fast.size());
  ResamplePlane(in, {fast.data(), out_w, out_h, std::size_t(out_w * channels)});
  ResamplePlaneReference(in, {reference.data(), out_w, out_h, std::size_t(out_w * channels)});
  return {fast, reference};
}

TEST(ResamplePlane, FastPathAgreesWithTheReference) {
  SetParallelThreshold(0);
  for (const int channels : {1, 3, 4, 2})
    for (const auto& [in_w, in_h, out_w, out_h] :
         {std::array{64, 48, 16, 12}, {37, 29, 100, 71}, {50, 50, 50, 50}, {1, 1, 7, 3}, {200, 3, 7, 1}, {13, 17, 13, 5}}) {
      const auto [fast, reference] = BothWays(in_w, in_h, out_w, out_h, channels);
      EXPECT_EQ(fast, reference) << channels << " channels, " << in_w << " x " << in_h << " -> " << out_w << " x "
                                 << out_h;
    }
  SetParallelThreshold(-1);
}

// A JPEG or WebP decoded for a box comes at the smallest of the reductions
// by 1/2, 1/4 or 1/8 that still covers the box in one side, judged upright.
TEST(ReduceOnLoad, DecodesJpegAtTheSmallestScaleCoveringTheBox) {
  TBitmap noise;
  test::MakeNoise(noise, 600, 400, 3);
  const std::string stored = EncodePicture(noise, TPictureFormat::Jpeg, 90);
  const std::vector<std::uint8_t> jpeg(stored.begin(), stored.end());
  const struct {
    int orientation, box_width, box_height;
    TPictureSize expected;
  } cases[] = {
      {1, 250, 250, {300, 200}}, {1, 100, 100, {150, 100}}, {1, 10, 10, {75, 50}},
      {1, 600, 1, {75, 50}},     {6, 60, 100, {100, 150}},  {1, 0, 0, {600, 400}},
  };
  for (const auto& c : cases) {
    TPictureFile picture;
    DecodePicture(c.orientation == 1 ? jpeg : test::WithExif(jpeg, test::MakeExif(c.orientation, false)), picture,
                  {.reduce_to_width = c.box_width, .reduce_to_height = c.box_height});
    EXPECT_EQ((TPictureSize{picture.bitmap.Width(), picture.bitmap.Height()}), c.expected)
        << c.orientation << ": " << c.box_width << " x " << c.box_height;
  }
  // WebP, whose scaler shrinks the rows as they are decoded, the same way
  // (it has no orientation).
  const std::string webp = EncodePicture(noise, TPictureFormat::WebP, 90);
  for (const auto& c : cases) {
    if (c.orientation != 1) continue;
    TPictureFile picture;
    DecodePicture(std::vector<std::uint8_t>(webp.begin(), webp.end()), picture,
                  {.reduce_to_width = c.box_width, .reduce_to_height = c.box_height});
    EXPECT_EQ((TPictureSize{picture.bitmap.Width(), picture.bitmap.Height()}), c.expected)
        << "WebP: " << c.box_width << " x " << c.box_height;
  }
}

TEST(ResizePicture, KeepsFlatColourAndMovesTheAlpha) {
  TPictureFile picture;
  test::MakeSolid(picture.bitmap, 90, 60, TColor(0x3080C0));
  picture.alpha.assign(90 * 60, 255);
  for (int y = 0; y < 60; ++y)
    for (int x = 45; x < 90; ++x) picture.alpha[std::size_t(y * 90 + x)] = 0;
  ResizePicture(picture, {TMode::MaxSize, 30, 30});
  ASSERT_EQ(picture.bitmap.Width(), 30);
  ASSERT_EQ(picture.bitmap.Height(), 20);
  TBitmap expected;
  test::MakeSolid(expected, 30, 20, TColor(0x3080C0));
  EXPECT_TRUE(test::SamePixels(picture.bitmap, expected));
  ASSERT_EQ(picture.alpha.size(), 30u * 20u);
  for (int y = 0; y < 20; ++y) {
    EXPECT_EQ(picture.alpha[std::size_t(y * 30 + 5)], 255);
    EXPECT_EQ(picture.alpha[std::size_t(y * 30 + 25)], 0);
  }
}

TEST(ResizePicture, GivesTheSameBytesEverywhere) {
  // A digest of a resized noise picture: the weights and the arithmetic are
  // whole-number steps that no platform may change.
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, 97, 61, 7);
  ResizePicture(picture, {TMode::Exact, 40, 90});
  std::uint64_t digest = 14695981039346656037u;
  for (const std::uint8_t b : test::Bytes(picture.bitmap)) digest = (digest ^ b) * 1099511628211u;
  EXPECT_EQ(digest, 15098512604105727553u);
}

}  // namespace
}  // namespace qb
