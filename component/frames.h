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

}  // namespace qb
