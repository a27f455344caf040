// The random-noise, spray and mosaic engines.
#pragma once

#include <cstdint>

#include "quibrel/bitmap.h"

namespace qb {

// Adds independent noise to every byte, in place: pixels row by row from the
// top, each row from the left, bytes blue, green, red; each byte draws
// r = Random(amount) and becomes ClampByte(v + r − h), h = amount >> 1, both
// taking the amount as unsigned. Three draws per pixel, even for amounts 0
// and 1, which change nothing. Reads 24-bit rows and converts nothing.
void ColorNoiseBitmap(TBitmap& bitmap, std::int32_t amount);

// Like ColorNoiseBitmap, but one draw per pixel: n = Random(amount) − h is
// added to all three bytes, so grey pixels stay grey until a channel clamps.
void MonoNoiseBitmap(TBitmap& bitmap, std::int32_t amount);

// Moves pixels by random distances of up to `amount`, reading from a snapshot
// of the bitmap: for every pixel (x, y), row by row from the top, it draws
// r = Random(amount), dx = Random(2r), dy = Random(2r), and when
// (x + r − dx, y + r − dy) lies inside the picture, pixel (x, y + r − dy)
// receives the snapshot's pixel (x + r − dx, y). Three draws per pixel,
// whether or not it writes. Reads 24-bit rows and converts nothing. Then
// gives the bitmap's change notice, as the sprayed result replaces it.
void SprayBitmap(TBitmap& bitmap, std::uint8_t amount);

// Cuts the picture into size × size blocks from the top-left corner and gives
// every pixel of a block the colour of the block's top-left pixel, in place.
// Sizes of 1 or less, and an empty picture, leave it unchanged. Reads 24-bit
// rows and converts nothing.
void MosaicBitmap(TBitmap& bitmap, std::int32_t size);

}  // namespace qb
