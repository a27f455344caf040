#include "component/fit.h"

#include <algorithm>
#include <cmath>

namespace qb {

namespace {

// Rounds to a 40-bit significand, ties to even: the precision of a 48-bit real.
long double ToReal48(long double v) {
  int exponent = 0;
  const long double m = std::frexp(v, &exponent);  // v = m × 2^exponent, 0.5 <= |m| < 1
  return std::ldexp(std::nearbyint(std::ldexp(m, 40)), exponent - 40);
}

int RoundHalfEven(long double v) { return int(std::nearbyint(v)); }

}  // namespace

long double FitScale(int width, int height) {
  if (width <= 0 || height <= 0) throw EQuibrelError("cannot fit an empty picture");
  const bool wider_than_4_3 = width > RoundHalfEven(4.0L * height / 3.0L);
  long double s = wider_than_4_3 ? 204.0L / width : 153.0L / height;
  if (s > 1) s = 1;
  return ToReal48(s);
}

FittedSize FitSize(int width, int height) {
  const long double s = FitScale(width, height);
  // A very thin picture would round to no pixels at all; keep one.
  return {std::max(1, RoundHalfEven(width * s)), std::max(1, RoundHalfEven(height * s)), s != 1};
}

FittedSize FitPicture(TQuibrel& control, TBitmap& loaded) {
  loaded.SetPixelFormat(TPixelFormat::pf24bit);
  const FittedSize fitted = FitSize(loaded.Width(), loaded.Height());
  TBitmap fit;
  fit.SetPixelFormat(TPixelFormat::pf24bit);
  fit.SetSize(fitted.Width, fitted.Height);
  fit.Canvas().StretchDraw(Rect(0, 0, fitted.Width, fitted.Height), loaded);
  control.Picture.Bitmap().Assign(fit);
  if (fitted.Reduced) control.qb_AntiAlias();
  return fitted;
}

void FitPlane(std::vector<std::uint8_t>& plane, int width, int height, const FittedSize& fitted) {
  // The plane rides as gray through the same stretch as the pixels.
  TBitmap gray;
  gray.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = gray.ScanLine(y);
    for (int x = 0; x < width; ++x) row[3 * x] = plane[std::size_t(width) * std::size_t(y) + std::size_t(x)];
  }
  TBitmap fit;
  fit.SetPixelFormat(TPixelFormat::pf24bit);
  fit.SetSize(fitted.Width, fitted.Height);
  fit.Canvas().StretchDraw(Rect(0, 0, fitted.Width, fitted.Height), gray);
  plane.resize(std::size_t(fitted.Width) * std::size_t(fitted.Height));
  for (int y = 0; y < fitted.Height; ++y) {
    const std::uint8_t* row = fit.ScanLine(y);
    std::uint8_t* out = &plane[std::size_t(fitted.Width) * std::size_t(y)];
    for (int x = 0; x < fitted.Width; ++x) out[x] = row[3 * x];
  }
}

}  // namespace qb
