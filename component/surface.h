// Helpers shared by every effect: clamping, the luminance grayscale, the
// inversion and the pseudo-random generator (its state is RandSeed).
#pragma once

#include <cstdint>

#include "quibrel/bitmap.h"
#include "quibrel/generator.h"

namespace qb {

// 0 below 1, 255 above 254, the value itself otherwise.
constexpr std::uint8_t ClampByte(std::int64_t value) {
  return value > 254 ? 255 : value < 1 ? 0 : std::uint8_t(value);
}

constexpr std::int32_t MinInt(std::int32_t a, std::int32_t b) { return b < a ? b : a; }

// n / d rounded to the nearest integer, halves to the even neighbour; d > 0.
constexpr std::int64_t RoundHalfEvenDiv(std::int64_t n, std::int64_t d) {
  std::int64_t q = n / d;
  const std::int64_t twice_rest = 2 * (n % d);
  if (twice_rest > d || (twice_rest == d && q % 2 != 0)) ++q;
  if (twice_rest < -d || (twice_rest == -d && q % 2 != 0)) --q;
  return q;
}

// Luminance of one pixel: (0.3·R + 0.59·G) + 0.11·B, evaluated with a
// 64-bit significand in that order and rounded to nearest, ties to even.
// Evaluated in long double where that has the 64-bit significand (x87's
// extended format), else by IntegerLuminance.
std::uint8_t Luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// The same value computed exactly in integers, rounding each product and sum
// to a 64-bit significand as the extended format does.
std::uint8_t IntegerLuminance(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// The Luminance of `count` pixels (blue, green, red bytes) into `luminance`,
// computed mostly in integers.
void PixelLuminance(const std::uint8_t* pixels, std::uint8_t* luminance, int count);

// Writes every pixel's luminance into its three bytes. Reads 24-bit rows and
// converts nothing.
void GrayscaleBitmap(TBitmap& bitmap);

// Converts to 24 bits, then every byte v becomes 255 − v.
void InvertBitmap(TBitmap& bitmap);

// Advances the seed to seed × 134775813 + 1 (mod 2^32) and returns the upper
// 32 bits of n × seed, taking n as unsigned: 0 … n−1, or 0 for n = 0.
std::int32_t Random(std::int32_t n);

// The generator's step taken many times at once: `draws` steps map a seed s
// to s × multiplier + increment (mod 2^32), as composing the affine steps
// shows. Lets separate threads start where the one-by-one draws would be.
struct RandomSkip {
  std::uint32_t multiplier = 1, increment = 0;
  std::uint32_t operator()(std::uint32_t seed) const { return seed * multiplier + increment; }
};
RandomSkip SkipOfDraws(std::uint64_t draws);

// Random(n) for the seed a draw has just produced: the upper 32 bits of
// n × seed, taking n as unsigned.
inline std::uint32_t RandomOfSeed(std::uint32_t n, std::uint32_t seed) {
  return std::uint32_t((std::uint64_t(n) * seed) >> 32);
}

}  // namespace qb
