// Frames: a band that follows one of the gradient shapes, filled with a frame
// material and blended over the picture.
#pragma once

#include <cstdint>
#include <functional>

#include "component/gradient.h"
#include "quibrel/bitmap.h"

namespace qb {

// Frames the picture: renders the mask (RenderGradientShape black→white,
// Size = width, Framed, HardMask = hard_mask), lets make_material fill the
// material bitmap (created W×H, pf24bit, white), mask-blends material and
// picture into the composite, blends the composite over the picture at alpha
// percent and assigns the result into the picture. The picture is 24-bit
// afterwards. Whatever make_material throws leaves the picture unchanged.
void ComposeFrame(TBitmap& picture, std::int32_t width, std::uint8_t alpha, TGradientShape shape, bool hard_mask,
                  const std::function<void(TBitmap& material)>& make_material);

// ComposeFrame with a material of one colour, hard-edged.
void SimpleFramePicture(TBitmap& picture, std::int32_t width, std::uint8_t alpha, TColor color, TGradientShape shape);

// ComposeFrame with the gradient of `shape` from from_color to to_color as
// the material (RenderGradientShape, Size = width, Framed), soft-edged when
// feathering.
void GradientFramePicture(TBitmap& picture, std::int32_t width, std::uint8_t alpha, TColor from_color,
                          TColor to_color, TGradientShape shape, bool feathering);

// ComposeFrame with `tile` tiled over the material (TileOnto, which converts
// the caller's tile to 24 bits and refuses an empty one before the picture
// changes), soft-edged when feathering.
void BitmapFramePicture(TBitmap& picture, TBitmap& tile, std::int32_t width, std::uint8_t alpha,
                        TGradientShape shape, bool feathering);

}  // namespace qb
