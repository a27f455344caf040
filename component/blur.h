// The four-sample averaging engine and the split and gaussian blurs.
#pragma once

#include <cstdint>

#include "quibrel/bitmap.h"

namespace qb {

// Replaces every pixel, in place, by the mean (sum >> 2, per channel) of the
// four diagonal samples `offset` pixels away; a sample that would fall outside
// the picture is taken at the mirrored position described below. Pixels are
// visited row by row from the top, each row from the left, and samples above
// or to the left read values this pass already wrote. The offset is limited
// to min(width, height) − 1; offsets of 0 or below leave the bitmap untouched.
// Reads 24-bit rows and converts nothing. Throws nothing.
void SplitAverage(TBitmap& bitmap, std::int32_t offset);

// SplitAverage at `amount`, then the bitmap's change notice (also when
// nothing changed).
void SplitBlurBitmap(TBitmap& bitmap, std::uint8_t amount);

// Amount limited to 1..40; amount + 1 passes of SplitBlurBitmap at 3, each
// with its change notice.
void GaussianBlurBitmap(TBitmap& bitmap, std::uint8_t amount);

}  // namespace qb
