// The x87 extended format's arithmetic (a 64-bit significand, rounding to
// nearest, ties to even), evaluated exactly in integers: the effects that
// compute in long double give the same bytes where long double is another
// format (WebAssembly's and AArch64's 113-bit significand). A value is an
// unsigned 128-bit integer m standing for m × 2^-e with e fixed by the caller.
#pragma once

#include <cfloat>
#include <cstdint>

namespace qb {

// Whether long double itself is the extended format.
inline constexpr bool kLongDoubleIsExtended = LDBL_MANT_DIG == 64;

using Wide = unsigned __int128;

constexpr int BitLength(Wide v) {
  const auto high = std::uint64_t(v >> 64), low = std::uint64_t(v);
  return high != 0 ? 128 - __builtin_clzll(high) : low != 0 ? 64 - __builtin_clzll(low) : 0;
}

// v with only its 64 most significant bits kept, rounded to nearest, ties to
// even. The least significant bit of v may stand for everything below it
// (a sticky bit), which only ever breaks a tie.
constexpr Wide RoundToSignificand(Wide v) {
  const int drop = BitLength(v) - 64;
  if (drop <= 0) return v;
  const Wide unit = Wide(1) << drop, half = unit >> 1, rest = v & (unit - 1);
  v -= rest;
  return rest > half || (rest == half && (v & unit) != 0) ? v + unit : v;
}

// v × 2^-fraction_bits rounded to the nearest whole number, ties to even
// (nearbyint); fraction_bits from 1 to 127.
constexpr Wide RoundToWhole(Wide v, int fraction_bits) {
  const Wide whole = v >> fraction_bits, rest = v & ((Wide(1) << fraction_bits) - 1);
  const Wide half = Wide(1) << (fraction_bits - 1);
  return whole + (rest > half || (rest == half && (whole & 1) != 0));
}

// The extended-format quotient n / d of positive integers up to 2^31, as
// its significand m (2^63 <= m <= 2^64) with n / d ≈ m × 2^-shift.
struct ExtendedQuotient {
  Wide significand;
  int shift;
};
constexpr ExtendedQuotient Quotient(std::uint32_t n, std::uint32_t d) {
  // 2^61 <= n / d × 2^shift < 2^63 to begin with.
  int shift = 62 + BitLength(d) - BitLength(n);
  while (BitLength((Wide(n) << shift) / d) < 64) ++shift;
  const Wide scaled = Wide(n) << shift, q = scaled / d, twice_rest = 2 * (scaled % d);
  return {q + (twice_rest > d || (twice_rest == d && (q & 1) != 0)), shift};
}

// nearbyint(d / s × k) with the quotient and the product each rounded to
// the extended format; s is not 0, k from 0 to 255.
constexpr std::int64_t IntegerScaledQuotient(std::int32_t d, std::int32_t s, int k) {
  if (d == 0 || k == 0) return 0;
  const auto magnitude = [](std::int32_t v) { return std::uint32_t(v < 0 ? -std::int64_t(v) : v); };
  const ExtendedQuotient fraction = Quotient(magnitude(d), magnitude(s));
  const auto whole = std::int64_t(RoundToWhole(RoundToSignificand(fraction.significand * unsigned(k)), fraction.shift));
  return (d < 0) != (s < 0) ? -whole : whole;
}

}  // namespace qb
