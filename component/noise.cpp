// Noise, spray, mosaic and the two mirrors.
#include "component/noise.h"

#include <cstring>

#include "component/quibrel.h"

namespace qb {

namespace {

// Half the amount, taken as unsigned, as the noise is centred on it. The
// noise sums are formed in 64 bits, so amounts beyond 0..255 cannot overflow.
std::int64_t HalfAmount(std::int32_t amount) { return std::uint32_t(amount) >> 1; }

}  // namespace

void ColorNoiseBitmap(TBitmap& bitmap, std::int32_t amount) {
  const std::int64_t h = HalfAmount(amount);
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int i = 0; i < 3 * bitmap.Width(); ++i) row[i] = ClampByte(row[i] + std::int64_t(Random(amount)) - h);
  }
}

void MonoNoiseBitmap(TBitmap& bitmap, std::int32_t amount) {
  const std::int64_t h = HalfAmount(amount);
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 3) {
      const std::int64_t n = Random(amount) - h;
      for (int c = 0; c < 3; ++c) p[c] = ClampByte(p[c] + n);
    }
  }
}

void SprayBitmap(TBitmap& bitmap, std::uint8_t amount) {
  const int w = bitmap.Width(), h = bitmap.Height();
  TBitmap snapshot;
  snapshot.Assign(bitmap);
  const TBitmap& source = snapshot;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = source.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int r = Random(amount);
      const int dx = Random(2 * r);
      const int dy = Random(2 * r);
      const int sx = x + r - dx, sy = y + r - dy;
      if (sx >= 0 && sx < w && sy >= 0 && sy < h) std::memcpy(bitmap.ScanLine(sy) + 3 * x, in + 3 * sx, 3);
    }
  }
}

void MosaicBitmap(TBitmap& bitmap, std::int32_t size) {
  if (size <= 1 || bitmap.Empty()) return;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* top = bitmap.ScanLine(y - y % size);
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) std::memmove(row + 3 * x, top + 3 * (x - x % size), 3);
  }
}

void TQuibrel::qb_AddColorNoise(std::int32_t Amount) {
  ColorNoiseBitmap(Picture.Bitmap(), Amount);
  Invalidate();
}

void TQuibrel::qb_AddMonoNoise(std::int32_t Amount) {
  MonoNoiseBitmap(Picture.Bitmap(), Amount);
  Invalidate();
}

void TQuibrel::qb_Mosaic(std::int32_t Size) {
  MosaicBitmap(Picture.Bitmap(), Size);
  Invalidate();
}

void TQuibrel::qb_Spray(std::uint8_t Amount) {
  TBitmap t;
  t.Assign(Picture.Bitmap());
  SprayBitmap(t, Amount);
  Picture.Bitmap().Assign(t);
  Invalidate();
}

// The mirrors stretch the picture over a reversed rectangle one pixel larger
// than the picture on the mirrored axis; the canvas maps destination step i to
// source ⌊i × S / (S + 1)⌋, so the extra step falls outside the picture and
// the visible result is an exact flip. They draw on the picture's own bitmap,
// so an empty picture stays empty.
void TQuibrel::qb_HorizontalMirror() {
  TBitmap& picture = Picture.Bitmap();
  picture.Canvas().StretchDraw(Rect(0, picture.Height(), picture.Width(), -1), picture);
  Invalidate();
}

void TQuibrel::qb_VerticalMirror() {
  TBitmap& picture = Picture.Bitmap();
  picture.Canvas().StretchDraw(Rect(picture.Width(), 0, -1, picture.Height()), picture);
  Invalidate();
}

}  // namespace qb
