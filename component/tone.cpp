#include "component/tone.h"

#include <array>

#include "component/blend.h"
#include "component/quibrel.h"

namespace qb {

namespace {

using ByteTable = std::array<std::uint8_t, 256>;

void ApplyTable(TBitmap& bitmap, const ByteTable& table) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* p = bitmap.ScanLine(y);
    for (int i = 0; i < 3 * bitmap.Width(); ++i) p[i] = table[p[i]];
  }
}

ByteTable ContrastTable(std::int32_t value) {
  const std::int64_t f = value > 0 ? 10 * std::int64_t(value) : value;
  ByteTable t{};
  for (int v = 0; v < 256; ++v) {
    const std::int64_t d = (std::int64_t(v > 127 ? v - 127 : 127 - v) * f) / 255;
    t[v] = ClampByte(v > 127 ? v + d : v - d);
  }
  return t;
}

ByteTable SolarizeTable() {
  ByteTable t{};
  for (int v = 0; v < 256; ++v) t[v] = std::uint8_t(v >= 128 ? 255 - v : v);
  return t;
}

ByteTable PosterizeTable(std::int32_t step) {
  const int s = ClampByte(step) == 0 ? 1 : ClampByte(step);
  ByteTable t{};
  for (int v = 0; v < 256; ++v) t[v] = ClampByte(s * RoundHalfEvenDiv(v, s));
  return t;
}

}  // namespace

void ContrastBitmap(TBitmap& bitmap, std::int32_t value) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  ApplyTable(bitmap, ContrastTable(value));
}

void SaturationBitmap(TBitmap& bitmap, std::int32_t factor) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 3) {
      const int m = (p[0] + p[1] + p[2]) / 3;
      for (int c = 0; c < 3; ++c) p[c] = ClampByte(m + (std::int64_t(p[c] - m) * factor) / 128);
    }
  }
}

void SolarizeBitmap(TBitmap& bitmap) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  ApplyTable(bitmap, SolarizeTable());
}

void PosterizeBitmap(TBitmap& bitmap, std::int32_t step) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  ApplyTable(bitmap, PosterizeTable(step));
}

void TQuibrel::qb_Contrast(std::int32_t Value) {
  ContrastBitmap(Picture.Bitmap(), Value);
  Invalidate();
}

void TQuibrel::qb_Saturation(std::int32_t Value) {
  // The factor is a 32-bit sum: it wraps rather than overflows.
  SaturationBitmap(Picture.Bitmap(), std::int32_t(std::uint32_t(Value) + 128u));
  Invalidate();
}

// Blends the picture toward a solarized copy of itself by
// Round(Value × 100 / 255) percent, of which only the low 8 bits count.
void TQuibrel::qb_Solarize(std::int32_t Value) {
  TBitmap& picture = Picture.Bitmap();
  TBitmap solarized, result;
  solarized.SetSize(picture.Width(), picture.Height());
  solarized.SetPixelFormat(TPixelFormat::pf24bit);
  solarized.Canvas().Draw(0, 0, picture);
  result.SetSize(picture.Width(), picture.Height());
  result.SetPixelFormat(TPixelFormat::pf24bit);
  SolarizeBitmap(solarized);
  const auto percent = std::uint8_t(RoundHalfEvenDiv(std::int64_t(Value) * 100, 255));
  BlendBitmaps(result, picture, solarized, percent);
  picture.Assign(result);
  Invalidate();
}

void TQuibrel::qb_Posterize(std::int32_t Step) {
  PosterizeBitmap(Picture.Bitmap(), Step);
  Invalidate();
}

}  // namespace qb
