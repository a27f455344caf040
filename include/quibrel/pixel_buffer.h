// A caller's pixels in and out of a TBitmap: a picture held elsewhere (a
// camera frame, an OpenCV Mat, a GUI toolkit's image) of three bytes per
// pixel, in blue-green-red or red-green-blue order, with rows any number of
// bytes apart. A TBitmap owns its pixels, so a caller's buffer is copied in
// (and the result out), each in one pass over the pixels.
#pragma once

#include "quibrel/export.h"

#include <cstddef>
#include <cstdint>

#include "quibrel/bitmap.h"

namespace qb {

// The order of a pixel's three bytes in a caller's buffer.
enum class TChannelOrder { Bgr, Rgb };

// A caller's picture: `width` × `height` pixels of three bytes each, row by
// row from the top-left, the first byte of row y at `pixels + y × row_stride`
// (at least 3 × width). A negative stride holds the rows bottom-up, as a
// Windows DIB does, with `pixels` at the top row.
struct TPixelBuffer {
  std::uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  std::ptrdiff_t row_stride = 0;
  TChannelOrder order = TChannelOrder::Bgr;
};

// Makes `bitmap` a 24-bit copy of `buffer`, in one pass. Throws EGraphicError
// for a size a bitmap cannot take, or a stride shorter than a row; the
// bitmap is then unchanged.
QB_API void CopyIntoBitmap(const TPixelBuffer& buffer, TBitmap& bitmap);

// Writes `bitmap`'s pixels into `buffer`, in one pass. Throws EGraphicError,
// writing nothing, unless the buffer's width and height are the bitmap's and
// its stride holds a row.
QB_API void CopyFromBitmap(const TBitmap& bitmap, const TPixelBuffer& buffer);

}  // namespace qb
