// Artistic frames: a band of generated texture laid over the picture. Each
// frame type is a recipe for the stroke generator, for some followed by a
// relief filter.
#pragma once

#include <array>
#include <cstdint>

#include "quibrel/bitmap.h"
#include "quibrel/shapes.h"

namespace qb {

// What follows the strokes of a recipe.
enum class TextureFinish { None, GreyRelief, GreyReliefThenGrayscale, RaisedRelief };

// The stroke generator's arguments for one frame type, and its finish.
struct TextureRecipe {
  TColor stroke_color, back_color;
  std::int32_t max_pen_width, tone_variation, end_jitter, color_noise, max_length, density;
  std::uint8_t direction;
  TextureFinish finish;
};

// Indexed by TFrameType. Colours are TColor values, 0x00BBGGRR.
constexpr std::array<TextureRecipe, 15> kRecipes = {{
    {0x008000, 0x808000, 3, 70, 0, 10, 50, 200, 2, TextureFinish::None},                    // ftForest
    {0x808080, 0x808080, 4, 20, 20, 0, 0, 255, 2, TextureFinish::GreyReliefThenGrayscale},  // ftAsphalt
    {0xF5E2C2, 0xFFFFFF, 5, 100, 50, 0, 30, 50, 2, TextureFinish::None},                    // ftFrost
    {0x0000FF, 0x8080FF, 5, 50, 0, 160, 30, 100, 2, TextureFinish::None},                   // ftRedChaos
    {0x000000, 0xFFFFFF, 5, 50, 0, 100, 30, 100, 2, TextureFinish::None},                   // ftDarkChaos
    {0xFFFFFF, 0xFFFFFF, 5, 50, 0, 100, 30, 100, 2, TextureFinish::None},                   // ftLightChaos
    {0xFFFFFF, 0xF7EEDB, 2, 5, 0, 0, 5, 255, 2, TextureFinish::RaisedRelief},               // ftPaper
    {0xFFFFFF, 0xEAEAEA, 3, 10, 0, 0, 3, 255, 2, TextureFinish::RaisedRelief},              // ftWall
    {0x0080FF, 0x4080FF, 10, 10, 0, 0, 5, 255, 2, TextureFinish::RaisedRelief},             // ftOrangeSkin
    {0xFFFFFF, 0x000000, 1, 40, 0, 0, 20, 255, 2, TextureFinish::GreyRelief},               // ftRugged
    {0xFFFFFF, 0xEFDEBE, 2, 15, 2, 0, 4, 255, 2, TextureFinish::None},                      // ftSnow
    {0xFF8484, 0xF4CCC6, 1, 70, 0, 0, 10, 255, 0, TextureFinish::None},                     // ftRain
    {0xFF8484, 0xF4CCC6, 10, 70, 0, 50, 1, 255, 2, TextureFinish::None},                    // ftColdPoints
    {0x8080FF, 0x0000FF, 10, 70, 0, 50, 1, 255, 2, TextureFinish::None},                    // ftHotPoints
    {0x8080FF, 0x8080FF, 15, 10, 0, 0, 1, 255, 2, TextureFinish::GreyRelief},               // ftRock
}};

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
