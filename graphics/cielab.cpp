// CIE L*a*b* to sRGB with every matrix worked out from the primaries, the
// white points and Bradford's cone responses (by the compiler for D50).
#include "graphics/cielab.h"

#include <array>
#include <cstddef>

namespace qb {
namespace {

using TVector = std::array<double, 3>;
using TMatrix = std::array<TVector, 3>;  // rows

constexpr TVector Applied(const TMatrix& m, const TVector& v) {
  TVector r{};
  for (std::size_t i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

constexpr TMatrix Product(const TMatrix& m, const TMatrix& n) {
  TMatrix r{};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) r[i][j] = m[i][0] * n[0][j] + m[i][1] * n[1][j] + m[i][2] * n[2][j];
  return r;
}

// The inverse by cofactors over the determinant.
constexpr TMatrix Inverse(const TMatrix& m) {
  TMatrix r{};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) {
      const std::size_t i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r[i][j] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
    }
  const double determinant = m[0][0] * r[0][0] + m[0][1] * r[1][0] + m[0][2] * r[2][0];
  for (TVector& row : r)
    for (double& v : row) v /= determinant;
  return r;
}

// The XYZ of chromaticity (x, y) at Y = 1.
constexpr TVector OfChromaticity(double x, double y) { return {x / y, 1, (1 - x - y) / y}; }

constexpr TVector kD50 = {0.9642, 1, 0.8249};
constexpr TVector kD65 = OfChromaticity(0.3127, 0.3290);

// Linear sRGB to XYZ: the primaries' columns scaled so that (1, 1, 1) is
// D65.
constexpr TMatrix SrgbToXyz() {
  const TVector red = OfChromaticity(0.64, 0.33), green = OfChromaticity(0.30, 0.60), blue = OfChromaticity(0.15, 0.06);
  TMatrix m{};
  for (std::size_t i = 0; i < 3; ++i) m[i] = {red[i], green[i], blue[i]};
  const TVector scale = Applied(Inverse(m), kD65);
  for (TVector& row : m)
    for (std::size_t j = 0; j < 3; ++j) row[j] *= scale[j];
  return m;
}

// Bradford's cone responses to XYZ.
constexpr TMatrix kCones = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};

// XYZ under `white` to linear sRGB: the colour adapted to D65 by Bradford's
// cone responses, then sRGB's matrix.
constexpr TMatrix XyzToLinearSrgb(const TVector& white) {
  const TVector from = Applied(kCones, white), to = Applied(kCones, kD65);
  TMatrix gain{};
  for (std::size_t i = 0; i < 3; ++i) gain[i][i] = to[i] / from[i];
  return Product(Inverse(SrgbToXyz()), Product(Inverse(kCones), Product(gain, kCones)));
}

constexpr TMatrix kD50ToLinearSrgb = XyzToLinearSrgb(kD50);

// y^(1/5) for 0 < y ≤ 1 by Newton's steps from 1, which fall until the root.
constexpr double FifthRoot(double y) {
  double r = 1;
  for (;;) {
    const double r2 = r * r;
    const double next = (4 * r + y / (r2 * r2)) / 5;
    if (!(next < r)) return r;
    r = next;
  }
}

// The linear light of sRGB's encoded value v (0..1).
constexpr double LinearOf(double v) {
  if (v <= 0.04045) return v / 12.92;
  const double x = (v + 0.055) / 1.055;
  return x * x * FifthRoot(x * x);  // x^2.4
}

// The linear light halfway between each two neighbouring 8-bit levels.
constexpr std::array<double, 255> kLevelSteps = [] {
  std::array<double, 255> steps{};
  for (int k = 0; k < 255; ++k) steps[std::size_t(k)] = LinearOf((k + 0.5) / 255);
  return steps;
}();

// The 8-bit sRGB level of linear light v: the steps at or below it, found
// by halving without a branch to mispredict.
std::uint8_t LevelOf(double v) {
  std::size_t level = 0;
  for (std::size_t half = 128; half > 0; half /= 2) level += kLevelSteps[level + half - 1] <= v ? half : 0;
  return std::uint8_t(level);
}

// f⁻¹ of L*a*b*: t³ above 6/29, the line below.
double Unbent(double t) {
  constexpr double kEdge = 6.0 / 29;
  return t > kEdge ? t * t * t : 3 * kEdge * kEdge * (t - 4.0 / 29);
}

}  // namespace

TLabToSrgb::TLabToSrgb() : white_(kD50), to_srgb_(kD50ToLinearSrgb) {}

TLabToSrgb::TLabToSrgb(double x, double y) : white_(OfChromaticity(x, y)), to_srgb_(XyzToLinearSrgb(white_)) {}

bool TLabToSrgb::IsWhite(double x, double y) {
  if (!(x > 0 && y > 0 && x + y < 1)) return false;
  const TVector cones = Applied(kCones, OfChromaticity(x, y));
  return cones[0] > 0 && cones[1] > 0 && cones[2] > 0;
}

void TLabToSrgb::Convert(double l, double a, double b, std::uint8_t* bgr) const {
  const double fy = (l + 16) / 116;
  const TVector xyz = {white_[0] * Unbent(fy + a / 500), Unbent(fy), white_[2] * Unbent(fy - b / 200)};
  const TVector rgb = Applied(to_srgb_, xyz);
  for (int c = 0; c < 3; ++c) bgr[2 - c] = LevelOf(rgb[std::size_t(c)]);
}

}  // namespace qb
