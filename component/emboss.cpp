// The directional emboss, its rugged-rusty and topographical variants, and
// the chalk drawing.
#include <array>

#include "component/convolution.h"
#include "component/surface.h"
#include "quibrel/component.h"

namespace qb {

namespace {

// The kernel index, row by row from the top-left, of the neighbour that gets
// the positive weight for each direction: left, right, up, down, up-left,
// up-right, down-left, down-right. The opposite neighbour sits at 8 − index.
constexpr std::array<int, 8> kEmbossNeighbour = {3, 5, 1, 7, 0, 2, 6, 8};

// The grey emboss rests on this base value in every channel.
constexpr std::int32_t kEmbossBase = 125;

}  // namespace

void TQuibrel::qb_Emboss(std::uint8_t Amount, std::uint8_t Direction, bool IsColor) {
  if (Direction <= 7) {
    std::array<std::int32_t, 9> kernel{};
    kernel[4] = IsColor ? 1 : 0;
    kernel[kEmbossNeighbour[Direction]] = Amount;
    kernel[8 - kEmbossNeighbour[Direction]] = -Amount;
    const std::int32_t base = IsColor ? 0 : kEmbossBase;
    const std::array<std::int32_t, 3> bias = {base, base, base};
    Convolve3x3(Picture.Bitmap(), kernel, 1, bias);
  }
  if (!IsColor) GrayscaleBitmap(Picture.Bitmap());
  Invalidate();
}

void TQuibrel::qb_RuggedRustyEmboss(std::uint8_t Direction, std::int32_t Amount, std::int32_t Roughness, bool IsRusty) {
  qb_AddMonoNoise(Roughness);
  qb_Emboss(std::uint8_t(Amount), Direction, false);
  if (IsRusty) qb_ChangeRgb(80, 20, -32);
  Invalidate();
}

void TQuibrel::qb_TopographicalEmboss(std::uint8_t Direction, bool IsColor, std::uint8_t Amount,
                                      std::int32_t PosterizeStep) {
  qb_Posterize(PosterizeStep);
  qb_Emboss(Amount, Direction, IsColor);
  Invalidate();
}

void TQuibrel::qb_Chalk() {
  qb_DraftOutlines();
  qb_SplitBlur(2);
  qb_Emboss(2, 4, false);
  qb_FindEdges(4);
  qb_GrayScale();
}

}  // namespace qb
