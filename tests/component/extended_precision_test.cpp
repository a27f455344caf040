#include "component/extended_precision.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace qb {
namespace {

TEST(ExtendedPrecisionTest, RoundingToTheSignificandAndToWholeNumbers) {
  const Wide two64 = Wide(1) << 64;
  EXPECT_EQ(RoundToSignificand(two64 - 1), two64 - 1);      // 64 bits: kept
  EXPECT_EQ(RoundToSignificand(2 * two64 - 1), 2 * two64);  // all ones round up and carry
  EXPECT_EQ(RoundToSignificand(two64 + 1), two64);  // a tie goes to the even neighbour
  EXPECT_EQ(RoundToSignificand(two64 + 3), two64 + 4);
  const std::tuple<int, int, int> wholes[] = {{5, 1, 2}, {7, 1, 4}, {5, 2, 1}, {6, 2, 2}, {3, 2, 1}};  // v / 2^bits
  for (auto [v, bits, whole] : wholes) EXPECT_EQ(RoundToWhole(Wide(v), bits), Wide(whole)) << v << " / 2^" << bits;
}

// The integer evaluation, which platforms without the x87 format use,
// against the extended-precision one: every small step and limit with every
// channel difference, then the extremes.
TEST(ExtendedPrecisionTest, ScaledQuotientMatchesExtendedPrecision) {
  if (!kLongDoubleIsExtended) GTEST_SKIP() << "long double lacks the 64-bit significand here";
  const auto extended = [](std::int32_t d, std::int32_t s, int k) {
    return std::int64_t(std::nearbyintl(static_cast<long double>(d) / s * k));
  };
  for (std::int32_t s = 1; s <= 160; ++s)
    for (std::int32_t d = -3; d <= s + 3; ++d)
      for (int k = 0; k < 256; ++k) ASSERT_EQ(IntegerScaledQuotient(d, s, k), extended(d, s, k)) << d << "/" << s << "×" << k;
  for (const std::int32_t d : {INT_MIN, INT_MIN + 1, -1, 1, 12345, INT_MAX})
    for (const std::int32_t s : {INT_MIN, -7, -1, 1, 3, 1000003, INT_MAX})
      for (int k : {1, 2, 77, 255}) ASSERT_EQ(IntegerScaledQuotient(d, s, k), extended(d, s, k)) << d << "/" << s << "×" << k;
}

}  // namespace
}  // namespace qb
