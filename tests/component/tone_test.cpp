/*
 * Checks the tone effects against fixed tables: a row's bytes go into a small picture, one effect
 * runs on it, and the bytes read back must equal the row's expected ones. Contrast, posterize and
 * solarize share a helper that writes grey pixels, while saturation needs unequal channels and
 * builds its own single pixel.
 */
#include <gtest/gtest.h>

#include <climits>

#include "quibrel/component.h"
#include "component/tone.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Channel;
using test::MakeGray;

// Runs a byte-wise operation on one row holding `inputs` and returns the
// resulting bytes.
template <typename Op>
std::vector<int> OnBytes(const std::vector<int>& inputs, Op op) {
  TQuibrel q;
  TBitmap& b = q.Picture.Bitmap();
  b.SetSize(int(inputs.size()), 1);
  // The same byte in the three channels makes each pixel grey, so reading back channel 1 alone
  // gives one result per input, in order.
  for (std::size_t i = 0; i < inputs.size(); ++i)
    b.ScanLine(0)[3 * i] = b.ScanLine(0)[3 * i + 1] = b.ScanLine(0)[3 * i + 2] = std::uint8_t(inputs[i]);
  op(q);
  return Channel(b, 1);
}

TEST(ToneTest, ContrastMovesBytesAwayFromOrTowardMidGray) {
  struct Case {
    std::int32_t value;
    std::vector<int> in, out;
  };
  const Case cases[] = {
      {0, {0, 100, 255}, {0, 100, 255}},
      {1, {200, 50}, {202, 47}},
      {20, {100, 200, 126, 128}, {79, 255, 126, 128}},
      {255, {126, 128, 100}, {116, 138, 0}},
      {-100, {0, 200, 255}, {49, 172, 205}},
      {-255, {0, 64, 127, 128, 255}, {127, 127, 127, 127, 127}},
      {-300, {0, 255}, {149, 105}},
      {INT_MAX, {127, 128, 126}, {127, 255, 0}},
      {INT_MIN, {127, 0, 255}, {127, 255, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OnBytes(c.in, [&](TQuibrel& q) { q.qb_Contrast(c.value); }), c.out) << c.value;
}

TEST(ToneTest, SaturationAroundThePixelsMean) {
  struct Case {
    std::int32_t value;
    std::vector<int> bgr;
  };
  // The mean of 10, 100 and 200 is 103. At value 128 each channel's distance from it doubles: 10
  // gives -83, capped to 0, 100 gives 97 and 200 gives 297, capped to 255.
  const Case cases[] = {{0, {10, 100, 200}}, {-128, {103, 103, 103}}, {128, {0, 97, 255}}, {-256, {196, 106, 6}},
                        {INT_MAX, {255, 255, 0}}};  // Value + 128 wraps to a negative factor
  for (const Case& c : cases) {
    TQuibrel q;
    TBitmap& b = q.Picture.Bitmap();
    b.SetSize(1, 1);
    b.ScanLine(0)[0] = 10, b.ScanLine(0)[1] = 100, b.ScanLine(0)[2] = 200;
    q.qb_Saturation(c.value);
    EXPECT_EQ((std::vector<int>{b.ScanLine(0)[0], b.ScanLine(0)[1], b.ScanLine(0)[2]}), c.bgr) << c.value;
  }
}

TEST(ToneTest, PosterizeRoundsToEvenMultiples) {
  struct Case {
    std::int32_t step;
    std::vector<int> in, out;
  };
  // 5, 15, 25 and 35 lie halfway between multiples of 10 and go to 0, 20, 20 and 40. A step of 300
  // gives what 255 gives.
  const Case cases[] = {
      {10, {5, 15, 25, 35, 127}, {0, 20, 20, 40, 130}},
      {2, {255, 127}, {255, 128}},
      {15, {127, 128}, {120, 135}},
      {100, {49, 50, 150, 250, 251}, {0, 0, 200, 200, 255}},
      {255, {127, 128}, {0, 255}},
      {300, {127, 128}, {0, 255}},
      {0, {3, 77}, {3, 77}},
      {1, {3, 77}, {3, 77}},
      {INT_MIN, {3, 77}, {3, 77}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OnBytes(c.in, [&](TQuibrel& q) { q.qb_Posterize(c.step); }), c.out) << c.step;
}

// The percentage is Round(Value × 100 / 255) kept to its low 8 bits; the
// blend lifts 0 to 1 and caps above 100.
TEST(ToneTest, SolarizeBlendsTowardTheSolarizedPicture) {
  struct Case {
    std::int32_t value;
    std::vector<int> in, out;
  };
  // Value 700 gives 275, whose low 8 bits are 19, so 255 keeps 81 % of itself, takes 19 % of its
  // solarized 0 and ends at 207.
  const Case cases[] = {
      {0, {255, 127, 0, 200}, {252, 127, 0, 199}},
      {255, {255, 200, 128, 127}, {0, 55, 127, 127}},
      {127, {255, 200}, {127, 128}},
      {-10, {255, 200}, {0, 55}},
      {300, {255, 200}, {0, 55}},
      {700, {255, 200}, {207, 172}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OnBytes(c.in, [&](TQuibrel& q) { q.qb_Solarize(c.value); }), c.out) << c.value;
}

TEST(ToneTest, EmptyPicturesStayEmpty) {
  for (auto op : {+[](TQuibrel& q) { q.qb_Solarize(100); }, +[](TQuibrel& q) { q.qb_Contrast(9); },
                  +[](TQuibrel& q) { q.qb_Saturation(9); }, +[](TQuibrel& q) { q.qb_Posterize(9); }}) {
    TQuibrel q;
    op(q);
    EXPECT_TRUE(q.Picture.Bitmap().Empty());
  }
}

}  // namespace
}  // namespace qb
