// Copying a caller's three-byte pixels into a TBitmap and back: one pass,
// swapping red and blue on the way for a buffer in red-green-blue order.
#include "quibrel/pixel_buffer.h"

#include <cstring>
#include <string>

#include "quibrel/errors.h"

namespace qb {
namespace {

void CheckStride(const TPixelBuffer& buffer) {
  const std::ptrdiff_t row = 3 * std::ptrdiff_t(buffer.width);
  if (buffer.row_stride < row && -buffer.row_stride < row)
    throw EGraphicError("pixel buffer: rows " + std::to_string(buffer.row_stride) + " bytes apart cannot hold " +
                        std::to_string(buffer.width) + " pixels of 3 bytes");
}

// Copies `width` pixels from `in` to `out`, swapping the first and third
// byte of each when `swap`.
void CopyRow(const std::uint8_t* in, std::uint8_t* out, int width, bool swap) {
  if (!swap) {
    std::memcpy(out, in, 3 * std::size_t(width));
    return;
  }
  for (int x = 0; x < width; ++x, in += 3, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

const std::uint8_t* RowOf(const TPixelBuffer& buffer, int y) { return buffer.pixels + y * buffer.row_stride; }

}  // namespace

void CopyIntoBitmap(const TPixelBuffer& buffer, TBitmap& bitmap) {
  TBitmap::CheckSize(buffer.width, buffer.height);
  CheckStride(buffer);
  bitmap.SetSizeForOverwrite(buffer.width, buffer.height);
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  for (int y = 0; y < buffer.height; ++y)
    CopyRow(RowOf(buffer, y), bitmap.ScanLine(y), buffer.width, buffer.order == TChannelOrder::Rgb);
}

void CopyFromBitmap(const TBitmap& bitmap, const TPixelBuffer& buffer) {
  if (buffer.width != bitmap.Width() || buffer.height != bitmap.Height())
    throw EGraphicError("pixel buffer: " + std::to_string(buffer.width) + " x " + std::to_string(buffer.height) +
                        " pixels cannot take a bitmap of " + std::to_string(bitmap.Width()) + " x " +
                        std::to_string(bitmap.Height()));
  CheckStride(buffer);
  for (int y = 0; y < buffer.height; ++y)
    CopyRow(bitmap.ScanLine(y), buffer.pixels + y * buffer.row_stride, buffer.width,
            buffer.order == TChannelOrder::Rgb);
}

}  // namespace qb
