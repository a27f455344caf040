// The directional emboss.
#pragma once

#include <cstdint>

#include "quibrel/bitmap.h"
#include "quibrel/shapes.h"

namespace qb {

// For directions cdLeft..cdDownRight filters with the neighbour on that side weighted amount, the
// opposite one −amount and, in colour, the pixel itself 1; a grey emboss
// rests on 125 in every channel instead. Then, unless is_color, the
// luminance grayscale, also for directions above cdDownRight. Converts to 24 bits
// where it filters.
void EmbossBitmap(TBitmap& bitmap, std::uint8_t amount, TCompassDirection direction, bool is_color);

}  // namespace qb
