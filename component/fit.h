// Fitting an opened picture into the 204 × 153 view, as the demonstration
// window and `quibrel --fit` do it.
#pragma once

#include <cstdint>
#include <vector>

#include "quibrel/component.h"

namespace qb {

constexpr int kFitWidth = 204;
constexpr int kFitHeight = 153;

// The scale factor for a picture of width × height: 204 / width when the
// picture is wider than 4:3 (width > Round(height × 4/3)), else 153 / height,
// never above 1; stored as a 48-bit real (40-bit significand, rounded to
// nearest, ties to even). Throws EQuibrelError for an empty picture.
long double FitScale(int width, int height);

struct FittedSize {
  int Width = 0, Height = 0;
  bool Reduced = false;  // the scale factor was below 1
};

// Round(width × s) × Round(height × s), halves to even, at least 1 × 1.
FittedSize FitSize(int width, int height);

// Converts `loaded` to 24 bits, stretches it (nearest neighbour) into a new
// bitmap of the fitted size, assigns that into the control's picture, and
// softens it with qb_AntiAlias when it was reduced.
FittedSize FitPicture(TQuibrel& control, TBitmap& loaded);

// Stretches `plane`, one byte per pixel of a width × height picture (such
// as its alpha), to the fitted size exactly as FitPicture stretches the
// pixels, without the softening.
void FitPlane(std::vector<std::uint8_t>& plane, int width, int height, const FittedSize& fitted);

}  // namespace qb
