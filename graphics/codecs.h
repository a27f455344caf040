// The codecs behind picture_file.h. Each decoder reads a whole file held in
// memory into a fresh bitmap and throws EPictureError, its message starting
// with the format's name; each encoder returns the file's bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quibrel/picture_file.h"

namespace qb {

// Whether the data starts with the format's signature.
bool LooksLikeBmp(std::span<const std::uint8_t> data);
bool LooksLikeJpeg(std::span<const std::uint8_t> data);
bool LooksLikePng(std::span<const std::uint8_t> data);

void DecodeBmp(std::span<const std::uint8_t> data, TBitmap& bitmap);
void DecodeJpeg(std::span<const std::uint8_t> data, TBitmap& bitmap);
void DecodePng(std::span<const std::uint8_t> data, TBitmap& bitmap);

// The encoders refuse bitmaps that CheckPictureSize refuses: the files they
// write are files the decoders read.
std::string EncodeBmp(const TBitmap& bitmap);
std::string EncodeJpeg(const TBitmap& bitmap, int quality);
std::string EncodePng(const TBitmap& bitmap);

// The longest side libjpeg writes (its JPEG_MAX_DIMENSION).
constexpr std::int64_t kMaxJpegSide = 65500;

// Throws EPictureError, naming `format` and the size, unless a
// width × height picture is non-empty and within `max_side` and
// kMaxPicturePixels.
void CheckPictureSize(const char* format, std::int64_t width, std::int64_t height,
                      std::int64_t max_side = kMaxPictureSide);

// The addresses of the bitmap's rows, top first, for libraries that take an
// array of rows.
std::vector<std::uint8_t*> RowPointers(TBitmap& bitmap);
// The same for encoders: libjpeg and libpng take non-const rows but only
// read them.
std::vector<std::uint8_t*> ReadOnlyRowPointers(const TBitmap& bitmap);

}  // namespace qb
