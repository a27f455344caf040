// Reading and writing picture files. The content decides the format, never
// the name: BMP is tried first, then JPEG, then PNG.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "graphics/bitmap.h"

namespace qb {

// Raised when a picture cannot be read or written; the message names the
// reason in one line (without the file name, which the caller adds).
class EPictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pictures larger than this are refused before any pixel memory is
// allocated: at most 65,535 pixels on a side and 150 megapixels in all.
constexpr int kMaxPictureSide = 65535;
constexpr std::uint64_t kMaxPicturePixels = 150'000'000;

enum class TPictureFormat { Bmp, Jpeg, Png };

// Decodes a whole file held in memory into `bitmap` (24-bit rows; its
// PixelFormat reports what the file had). Throws EPictureError; `bitmap` is
// unchanged on failure.
void DecodePicture(std::span<const std::uint8_t> data, TBitmap& bitmap);

// Reads and decodes the file at `path`. Throws EPictureError.
void LoadPicture(const std::string& path, TBitmap& bitmap);

// Encodes `bitmap` (24-bit BMP, PNG or baseline JPEG of the given quality
// 1..100) and returns the bytes. Throws EPictureError.
std::string EncodePicture(const TBitmap& bitmap, TPictureFormat format, int jpeg_quality = 90);

}  // namespace qb
