// The directional emboss.
#pragma once

#include <cstdint>

#include "quibrel/bitmap.h"

namespace qb {

// For directions 0..7 (left, right, up, down, up-left, up-right, down-left,
// down-right) filters with the neighbour on that side weighted amount, the
// opposite one −amount and, in colour, the pixel itself 1; a grey emboss
// rests on 125 in every channel instead. Then, unless is_color, the
// luminance grayscale, also for directions above 7. Converts to 24 bits
// where it filters.
void EmbossBitmap(TBitmap& bitmap, std::uint8_t amount, std::uint8_t direction, bool is_color);

}  // namespace qb
