// The textures of the artistic frames and the frame operation that lays them.
//
// RenderFrameTexture(material, frame_type)
//   reads material's size; replaces material with the texture at that size.
// ArtisticFramePicture(picture, width, alpha, shape, frame_type, feathering)
//   reads and writes picture as ComposeFrame does; one change notice.
//
// The reference and fast paths are those of the stroke generator, the
// convolution and the frame blend.
#include "component/artistic_frame.h"

#include <array>

#include "component/convolution.h"
#include "component/frames.h"
#include "component/strokes.h"
#include "component/surface.h"

namespace qb {

namespace {

// A 3×3 filter that turns strokes into a relief: twice the difference between
// the right and the left neighbour, added to `centre` times the pixel and to
// `bias`.
struct Relief {
  std::int32_t centre, bias;
};
// A flat grey relief: every stroke shows a light and a dark side on mid-grey.
constexpr Relief kGreyRelief = {0, 128};
// The texture keeps its colours and gains raised edges.
constexpr Relief kRaisedRelief = {1, 0};

// What follows the strokes of a recipe.
enum class Finish { None, GreyRelief, GreyReliefThenGrayscale, RaisedRelief };

// The stroke generator's arguments for one frame type, and its finish.
struct TextureRecipe {
  TColor stroke_color, back_color;
  std::int32_t max_pen_width, tone_variation, end_jitter, color_noise, max_length, density;
  std::uint8_t direction;
  Finish finish;
};

// Indexed by TFrameType. Colours are TColor values, 0x00BBGGRR.
constexpr std::array<TextureRecipe, 15> kRecipes = {{
    {0x008000, 0x808000, 3, 70, 0, 10, 50, 200, 2, Finish::None},                    // ftForest
    {0x808080, 0x808080, 4, 20, 20, 0, 0, 255, 2, Finish::GreyReliefThenGrayscale},  // ftAsphalt
    {0xF5E2C2, 0xFFFFFF, 5, 100, 50, 0, 30, 50, 2, Finish::None},                    // ftFrost
    {0x0000FF, 0x8080FF, 5, 50, 0, 160, 30, 100, 2, Finish::None},                   // ftRedChaos
    {0x000000, 0xFFFFFF, 5, 50, 0, 100, 30, 100, 2, Finish::None},                   // ftDarkChaos
    {0xFFFFFF, 0xFFFFFF, 5, 50, 0, 100, 30, 100, 2, Finish::None},                   // ftLightChaos
    {0xFFFFFF, 0xF7EEDB, 2, 5, 0, 0, 5, 255, 2, Finish::RaisedRelief},               // ftPaper
    {0xFFFFFF, 0xEAEAEA, 3, 10, 0, 0, 3, 255, 2, Finish::RaisedRelief},              // ftWall
    {0x0080FF, 0x4080FF, 10, 10, 0, 0, 5, 255, 2, Finish::RaisedRelief},             // ftOrangeSkin
    {0xFFFFFF, 0x000000, 1, 40, 0, 0, 20, 255, 2, Finish::GreyRelief},               // ftRugged
    {0xFFFFFF, 0xEFDEBE, 2, 15, 2, 0, 4, 255, 2, Finish::None},                      // ftSnow
    {0xFF8484, 0xF4CCC6, 1, 70, 0, 0, 10, 255, 0, Finish::None},                     // ftRain
    {0xFF8484, 0xF4CCC6, 10, 70, 0, 50, 1, 255, 2, Finish::None},                    // ftColdPoints
    {0x8080FF, 0x0000FF, 10, 70, 0, 50, 1, 255, 2, Finish::None},                    // ftHotPoints
    {0x8080FF, 0x8080FF, 15, 10, 0, 0, 1, 255, 2, Finish::GreyRelief},               // ftRock
}};

void ApplyRelief(TBitmap& bitmap, const Relief& relief) {
  const std::array<std::int32_t, 9> kernel = {0, 0, 0, -2, relief.centre, 2, 0, 0, 0};
  const std::array<std::int32_t, 3> bias = {relief.bias, relief.bias, relief.bias};
  Convolve3x3(bitmap, kernel, 1, bias);
}

}  // namespace

void RenderFrameTexture(TBitmap& material, TFrameType frame_type) {
  if (frame_type >= kRecipes.size()) return;
  const TextureRecipe& r = kRecipes[frame_type];
  // The strokes replace the material: its pixels go first, so that the two
  // never take memory at once.
  const int w = material.Width(), h = material.Height();
  material.SetSize(0, 0);
  RenderStrokes(material, r.stroke_color, r.back_color, w, h, r.max_pen_width, r.tone_variation, r.end_jitter,
                r.color_noise, r.max_length, r.density, r.direction);
  switch (r.finish) {
    case Finish::None:
      break;
    case Finish::GreyRelief:
      ApplyRelief(material, kGreyRelief);
      break;
    case Finish::GreyReliefThenGrayscale:
      ApplyRelief(material, kGreyRelief);
      GrayscaleBitmap(material);
      break;
    case Finish::RaisedRelief:
      ApplyRelief(material, kRaisedRelief);
      break;
  }
}

void ArtisticFramePicture(TBitmap& picture, std::int32_t width, std::uint8_t alpha, TGradientShape shape,
                          TFrameType frame_type, bool feathering) {
  ComposeFrame(picture, width, alpha, shape, !feathering,
               [frame_type](TBitmap& material) { RenderFrameTexture(material, frame_type); });
}

}  // namespace qb
