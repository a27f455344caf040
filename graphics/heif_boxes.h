// The image items of a HEIF or AVIF file as its boxes state them, read and
// checked by us before libheif sees the file: libheif sizes a grid's canvas
// from the grid's claim and its decoders size their frames from the coded
// stream's, so each claim is held against the others and the limits first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qb {

// libheif's own tools allow at most this many pixels on a side.
constexpr std::int64_t kMaxHeifSide = 32768;

// What the checks leave for the reader.
struct THeifClaims {
  // AV1 items coded in layers (a1lx or lsel): their decoded size is the
  // layer the decoder gives, not necessarily their ispe.
  std::vector<std::uint32_t> layered_items;

  bool IsLayered(std::uint32_t item) const;
};

// Throws EPictureError ("FORMAT: reason") unless every image item's claims
// hold: its ispe within the picture limits and kMaxHeifSide, the size its
// HEVC parameters code equal to its ispe (up to 63 pixels of padding), the
// largest frame its AV1 parameters allow within the limits and covering it,
// a grid's or overlay's canvas within the limits, a grid's tiles as many as
// its rows and columns and covering its canvas with less than a tile to
// spare, and a derived image's inputs together within kMaxPicturePixels.
THeifClaims CheckHeifClaims(const char* format, std::span<const std::uint8_t> file);

}  // namespace qb
