/*
 * Checks the 3 × 3 convolution against a slow, direct reimplementation, then through the
 * component's named filters, its colour offsets and its custom filter. The reference covers pixel
 * placement, borders and channel order on noise. The remaining tests use tiny or uniform pictures
 * to fix the arithmetic: the order of sum, division, bias and clamp, and its behaviour at the ends
 * of the integer range. Refused calls must leave the pixels as they were.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "component/convolution.h"
#include "component/surface.h"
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

using Kernel = std::array<std::int32_t, 9>;
constexpr std::array<std::int32_t, 3> kNoBias = {0, 0, 0};

// The convolution written directly from its definition: neighbours outside
// the picture come from the picture stretched over a frame two pixels larger,
// position i of that frame taking source ⌊i·W / (W + 2)⌋.
std::vector<std::uint8_t> ConvolveByDefinition(const TBitmap& in, const Kernel& k, int divisor,
                                               std::array<int, 3> bias) {
  const int w = in.Width(), h = in.Height();
  auto sample = [&](int x, int y, int c) {  // x, y in -1..w, -1..h
    // Both coordinates come from the stretched frame as soon as either is outside. With a width of
    // 5, the sample above column 4 is frame position 5 and reads source column 5 · 5 / 7 = 3, not
    // 4.
    const bool inside_x = x >= 0 && x < w, inside_y = y >= 0 && y < h;
    const int sx = inside_x && inside_y ? x : int(std::int64_t(x + 1) * w / (w + 2));
    const int sy = inside_x && inside_y ? y : int(std::int64_t(y + 1) * h / (h + 2));
    return in.ScanLine(sy)[3 * sx + c];
  };
  std::vector<std::uint8_t> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        std::int64_t s = 0;
        for (int j = 0; j < 3; ++j)
          for (int i = 0; i < 3; ++i) s += std::int64_t(k[3 * j + i]) * sample(x + i - 1, y + j - 1, c);
        // The bias is given as red, green, blue while the bytes lie as blue, green, red, hence 2 -
        // c. The division comes before the bias and the clamp comes last.
        out.push_back(ClampByte(s / divisor + bias[2 - c]));
      }
  return out;
}

TEST(ConvolutionTest, MatchesTheDefinitionBordersIncluded) {
  const Kernel kernels[] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {-1, -1, -1, -1, 8, -1, -1, -1, -1}, {0, 0, 0, 0, 1, 0, 0, 0, 0}};
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {5, 3}, {17, 9}};
  for (const Kernel& k : kernels)
    for (auto [w, h] : sizes) {
      TBitmap b;
      MakeNoise(b, w, h, std::uint32_t(w * 31 + h));
      // Computed first, because the convolution overwrites its input.
      const auto expected = ConvolveByDefinition(b, k, 3, {5, -7, 0});
      const std::array<std::int32_t, 3> bias = {5, -7, 0};
      Convolve3x3(b, k, 3, bias);
      EXPECT_EQ(Bytes(b), expected) << w << "x" << h;
    }
}

TEST(ConvolutionTest, UniformPicturesKeepTheirColourExceptUnderLaplace) {
  using Filter = void (TQuibrel::*)();
  // Each filter's weights add up to its divisor, so a uniform colour survives; Laplace's cancel
  // out and leave black. The 1 × 1 picture takes every neighbour from the border frame, which
  // holds the same colour.
  const std::pair<const char*, Filter> filters[] = {
      {"AntiAlias", &TQuibrel::qb_AntiAlias}, {"HiPass", &TQuibrel::qb_HiPass},
      {"Sharpen", &TQuibrel::qb_Sharpen},     {"Soften", &TQuibrel::qb_Soften},
      {"SoftenLess", &TQuibrel::qb_SoftenLess}, {"Blur", &TQuibrel::qb_Blur},
      {"EdgeEnhance", &TQuibrel::qb_EdgeEnhance}, {"DraftOutlines", &TQuibrel::qb_DraftOutlines},
      {"Laplace", &TQuibrel::qb_Laplace}};
  for (auto [name, filter] : filters)
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 4}, std::pair{6, 5}}) {
      TQuibrel q;
      MakeSolid(q.Picture.Bitmap(), w, h, RGB(200, 90, 17));
      (q.*filter)();
      TBitmap expected;
      MakeSolid(expected, w, h, std::string(name) == "Laplace" ? clBlack : RGB(200, 90, 17));
      EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), expected)) << name << " " << w << "x" << h;
    }
}

TEST(ConvolutionTest, OffsetsAddPerChannelAndClamp) {
  struct Case {
    std::int32_t r, g, b;
    std::vector<int> blue, green, red;
  };
  // Offsets are given as red, green, blue but the expected values are listed blue first. In the
  // last case 10 + INT_MAX does not fit in 32 bits, yet red must still clamp to 255.
  const Case cases[] = {
      {300, 300, 300, {255, 255}, {255, 255}, {255, 255}},
      {-300, -300, -300, {0, 0}, {0, 0}, {0, 0}},
      {255, 0, 0, {10, 250}, {10, 250}, {255, 255}},
      {0, 0, 0, {10, 250}, {10, 250}, {10, 250}},
      {INT_MAX, INT_MIN, 1, {11, 251}, {0, 0}, {255, 255}},
  };
  for (const Case& c : cases) {
    TQuibrel q;
    MakeGray(q.Picture.Bitmap(), 2, 1, {10, 250});
    // Starts in another pixel format to show that the call converts to 24 bits and that the two
    // greys survive it.
    q.Picture.Bitmap().SetPixelFormat(TPixelFormat::pf8bit);
    q.qb_ChangeRgb(c.r, c.g, c.b);
    EXPECT_EQ(Channel(q.Picture.Bitmap(), 0), c.blue);
    EXPECT_EQ(Channel(q.Picture.Bitmap(), 1), c.green);
    EXPECT_EQ(Channel(q.Picture.Bitmap(), 2), c.red);
    EXPECT_EQ(q.Picture.Bitmap().PixelFormat(), TPixelFormat::pf24bit);
  }
}

TEST(ConvolutionTest, DivisionTruncatesTowardZeroBeforeTheBias) {
  TBitmap b;
  MakeGray(b, 1, 1, {7});
  const std::array<std::int32_t, 3> bias = {4, 4, 4};
  // Rounding down would give -4 + 4 = 0, and adding the bias before dividing would give (-7 + 4) /
  // 2 = -1, clamped to 0. Only truncation followed by the bias gives 1.
  Convolve3x3(b, Kernel{0, 0, 0, 0, -1, 0, 0, 0, 0}, 2, bias);  // -7 / 2 = -3, + 4
  EXPECT_EQ(Channel(b, 0), std::vector<int>{1});
}

TEST(ConvolutionTest, HugeWeightsNeitherOverflowNorWrap) {
  TBitmap b;
  MakeGray(b, 3, 3, {255, 255, 255, 255, 255, 255, 255, 255, 255});
  // The sum is 9 · 255 · INT_MAX, far beyond 32 bits.
  Convolve3x3(b, Kernel{INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX}, 1, kNoBias);
  EXPECT_EQ(Channel(b, 1), std::vector<int>(9, 255));
  // Dividing by -1 turns a large negative sum positive, so the picture stays at 255 for the next
  // step.
  Convolve3x3(b, Kernel{INT_MIN, 0, 0, 0, 0, 0, 0, 0, INT_MIN}, -1, kNoBias);
  EXPECT_EQ(Channel(b, 1), std::vector<int>(9, 255));
  // The sum divided by INT_MIN is 2 · 255 = 510. Red adds INT_MIN and clamps to 0; blue adds
  // INT_MAX, which passes the 32-bit range, and clamps to 255.
  Convolve3x3(b, Kernel{INT_MIN, 0, 0, 0, 0, 0, 0, 0, INT_MIN}, INT_MIN, std::array<std::int32_t, 3>{INT_MIN, 0, INT_MAX});
  EXPECT_EQ(Channel(b, 2), std::vector<int>(9, 0));
  EXPECT_EQ(Channel(b, 0), std::vector<int>(9, 255));
}

TEST(ConvolutionTest, RefusalsLeaveThePixelsAlone) {
  TQuibrel q;
  MakeNoise(q.Picture.Bitmap(), 4, 3, 9);
  q.Picture.Bitmap().SetPixelFormat(TPixelFormat::pf32bit);
  TBitmap original;
  original.Assign(q.Picture.Bitmap());
  const Kernel k = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_THROW(q.qb_CustomFilter(k, 0), EQuibrelError);
  EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), original));
  // The conversion to 24 bits remains even though the zero divisor was refused; only the pixel
  // values are kept.
  EXPECT_EQ(q.Picture.Bitmap().PixelFormat(), TPixelFormat::pf24bit);
  const std::array<std::int32_t, 8> short_kernel{};
  EXPECT_THROW(q.qb_CustomFilter(short_kernel, 1), EQuibrelError);
  EXPECT_TRUE(SamePixels(q.Picture.Bitmap(), original));
  q.Picture.Bitmap().SetSize(0, 0);
  // With a valid kernel and divisor an empty picture is no error: the call does nothing and does
  // not throw.
  q.qb_CustomFilter(k, 9);
  EXPECT_TRUE(q.Picture.Bitmap().Empty());
}

}  // namespace
}  // namespace qb
