// Gradient shapes: a two-colour gradient painted as concentric shapes, or a
// single inset shape reduced to a black-and-white mask; and the two effects
// that lay a generated layer over the picture.
#pragma once

#include <cstdint>

#include "quibrel/bitmap.h"
#include "quibrel/shapes.h"

namespace qb {

// Paints a width × height 24-bit bitmap and assigns it into `target`.
// Gradient mode: FromColor everywhere, then the shape at insets 0 … S, each
// in the colour D / S of the way from FromColor to ToColor. Mask mode
// (hard_mask): only the shape at inset S, then the bitmap becomes black where
// it is FromColor and white elsewhere, softened to the mean of each pixel's
// four neighbours. S is the shape's own step count, or `size` when `framed`
// (which also softens the painting with a five-point blur), raised to 1 and
// lowered to the shape's limit. Where that limit is 0 (a picture under two
// pixels on a side, or empty) the one step at inset 0 keeps FromColor: the
// gradient is plain FromColor and the mask all black. Throws EGraphicError for
// a negative size, leaving `target` unchanged.
void RenderGradientShape(TBitmap& target, TColor from_color, TColor to_color, std::int32_t width,
                         std::int32_t height, std::int32_t size, TGradientShape shape, bool framed, bool hard_mask);

// Blends the picture alpha percent (AlphaBlendPicture) toward the gradient
// of `shape` from from_color to to_color at the picture's size, with the
// shape's own step count.
void AlphaGradientPicture(TBitmap& picture, TColor from_color, TColor to_color, std::uint8_t alpha,
                          TGradientShape shape);

// Draws horizontal lines of line_color, line_width rows thick (0 taken as 1)
// and space_width rows apart (0 taken as 1) from the top, over a 24-bit copy
// of the picture, softens that copy (kernel 0 1 0 / 1 4 1 / 0 1 0, divisor 8)
// and blends the picture alpha percent toward it (AlphaBlendPicture).
void InterlacePicture(TBitmap& picture, TColor line_color, std::uint8_t line_width, std::uint8_t space_width,
                      std::uint8_t alpha);

}  // namespace qb
