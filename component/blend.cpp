#include "component/blend.h"

#include <algorithm>

#include "component/quibrel.h"

namespace qb {

namespace {

TBitmap& As24Bit(TBitmap& bitmap) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  return bitmap;
}

}  // namespace

void BlendBitmaps(TBitmap& target, TBitmap& base, TBitmap& overlay, std::uint8_t percent) {
  const int p = percent > 100 ? 100 : percent == 0 ? 1 : percent;
  As24Bit(base);
  As24Bit(overlay);
  TBitmap t;
  As24Bit(t).SetSize(base.Width(), base.Height());
  t.Canvas().Draw(0, 0, base);
  const int w = MinInt(base.Width(), overlay.Width()), h = MinInt(base.Height(), overlay.Height());
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* a = base.ScanLine(y);
    const std::uint8_t* o = overlay.ScanLine(y);
    std::uint8_t* out = t.ScanLine(y);
    for (int i = 0; i < 3 * w; ++i) out[i] = std::uint8_t(a[i] + RoundHalfEvenDiv((o[i] - a[i]) * p, 100));
  }
  target.Assign(t);
}

void MaskBlendBitmaps(TBitmap& target, TBitmap& base, TBitmap& overlay, TBitmap& mask) {
  const int w = base.Width(), h = base.Height();
  TBitmap t;
  t.SetSize(w, h);
  overlay.SetSize(w, h);
  mask.SetSize(w, h);
  As24Bit(t);
  As24Bit(base);
  As24Bit(overlay);
  As24Bit(mask);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* a = base.ScanLine(y);
    const std::uint8_t* o = overlay.ScanLine(y);
    const std::uint8_t* m = mask.ScanLine(y);
    std::uint8_t* out = t.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int weight = Luminance(m[3 * x + 2], m[3 * x + 1], m[3 * x]);
      for (int c = 3 * x; c < 3 * x + 3; ++c)
        out[c] = std::uint8_t(a[c] + RoundHalfEvenDiv((o[c] - a[c]) * weight, 255));
    }
  }
  target.Assign(t);
}

void TileOnto(TBitmap& target, TBitmap& tile, std::int32_t width, std::int32_t height) {
  TBitmap t;
  As24Bit(t).SetSize(width, height);
  As24Bit(tile);
  const int tw = tile.Width(), th = tile.Height();
  if (tw == 0 || th == 0) throw EQuibrelError("division by zero: the tile is " + std::to_string(tw) + " x " +
                                               std::to_string(th) + " pixels");
  for (int j = 0; j <= (height - 1) / th; ++j)
    for (int i = 0; i <= (width - 1) / tw; ++i) t.Canvas().Draw(i * tw, j * th, tile);
  target.Assign(t);
}

void TQuibrel::qb_AlphaBlend(TBitmap& Overlay, std::uint8_t Alpha) {
  TBitmap c, r;
  As24Bit(c).SetSize(Picture.Bitmap().Width(), Picture.Bitmap().Height());
  c.Assign(Picture.Bitmap());
  As24Bit(r);
  BlendBitmaps(r, c, Overlay, Alpha);
  Picture.Bitmap().Assign(r);
  Invalidate();
}

void TQuibrel::qb_TileBitmap(TBitmap& Target, TBitmap& Tile) {
  TBitmap t;
  As24Bit(t).SetSize(Target.Width(), Target.Height());
  As24Bit(Tile);
  TileOnto(t, Tile, t.Width(), t.Height());
  Target.Assign(t);
}

}  // namespace qb
