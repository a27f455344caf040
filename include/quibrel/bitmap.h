// The raster layer the effects draw on: a bitmap of 24-bit rows, its canvas
// and the small set of drawing operations the effects need.
#pragma once

#include "quibrel/export.h"

#include <cstdint>
#include <functional>
#include <memory>

#include "quibrel/errors.h"

namespace qb {

// A colour with red in the lowest byte, then green, then blue.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
constexpr std::uint8_t GetRValue(TColor c) { return std::uint8_t(c); }
constexpr std::uint8_t GetGValue(TColor c) { return std::uint8_t(c >> 8); }
constexpr std::uint8_t GetBValue(TColor c) { return std::uint8_t(c >> 16); }

struct TPoint {
  int X = 0, Y = 0;
};

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
constexpr TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

// The format a bitmap reports. Pixels are always stored as 24-bit rows, so a
// conversion only changes what the bitmap reports; readers set the format the
// file had.
enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

// The largest bitmap the layer allocates: at most 2^20 pixels on a side and
// 2 GiB of pixel data.
constexpr int kMaxBitmapSide = 1 << 20;
constexpr std::uint64_t kMaxBitmapBytes = std::uint64_t(1) << 31;

class TBitmap;
// The pixel bytes of a bitmap, shared between bitmaps until one changes.
struct PixelData;

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
};
struct TBrush {
  TColor Color = clWhite;
};

// The drawing surface of one bitmap. Coordinates outside the bitmap are
// clipped pixel by pixel.
class QB_API TCanvas {
 public:
  explicit TCanvas(TBitmap& owner) : bitmap_(owner) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TPen Pen;
  TBrush Brush;
  TPoint PenPos;

  TBitmap& Bitmap() const { return bitmap_; }

  // Unscaled, opaque copy with the graphic's top-left at (x, y).
  void Draw(int x, int y, const TBitmap& graphic);
  // Nearest-neighbour copy of the whole graphic into `dest`; a reversed
  // rectangle mirrors on that axis.
  void StretchDraw(const TRect& dest, const TBitmap& graphic);
  // Nearest-neighbour copy of `source` of another canvas into `dest`.
  void CopyRect(const TRect& dest, const TCanvas& source_canvas, const TRect& source);

  void Rectangle(int x1, int y1, int x2, int y2);
  void RoundRect(int x1, int y1, int x2, int y2, int corner_width, int corner_height);
  void Ellipse(int x1, int y1, int x2, int y2);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);

 private:
  TBitmap& bitmap_;
};

// A bitmap of Width × Height pixels, each stored as blue, green, red bytes.
// Assign shares pixels until either side changes; no change of one is ever
// seen in the other. A row address from ScanLine stays valid until the
// bitmap's size changes or it is assigned to or from another bitmap.
class QB_API TBitmap {
 public:
  TBitmap();
  TBitmap(int width, int height, TColor fill = clWhite);
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;
  // Takes the other bitmap's size, format and pixels; the other is left
  // empty (0 x 0). OnChange stays with the bitmap it was set on.
  TBitmap(TBitmap&& other) noexcept;
  // Like Assign, but takes the pixels instead of sharing them; runs OnChange.
  TBitmap& operator=(TBitmap&& other);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }
  // Resizing keeps the old image at the top-left and fills new area with the
  // canvas's brush colour.
  void SetWidth(int width) { SetSize(width, height_); }
  void SetHeight(int height) { SetSize(width_, height); }
  void SetSize(int width, int height);
  // Gives the bitmap a new size whose pixels hold no defined values until
  // written, skipping the fill a resize makes: for code that writes every
  // pixel before reading any, such as a decoder or a copy.
  void SetSizeForOverwrite(int width, int height);
  // Throws the EGraphicError SetSize would throw for this size, if any.
  static void CheckSize(int width, int height);

  TPixelFormat PixelFormat() const { return format_; }
  void SetPixelFormat(TPixelFormat format) { format_ = format; }

  std::uint8_t* ScanLine(int y);
  const std::uint8_t* ScanLine(int y) const;

  TCanvas& Canvas() { return canvas_; }
  const TCanvas& Canvas() const { return canvas_; }

  // Becomes a copy of `source`: size, pixel format and pixels.
  void Assign(const TBitmap& source);
  // Pixels equal to `color` become white, all others black.
  void Mask(TColor color);
  // Fills the whole bitmap with one colour.
  void Fill(TColor color);

  // Called after Assign and after a size change.
  std::function<void()> OnChange;
  // Runs OnChange, as Assign does: for code that rewrites the pixels in place
  // where assigning a new result would have given this notice.
  void Changed() const {
    if (OnChange) OnChange();
  }

 private:
  friend class TCanvas;
  friend void AdoptPixels(TBitmap& bitmap, int width, int height, std::shared_ptr<PixelData> pixels);
  void Unshare();

  int width_ = 0, height_ = 0;
  TPixelFormat format_ = TPixelFormat::pfDevice;
  std::shared_ptr<PixelData> pixels_;
  TCanvas canvas_;
};

}  // namespace qb
