/*
 * Holds a bitmap's pixels as one block of blue, green, red bytes, rows top to bottom and 3 × width
 * bytes apart without padding, and draws on it. Bitmaps share a block by reference count: Assign
 * hands over a reference, and the writers here go through Unshare first, which gives the bitmap a
 * block of its own. An empty bitmap has no block at all. Canvas copies rely on this sharing: they
 * hold the source in a snapshot, so a bitmap can be drawn onto itself. Functions that replace the
 * size or the block finish with Changed().
 */
#include "quibrel/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <utility>

#include "graphics/pixel_data.h"
#include "graphics/raster.h"
#include "quibrel/engine.h"

namespace qb {

// ---------------------------------------------------------------- storage

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Pixel blocks from this size on are first touched, and copied, on every
// core.
constexpr std::size_t kParallelPixelBytes = std::size_t(16) << 20;

// Touches every page of a new block on every core. The system clears each
// fresh page as it is first touched, which is much of what making a picture
// costs; done here, that runs in parallel instead of inside whichever loop
// writes the picture first, often a decoder on one core.
void TouchPagesInParallel(std::uint8_t* block, std::size_t bytes) {
  constexpr std::int64_t kPage = 4096;
  // Rounds up so that a partly used last page is touched too: 4097 bytes make 2 pages. The write
  // puts a zero into the block, so this must run before any pixel is stored.
  const std::int64_t pages = std::int64_t((bytes + kPage - 1) / kPage);
#pragma omp parallel for num_threads(ThreadCount()) schedule(static)
  for (std::int64_t i = 0; i < pages; ++i) block[i * kPage] = 0;
}

// Copies `bytes` bytes, those of a large block on every core.
void CopyPixelBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) {
  constexpr std::int64_t kPiece = std::int64_t(1) << 20;
  // The last piece may be short, hence the minimum in the loop: 16 MiB and 5 bytes make 17 pieces,
  // the last of 5 bytes.
  const std::int64_t pieces = std::int64_t((bytes + kPiece - 1) / kPiece);
#pragma omp parallel for num_threads(ThreadCount()) schedule(static) if (bytes >= kParallelPixelBytes)
  for (std::int64_t i = 0; i < pieces; ++i)
    std::memcpy(to + i * kPiece, from + i * kPiece, std::size_t(std::min<std::int64_t>(kPiece, std::int64_t(bytes) - i * kPiece)));
}

}  // namespace

std::shared_ptr<PixelData> NewPixels(std::size_t bytes) {
  auto pixels = std::make_shared<PixelData>(bytes);
  if (bytes >= kParallelPixelBytes) TouchPagesInParallel(pixels->bytes.data(), bytes);
  return pixels;
}

// Gives memory that FreePixelBytes must release; failure throws and null is never returned. A
// request for 0 bytes takes 1, because malloc(0) may return null without having failed.
void* AllocatePixelBytes(std::size_t bytes) {
  if (bytes < kHugePage) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  // The size is rounded up to whole huge pages, as 5 MiB to 6 MiB, so that it is a multiple of the
  // alignment and the advice below covers whole pages.
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (!p) throw std::bad_alloc();
  madvise(p, rounded, MADV_HUGEPAGE);  // advice only: without huge pages it stays plain memory
  return p;
}

// One function serves both ways of allocating, since free accepts blocks from malloc and from
// aligned_alloc.
void FreePixelBytes(void* pixels) noexcept { std::free(pixels); }

// ---------------------------------------------------------------- TBitmap

TBitmap::TBitmap() : canvas_(*this) {}

// SetSize paints new area in the brush colour, so the brush carries `fill` during the call and
// then returns to white.
TBitmap::TBitmap(int width, int height, TColor fill) : canvas_(*this) {
  canvas_.Brush.Color = fill;
  SetSize(width, height);
  canvas_.Brush.Color = clWhite;
  format_ = TPixelFormat::pf24bit;
}

// The canvas is tied to its own bitmap and cannot move along, so only its pen, brush and pen
// position are copied. The source is left 0 × 0, in step with the block it has lost.
TBitmap::TBitmap(TBitmap&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      format_(other.format_),
      pixels_(std::move(other.pixels_)),
      canvas_(*this) {
  canvas_.Pen = other.canvas_.Pen;
  canvas_.Brush = other.canvas_.Brush;
  canvas_.PenPos = other.canvas_.PenPos;
}

// Unlike the move constructor, this leaves the target's own pen, brush and pen position as they
// were.
TBitmap& TBitmap::operator=(TBitmap&& other) {
  if (&other != this) {
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    format_ = other.format_;
    pixels_ = std::move(other.pixels_);
  }
  Changed();
  return *this;
}

void TBitmap::CheckSize(int width, int height) {
  if (width < 0 || height < 0)
    throw EGraphicError("invalid bitmap size " + std::to_string(width) + " x " + std::to_string(height));
  // Negative sides are refused first, as they would turn into huge values here. The product of two
  // int sides and 3 stays below 2^64, so it cannot wrap before the comparison.
  const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 3;
  if (bytes > kMaxBitmapBytes || width > kMaxBitmapSide || height > kMaxBitmapSide)
    throw EGraphicError("bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels is larger than the raster layer allows");
}

// Keeps the top left part that both sizes share and paints the rest in the brush colour. The check
// and the allocation come before any member changes, so a refusal leaves the bitmap as it was.
void TBitmap::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  CheckSize(width, height);
  const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 3;
  auto pixels = NewPixels(bytes);
  const std::size_t new_stride = std::size_t(width) * 3;
  FillRows(pixels->bytes.data(), new_stride, width, height, canvas_.Brush.Color);
  if (pixels_) {
    const std::size_t old_stride = std::size_t(width_) * 3;
    // Rows are copied one by one because their spacing changes: going from 10 to 6 pixels wide,
    // row 1 moves from byte 30 to byte 18 and keeps 18 bytes.
    const std::size_t keep = std::size_t(std::min(width, width_)) * 3;
    for (int y = 0; y < std::min(height, height_); ++y)
      std::memcpy(pixels->bytes.data() + y * new_stride, pixels_->bytes.data() + y * old_stride, keep);
  }
  pixels_ = bytes ? std::move(pixels) : nullptr;
  width_ = width;
  height_ = height;
  Changed();
}

// Nothing of the old picture is kept and no colour is painted, even when the size stays the same,
// so the caller must write every pixel.
void TBitmap::SetSizeForOverwrite(int width, int height) {
  CheckSize(width, height);
  const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 3;
  pixels_ = bytes ? NewPixels(bytes) : nullptr;
  width_ = width;
  height_ = height;
  Changed();
}

// The block may be larger than needed and is trimmed to the exact size, but a null one is refused
// even for an empty picture. If the caller keeps a reference, the block counts as shared and the
// bitmap's next write copies it.
void AdoptPixels(TBitmap& bitmap, int width, int height, std::shared_ptr<PixelData> pixels) {
  TBitmap::CheckSize(width, height);
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 3;
  if (!pixels || pixels->bytes.size() < bytes) throw std::invalid_argument("AdoptPixels: fewer bytes than the size needs");
  pixels->bytes.resize(bytes);
  bitmap.pixels_ = bytes ? std::move(pixels) : nullptr;
  bitmap.width_ = width;
  bitmap.height_ = height;
  bitmap.Changed();
}

// After a copy, row pointers fetched earlier still point into the old block, which now belongs to
// the other bitmaps.
void TBitmap::Unshare() {
  if (!pixels_ || pixels_.use_count() == 1) return;
  auto copy = NewPixels(pixels_->bytes.size());
  CopyPixelBytes(copy->bytes.data(), pixels_->bytes.data(), pixels_->bytes.size());
  pixels_ = std::move(copy);
}

// A pointer from here is good for writing only until the block is shared again: after an Assign
// from this bitmap, writing through it would change both pictures. The cast to const picks the
// other overload, which checks the range; without it the function would call itself.
std::uint8_t* TBitmap::ScanLine(int y) {
  Unshare();
  return const_cast<std::uint8_t*>(std::as_const(*this).ScanLine(y));
}

// A bitmap 0 pixels wide still has rows; they hold no bytes.
const std::uint8_t* TBitmap::ScanLine(int y) const {
  static const std::uint8_t no_bytes = 0;
  if (y < 0 || y >= height_) throw EGraphicError("scan line " + std::to_string(y) + " out of range");
  // A valid row without a block means the width is 0, so the caller gets a non-null address from
  // which no byte may be read or written.
  if (!pixels_) return &no_bytes;
  return pixels_->bytes.data() + std::size_t(y) * std::size_t(width_) * 3;
}

// Costs the same for any size, as no pixels are copied. The canvas settings stay those of the
// target.
void TBitmap::Assign(const TBitmap& source) {
  if (&source != this) {
    width_ = source.width_;
    height_ = source.height_;
    format_ = source.format_;
    pixels_ = source.pixels_;
  }
  Changed();
}

void TBitmap::Fill(TColor color) {
  if (Empty()) return;
  Unshare();
  FillRows(pixels_->bytes.data(), std::size_t(width_) * 3, width_, height_, color);
}

// Turns pixels of exactly `color` white and all others black. The comparison is finished before
// the row is written, since the result replaces the bytes compared.
void TBitmap::Mask(TColor color) {
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* row = ScanLine(y);
    for (int x = 0; x < width_; ++x, row += 3) {
      const bool hit = row[0] == GetBValue(color) && row[1] == GetGValue(color) && row[2] == GetRValue(color);
      row[0] = row[1] = row[2] = hit ? 255 : 0;
    }
  }
}

// ---------------------------------------------------------------- TCanvas

namespace {

// One axis of a nearest-neighbour copy: destination step i lies at
// dest_start ± i and takes source step ⌊i × S / D⌋ from source_start.
struct StretchAxis {
  // Lengths are 64-bit because the distance between two int coordinates can exceed an int.
  std::int64_t dest_start, dest_dir, dest_len;
  std::int64_t src_start, src_dir, src_len;

  // The end coordinate is exclusive and a reversed pair mirrors: from 10 to 4 gives 6 steps at 10,
  // 9, 8, 7, 6 and 5.
  static StretchAxis Make(int d0, int d1, int s0, int s1) {
    return {d0, d1 >= d0 ? 1 : -1, std::abs(std::int64_t(d1) - d0), s0, s1 >= s0 ? 1 : -1,
            std::abs(std::int64_t(s1) - s0)};
  }
  // The steps whose destination lies in [0, limit).
  StepRange Visible(int limit) const { return ClipSteps(dest_start, dest_dir, dest_len, limit); }
  std::int64_t Dest(std::int64_t i) const { return dest_start + dest_dir * i; }
  std::int64_t Source(std::int64_t i) const {
    // Stretching 3 samples to 6 takes 0, 0, 1, 1, 2, 2; shrinking 6 to 3 takes 0, 2, 4. The
    // product is unsigned because two lengths near 2^32 would overflow a signed 64-bit value.
    // dest_len must not be 0, which StretchCopy rules out.
    return src_start + src_dir * std::int64_t(std::uint64_t(i) * std::uint64_t(src_len) / std::uint64_t(dest_len));
  }
};

void StretchCopy(TBitmap& target, const StretchAxis& ax, const StretchAxis& ay, const TBitmap& source) {
  if (ax.dest_len == 0 || ay.dest_len == 0 || ax.src_len == 0 || ay.src_len == 0 || target.Empty() || source.Empty())
    return;
  // Clipping first keeps the loops to visible pixels, however large the destination, and means
  // Dest needs no range check below.
  const StepRange rows = ay.Visible(target.Height());
  const StepRange cols = ax.Visible(target.Width());
  std::vector<std::int64_t> src_x(std::size_t(std::max<std::int64_t>(cols.end - cols.begin, 0)));
  // Source columns are the same for every row, so the division is done once per column.
  for (std::int64_t i = cols.begin; i < cols.end; ++i) src_x[std::size_t(i - cols.begin)] = ax.Source(i);
  for (std::int64_t j = rows.begin; j < rows.end; ++j) {
    const std::int64_t sy = ay.Source(j);
    // A source rectangle may reach outside its bitmap; target pixels that would come from there
    // keep their colour.
    if (sy < 0 || sy >= source.Height()) continue;
    const std::uint8_t* in = source.ScanLine(int(sy));
    std::uint8_t* out = target.ScanLine(int(ay.Dest(j)));
    for (std::int64_t i = cols.begin; i < cols.end; ++i) {
      const std::int64_t sx = src_x[std::size_t(i - cols.begin)];
      if (sx < 0 || sx >= source.Width()) continue;
      std::memcpy(out + 3 * ax.Dest(i), in + 3 * sx, 3);
    }
  }
}

}  // namespace

void TCanvas::Draw(int x, int y, const TBitmap& graphic) {
  if (graphic.Empty() || bitmap_.Empty()) return;
  // Hold the source's pixels so that drawing a bitmap onto itself reads the
  // image as it was.
  TBitmap snapshot;
  // The second reference makes the block count as shared, so writing to the target cannot alter
  // the pixels being read.
  snapshot.Assign(graphic);
  // The sum is taken in 64 bits because x plus the width can overflow an int. A 20-pixel graphic
  // at x = -5 on a 10-pixel bitmap fills columns 0 to 9 from its columns 5 to 14.
  const int x0 = std::max(0, x), x1 = int(std::min<std::int64_t>(bitmap_.Width(), std::int64_t(x) + graphic.Width()));
  const int y0 = std::max(0, y), y1 = int(std::min<std::int64_t>(bitmap_.Height(), std::int64_t(y) + graphic.Height()));
  if (x0 >= x1 || y0 >= y1) return;
  for (int ty = y0; ty < y1; ++ty)
    std::memcpy(bitmap_.ScanLine(ty) + 3 * std::size_t(x0), snapshot.ScanLine(ty - y) + 3 * std::size_t(x0 - x),
                3 * std::size_t(x1 - x0));
}

void TCanvas::StretchDraw(const TRect& dest, const TBitmap& graphic) {
  TBitmap snapshot;
  snapshot.Assign(graphic);
  StretchCopy(bitmap_, StretchAxis::Make(dest.Left, dest.Right, 0, graphic.Width()),
              StretchAxis::Make(dest.Top, dest.Bottom, 0, graphic.Height()), snapshot);
}

// Either rectangle may be reversed, which mirrors the copy; reversing both on one axis cancels
// out. The source canvas may be this one.
void TCanvas::CopyRect(const TRect& dest, const TCanvas& source_canvas, const TRect& source) {
  TBitmap snapshot;
  snapshot.Assign(source_canvas.bitmap_);
  StretchCopy(bitmap_, StretchAxis::Make(dest.Left, dest.Right, source.Left, source.Right),
              StretchAxis::Make(dest.Top, dest.Bottom, source.Top, source.Bottom), snapshot);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  PaintShape(bitmap_, ShapeBox::Rectangle(x1, y1, x2, y2), Pen, Brush);
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int corner_width, int corner_height) {
  PaintShape(bitmap_, ShapeBox::RoundRect(x1, y1, x2, y2, corner_width, corner_height), Pen, Brush);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  PaintShape(bitmap_, ShapeBox::Ellipse(x1, y1, x2, y2), Pen, Brush);
}

void TCanvas::MoveTo(int x, int y) { PenPos = {x, y}; }

// Pen widths of 1 and below, 0 and negative ones included, take the thin line. The pen position
// moves to the end point, so successive calls draw a connected path.
void TCanvas::LineTo(int x, int y) {
  if (Pen.Width <= 1)
    DrawThinLine(bitmap_, PenPos.X, PenPos.Y, x, y, Pen.Color);
  else
    DrawWideLine(bitmap_, PenPos.X, PenPos.Y, x, y, Pen.Width, Pen.Color);
  PenPos = {x, y};
}

}  // namespace qb
