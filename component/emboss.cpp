// The directional emboss.
//
// EmbossBitmap(bitmap, amount, direction, is_color)
//   reads and writes bitmap, converted to 24 bits for directions cdLeft..cdDownRight.
//
// The reference and fast paths are those of the convolution engine and of
// the grayscale.
#include "component/emboss.h"

#include <array>

#include "component/convolution.h"
#include "component/surface.h"

namespace qb {

namespace {

// The kernel index, row by row from the top-left, of the neighbour that gets
// the positive weight for each direction: left, right, up, down, up-left,
// up-right, down-left, down-right. The opposite neighbour sits at 8 − index.
constexpr std::array<int, 8> kEmbossNeighbour = {3, 5, 1, 7, 0, 2, 6, 8};

// The grey emboss rests on this base value in every channel.
constexpr std::int32_t kEmbossBase = 125;

}  // namespace

void EmbossBitmap(TBitmap& bitmap, std::uint8_t amount, TCompassDirection direction, bool is_color) {
  if (direction < kEmbossNeighbour.size()) {
    std::array<std::int32_t, 9> kernel{};
    kernel[4] = is_color ? 1 : 0;
    kernel[kEmbossNeighbour[direction]] = amount;
    kernel[8 - kEmbossNeighbour[direction]] = -amount;
    const std::int32_t base = is_color ? 0 : kEmbossBase;
    const std::array<std::int32_t, 3> bias = {base, base, base};
    Convolve3x3(bitmap, kernel, 1, bias);
  }
  if (!is_color) GrayscaleBitmap(bitmap);
}

}  // namespace qb
