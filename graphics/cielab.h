// CIE L*a*b* colour turned into sRGB, the same bytes on every platform.
#pragma once

#include <array>
#include <cstdint>

namespace qb {

// Turns L*a*b* relative to a reference white into sRGB: L*a*b* to XYZ,
// Bradford's adaptation from the white to D65 and sRGB's matrix (one
// matrix, worked out from sRGB's primaries), clipped to 0..1, then sRGB's
// transfer curve rounded to the nearest of the 256 levels (a colour exactly
// halfway goes up). The doubles are added and multiplied one operation at a
// time (no fused multiply-add), the curve compared against levels worked
// out when compiled, so no mathematics library is asked for a power. The
// white, L* 100 with a* = b* = 0, is (255, 255, 255).
class TLabToSrgb {
 public:
  // Relative to the D50 white ICC profiles use (X 0.9642, Y 1, Z 0.8249).
  TLabToSrgb();
  // Relative to the white of chromaticity (x, y), one IsWhite takes.
  TLabToSrgb(double x, double y);

  // Whether chromaticity (x, y) can be a white: positive x, y and z and
  // positive responses of Bradford's three cones.
  static bool IsWhite(double x, double y);

  // Writes the blue, green and red of L* (0..100), a* and b*.
  void Convert(double l, double a, double b, std::uint8_t* bgr) const;

 private:
  std::array<double, 3> white_;
  std::array<std::array<double, 3>, 3> to_srgb_;  // XYZ to linear sRGB, by rows
};

}  // namespace qb
