// CIE L*a*b* colour turned into sRGB, the same bytes on every platform.
#pragma once

#include <cstdint>

namespace qb {

// Writes the sRGB blue, green and red of L* (0..100), a* and b* relative to
// the D50 white ICC profiles use (X 0.9642, Y 1, Z 0.8249): L*a*b* to
// XYZ, Bradford's adaptation to D65 and sRGB's matrix (one matrix worked
// out from sRGB's primaries when compiled), clipped to 0..1, then sRGB's
// transfer curve rounded to the nearest of the 256 levels (a colour exactly
// halfway goes up). The doubles are added and multiplied one operation at a
// time (no fused multiply-add), the curve compared against levels worked
// out when compiled, so no mathematics library is asked for a power.
// L* 100, a* = b* = 0 is (255, 255, 255).
void LabToBgr(double l, double a, double b, std::uint8_t* bgr);

}  // namespace qb
