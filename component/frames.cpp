// Frames: a band following one of the gradient shapes, filled with a
// material and blended over the picture.
//
// ComposeFrame(picture, width, alpha, shape, hard_mask, make_material)
//   reads and writes picture, converted to 24 bits; one change notice.
// SimpleFramePicture, GradientFramePicture
//   as ComposeFrame, with a plain or a gradient material.
// BitmapFramePicture(picture, tile, ...)
//   as ComposeFrame, with tile (converted to 24 bits) tiled as the material.
#include "component/frames.h"

#include "component/blend.h"

namespace qb {

namespace {

TBitmap& Create24Bit(TBitmap& bitmap, int width, int height) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(width, height);
  return bitmap;
}

}  // namespace

// On a picture under two pixels wide or high the shapes limited by half the
// smaller side have a band limit of 0; the mask then comes out all black, so
// the whole picture counts as band and takes the material at Alpha percent.
void ComposeFrame(TBitmap& picture, std::int32_t width, std::uint8_t alpha, TGradientShape shape, bool hard_mask,
                  const std::function<void(TBitmap& material)>& make_material) {
  const int w = picture.Width(), h = picture.Height();
  TBitmap mask, material;
  RenderGradientShape(mask, clBlack, clWhite, w, h, width, shape, true, hard_mask);
  Create24Bit(material, w, h);
  make_material(material);
  FrameBlendInto(picture, material, mask, alpha);
}

void SimpleFramePicture(TBitmap& picture, std::int32_t width, std::uint8_t alpha, TColor color, TGradientShape shape) {
  ComposeFrame(picture, width, alpha, shape, true, [color](TBitmap& material) {
    material.Canvas().Pen.Color = color;
    material.Canvas().Brush.Color = color;
    material.Canvas().Rectangle(0, 0, material.Width(), material.Height());
  });
}

void GradientFramePicture(TBitmap& picture, std::int32_t width, std::uint8_t alpha, TColor from_color,
                          TColor to_color, TGradientShape shape, bool feathering) {
  ComposeFrame(picture, width, alpha, shape, !feathering, [&](TBitmap& material) {
    // The rendering replaces the material: its pixels go first, so that the
    // two never take memory at once.
    const int w = material.Width(), h = material.Height();
    material.SetSize(0, 0);
    RenderGradientShape(material, from_color, to_color, w, h, width, shape, true, false);
  });
}

void BitmapFramePicture(TBitmap& picture, TBitmap& tile, std::int32_t width, std::uint8_t alpha,
                        TGradientShape shape, bool feathering) {
  ComposeFrame(picture, width, alpha, shape, !feathering,
               [&tile](TBitmap& material) { TileOnto(material, tile, material.Width(), material.Height()); });
}

}  // namespace qb
