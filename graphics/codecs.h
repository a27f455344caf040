// The codecs behind picture_file.h. Each decoder reads a whole file held in
// memory into a fresh bitmap and throws EPictureError with the reason;
// each encoder returns the file's bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "graphics/picture_file.h"

namespace qb {

bool LooksLikeBmp(std::span<const std::uint8_t> data);
bool LooksLikeJpeg(std::span<const std::uint8_t> data);
bool LooksLikePng(std::span<const std::uint8_t> data);

void DecodeBmp(std::span<const std::uint8_t> data, TBitmap& bitmap);
void DecodeJpeg(std::span<const std::uint8_t> data, TBitmap& bitmap);
void DecodePng(std::span<const std::uint8_t> data, TBitmap& bitmap);

std::string EncodeBmp(const TBitmap& bitmap);
std::string EncodeJpeg(const TBitmap& bitmap, int quality);
std::string EncodePng(const TBitmap& bitmap);

// Throws EPictureError unless a width × height picture is non-empty and
// within kMaxPictureSide and kMaxPicturePixels.
void CheckPictureSize(const char* format, std::int64_t width, std::int64_t height);

}  // namespace qb
