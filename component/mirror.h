// The two mirrors.
#pragma once

#include "quibrel/bitmap.h"

namespace qb {

// Turns the bitmap upside down: row y and row height − 1 − y trade places.
// Reads 24-bit rows and converts nothing; an empty bitmap stays empty.
void HorizontalMirrorBitmap(TBitmap& bitmap);

// Flips the bitmap left to right: in every row pixel x and pixel
// width − 1 − x trade places. Reads 24-bit rows and converts nothing.
void VerticalMirrorBitmap(TBitmap& bitmap);

}  // namespace qb
