// Artistic frames: a band of generated texture laid over the picture. Each
// frame type is a recipe for the stroke generator, for some followed by a
// relief filter.
#pragma once

#include <cstdint>

#include "quibrel/bitmap.h"
#include "quibrel/shapes.h"

namespace qb {

// Paints the texture of `frame_type` over the whole of `material`, at its
// size: RenderStrokes with the type's colours and numbers, then, in place,
// the type's relief (a horizontal-difference filter) and for ftAsphalt the
// grey conversion. A byte above ftRock leaves `material` as it is and draws
// no random numbers.
void RenderFrameTexture(TBitmap& material, TFrameType frame_type);

// ComposeFrame with the texture of `frame_type` as the material, soft-edged
// when feathering.
void ArtisticFramePicture(TBitmap& picture, std::int32_t width, std::uint8_t alpha, TGradientShape shape,
                          TFrameType frame_type, bool feathering);

}  // namespace qb
