// Resizing: the sizes asked for, the Lanczos-3 taps, the fast path against
// the reference, and the alpha moved with the pixels.
#include "quibrel/resize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "graphics/resample.h"
#include "graphics/threads.h"
#include "tests/graphics/resample_in_doubles.h"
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
  // 20000 -> 7500 has taps whose two largest weights tie; 65535 -> 2 and
  // 30001 -> 3 have weights in finer units than 1/2^14.
  for (const auto& [in, out] : {std::pair{100, 37}, {37, 100}, {9, 9}, {1, 5}, {5, 1}, {4032, 1600}, {20000, 7500},
                                {2, 20000}, {65535, 2}, {30001, 3}}) {
    const std::vector<TTaps> taps = LanczosTaps(in, out);
    for (std::size_t i = 0; i < taps.size(); ++i) {
      const TTaps& t = taps[i];
      EXPECT_EQ(std::accumulate(t.weights.begin(), t.weights.end(), std::int64_t(0)), std::int64_t(1) << t.bits);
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

// Large reductions, where each output takes thousands of inputs, against the
// filter in double precision: within one level everywhere. (With every
// weight in 1/2^14 a 65535-wide gradient, of mean 127.5, came out 0 at one
// pixel wide: the weights all rounded to 0 and the tap nearest the left edge
// took the whole sum.)
TEST(ResamplePlane, LargeReductionsMatchTheFilterInDoubles) {
  struct TCase {
    const char* name;
    int in_w, in_h, out_w, out_h;
    bool gradient;
  } const cases[] = {
      {"gradient 65535 -> 1", 65535, 4, 1, 1, true},   {"gradient 30000 -> 1", 30000, 4, 1, 1, true},
      {"gradient 65535 -> 2", 65535, 4, 2, 1, true},   {"gradient 65535 -> 7", 65535, 2, 7, 2, true},
      {"noise 40000 -> 3", 40000, 3, 3, 1, false},     {"noise 3 x 20000 -> 2 x 9", 3, 20000, 2, 9, false},
      {"noise 5000 -> 17 (by 294)", 5000, 2, 17, 2, false}, {"noise 900 -> 100 (by 9)", 900, 5, 100, 3, false},
  };
  for (const TCase& c : cases) {
    std::vector<std::uint8_t> in(std::size_t(c.in_w) * std::size_t(c.in_h));
    std::uint32_t state = 12345;
    for (int y = 0; y < c.in_h; ++y)
      for (int x = 0; x < c.in_w; ++x) {
        state = state * 1664525u + 1013904223u;
        in[std::size_t(y * c.in_w + x)] = c.gradient ? std::uint8_t(x * 255 / (c.in_w - 1)) : std::uint8_t(state >> 24);
      }
    std::vector<std::uint8_t> out(std::size_t(c.out_w * c.out_h));
    ResamplePlane({in.data(), c.in_w, c.in_h, 1, std::size_t(c.in_w)},
                  {out.data(), c.out_w, c.out_h, std::size_t(c.out_w)});
    const std::vector<std::uint8_t> expected = test::PlaneInDoubles(in, c.in_w, c.in_h, c.out_w, c.out_h);
    for (int y = 0; y < c.out_h; ++y)
      for (int x = 0; x < c.out_w; ++x) {
        const int got = out[std::size_t(y * c.out_w + x)], want = expected[std::size_t(y * c.out_w + x)];
        EXPECT_NEAR(got, want, 1) << c.name << " at " << x << ", " << y;
      }
    if (c.out_w == 1) {
      EXPECT_NEAR(out[0], 127, 1) << c.name << ": the mean";
    }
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

// A noise picture with a noise alpha, a third of it fully transparent and a
// third opaque, resampled both ways.
TEST(ResampleWithAlpha, FastPathAgreesWithTheReference) {
  SetParallelThreshold(0);
  for (const auto& [in_w, in_h, out_w, out_h] :
       {std::array{64, 48, 16, 12}, {37, 29, 100, 71}, {1, 1, 7, 3}, {200, 3, 7, 1}, {13, 17, 13, 5}}) {
    TBitmap colour, alpha;
    test::MakeNoise(colour, in_w, in_h, std::uint32_t(in_w * 7 + in_h));
    test::MakeNoise(alpha, in_w, in_h, std::uint32_t(in_w + in_h * 5));
    std::vector<std::uint8_t> alpha_plane = test::Bytes(alpha);
    alpha_plane.resize(std::size_t(in_w * in_h));
    for (std::uint8_t& a : alpha_plane) a = a < 85 ? 0 : a < 170 ? 255 : a;
    const TPlaneView colour_in{colour.ScanLine(0), in_w, in_h, 3, std::size_t(in_w) * 3};
    const TPlaneView alpha_in{alpha_plane.data(), in_w, in_h, 1, std::size_t(in_w)};
    std::vector<std::uint8_t> fast(std::size_t(out_w * out_h * 3)), reference(fast.size());
    std::vector<std::uint8_t> fast_alpha(std::size_t(out_w * out_h)), reference_alpha(fast_alpha.size());
    ResampleWithAlpha(colour_in, alpha_in, {fast.data(), out_w, out_h, std::size_t(out_w) * 3},
                      {fast_alpha.data(), out_w, out_h, std::size_t(out_w)});
    ResampleWithAlphaReference(colour_in, alpha_in, {reference.data(), out_w, out_h, std::size_t(out_w) * 3},
                               {reference_alpha.data(), out_w, out_h, std::size_t(out_w)});
    EXPECT_EQ(fast, reference) << in_w << " x " << in_h << " -> " << out_w << " x " << out_h;
    EXPECT_EQ(fast_alpha, reference_alpha) << in_w << " x " << in_h << " -> " << out_w << " x " << out_h;
    // The alpha comes out as the plane resampled alone.
    std::vector<std::uint8_t> alone(fast_alpha.size());
    ResamplePlane(alpha_in, {alone.data(), out_w, out_h, std::size_t(out_w)});
    EXPECT_EQ(fast_alpha, alone);
  }
  SetParallelThreshold(-1);
}

// Pictures whose row pass at the output's width outgrows the ring of rows
// (32 MB), so that the output rows are made in several bands, each reusing
// the rows it shares with the one before, and columns shrunk to rows whose
// one output row reaches over more rows than fit, made in strips of
// columns: the same bytes as the reference.
TEST(ResamplePlane, BandsAndStripsAgreeWithTheReference) {
  struct TCase {
    const char* name;
    int in_w, in_h, out_w, out_h;
  } const plain[] = {{"bands", 2, 2000, 17000, 300}, {"strips", 1, 5000, 4000, 1}},
           with_alpha[] = {{"bands", 2, 1500, 6000, 200}, {"strips", 1, 3000, 3000, 2}};
  for (const TCase& c : plain) {
    const auto [fast, reference] = BothWays(c.in_w, c.in_h, c.out_w, c.out_h, 1);
    EXPECT_EQ(fast, reference) << c.name << ": " << c.in_w << " x " << c.in_h << " -> " << c.out_w << " x " << c.out_h;
  }
  for (const TCase& c : with_alpha) {
    TBitmap colour, alpha;
    test::MakeNoise(colour, c.in_w, c.in_h, 5);
    test::MakeNoise(alpha, c.in_w, c.in_h, 6);
    std::vector<std::uint8_t> alpha_plane = test::Bytes(alpha);
    alpha_plane.resize(std::size_t(c.in_w * c.in_h));
    const TPlaneView colour_in{colour.ScanLine(0), c.in_w, c.in_h, 3, std::size_t(c.in_w) * 3},
        alpha_in{alpha_plane.data(), c.in_w, c.in_h, 1, std::size_t(c.in_w)};
    const auto resampled = [&](auto resample) {
      std::vector<std::uint8_t> out(std::size_t(c.out_w * c.out_h) * 3), out_alpha(std::size_t(c.out_w * c.out_h));
      resample(colour_in, alpha_in, {out.data(), c.out_w, c.out_h, std::size_t(c.out_w) * 3},
               {out_alpha.data(), c.out_w, c.out_h, std::size_t(c.out_w)});
      return std::pair{out, out_alpha};
    };
    EXPECT_TRUE(resampled(ResampleWithAlpha) == resampled(ResampleWithAlphaReference))
        << c.name << " with alpha: " << c.in_w << " x " << c.in_h << " -> " << c.out_w << " x " << c.out_h;
  }
}

// Where the alpha is one value everywhere (opaque, half, nearly or fully
// transparent) the division cancels: the colour's bytes are those of the
// picture without alpha, shrunk or enlarged.
TEST(ResizePicture, UniformAlphaGivesTheBytesOfNoAlpha) {
  for (const TResizeOptions options : {TResizeOptions{TMode::Exact, 23, 17}, TResizeOptions{TMode::Exact, 150, 90}})
    for (const std::uint8_t level : {255, 128, 1, 0}) {
      TPictureFile plain, with_alpha;
      test::MakeNoise(plain.bitmap, 61, 43, 11);
      test::MakeNoise(with_alpha.bitmap, 61, 43, 11);
      with_alpha.alpha.assign(61 * 43, level);
      ResizePicture(plain, options);
      ResizePicture(with_alpha, options);
      EXPECT_TRUE(test::SamePixels(with_alpha.bitmap, plain.bitmap)) << int(level) << " to " << options.width;
      EXPECT_EQ(with_alpha.alpha, std::vector<std::uint8_t>(std::size_t(options.width * options.height), level));
    }
}

// Saturated red hidden under fully transparent pixels around an opaque grey
// square: every pixel the result shows is the square's grey, with no red
// from underneath (filtered apart, colour and alpha would blend it in at the
// square's edges).
TEST(ResizePicture, ColourUnderTransparentPixelsDoesNotBleed) {
  for (const TPictureSize size : {TPictureSize{13, 11}, TPictureSize{37, 29}, TPictureSize{90, 70}}) {
    TPictureFile picture;
    test::MakeSolid(picture.bitmap, 40, 30, TColor(0x0000FF));
    picture.alpha.assign(40 * 30, 0);
    for (int y = 8; y < 22; ++y)
      for (int x = 11; x < 29; ++x) {
        std::fill_n(picture.bitmap.ScanLine(y) + 3 * x, 3, 0x80);
        picture.alpha[std::size_t(y * 40 + x)] = 255;
      }
    ResizePicture(picture, {TMode::Exact, size.width, size.height});
    int shown = 0;
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x)
        if (picture.alpha[std::size_t(y * size.width + x)] != 0) {
          ++shown;
          const std::uint8_t* p = std::as_const(picture.bitmap).ScanLine(y) + 3 * x;
          EXPECT_TRUE(p[0] == 0x80 && p[1] == 0x80 && p[2] == 0x80) << x << ", " << y << " of " << size.width;
        }
    EXPECT_GT(shown, size.width * size.height / 5);
  }
}

// A JPEG or WebP decoded for a box comes at the smallest of the reductions
// by 1/2, 1/4 or 1/8 that still covers the box in one side, judged upright,
// and tells the file's size, upright.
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
    EXPECT_EQ((TPictureSize{picture.file_width, picture.file_height}),
              (c.orientation == 1 ? TPictureSize{600, 400} : TPictureSize{400, 600}))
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
    EXPECT_EQ((TPictureSize{picture.file_width, picture.file_height}), (TPictureSize{600, 400}))
        << "WebP: " << c.box_width << " x " << c.box_height;
  }
}

// --max-size through shrink-on-load gives the size the whole picture gets:
// the reduction is chosen for the upright picture, and the size from the
// whole picture's proportions, not the reduced one's (rounded up, 300 x 451
// at 1/4 is 75 x 113, which fits 100 x 100 as 66 x 100, not 67 x 100).
TEST(ResizePicture, ShrinkOnLoadGivesTheSizeOfTheWholePicture) {
  struct TCase {
    const char* name;
    TPictureFormat format;
    int orientation, width, height, box_width, box_height;
    TPictureSize expected;
  } const cases[] = {
      {"JPEG 300 x 451 into 100", TPictureFormat::Jpeg, 1, 300, 451, 100, 100, {67, 100}},
      {"JPEG 300 x 226 into 64", TPictureFormat::Jpeg, 1, 300, 226, 64, 64, {64, 48}},
      {"JPEG 451 x 300 turned into 100", TPictureFormat::Jpeg, 6, 451, 300, 100, 100, {67, 100}},
      {"WebP 300 x 451 into 100", TPictureFormat::WebP, 1, 300, 451, 100, 100, {67, 100}},
      {"WebP 802 x 401 turned into 200 x 1000", TPictureFormat::WebP, 6, 802, 401, 200, 1000, {200, 400}},
      {"WebP 451 x 300 turned into 100", TPictureFormat::WebP, 8, 451, 300, 100, 100, {67, 100}},
  };
  for (const TCase& c : cases) {
    TPictureFile stored;
    test::MakeNoise(stored.bitmap, c.width, c.height, 9);
    if (c.orientation != 1) stored.exif = test::MakeExif(c.orientation, false);
    const std::string encoded = EncodePicture(stored, c.format);
    const std::vector<std::uint8_t> file(encoded.begin(), encoded.end());
    const TResizeOptions options{TMode::MaxSize, c.box_width, c.box_height};
    TPictureFile whole, reduced;
    DecodePicture(file, whole);
    TLoadOptions load;
    ReduceOnLoad(options, load);
    DecodePicture(file, reduced, load);
    EXPECT_LT(reduced.bitmap.Width(), whole.bitmap.Width()) << c.name << ": not reduced on load";
    ResizePicture(whole, options);
    ResizePicture(reduced, options);
    EXPECT_EQ((TPictureSize{whole.bitmap.Width(), whole.bitmap.Height()}), c.expected) << c.name << ", whole";
    EXPECT_EQ((TPictureSize{reduced.bitmap.Width(), reduced.bitmap.Height()}), c.expected) << c.name << ", reduced";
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
