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
    case TextureFinish::None:
      break;
    case TextureFinish::GreyRelief:
      ApplyRelief(material, kGreyRelief);
      break;
    case TextureFinish::GreyReliefThenGrayscale:
      ApplyRelief(material, kGreyRelief);
      GrayscaleBitmap(material);
      break;
    case TextureFinish::RaisedRelief:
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
