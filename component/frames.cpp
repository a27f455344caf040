#include "component/frames.h"

#include "component/blend.h"
#include "quibrel/component.h"
#include "component/schedule.h"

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
  TBitmap mask, material, composite;
  if (FastPaths()) {
    // The mask is replaced by its rendering and the composite is formed a
    // row at a time, so neither needs a picture-sized bitmap beforehand.
    RenderGradientShape(mask, clBlack, clWhite, w, h, width, shape, true, hard_mask);
    Create24Bit(material, w, h);
    make_material(material);
    FrameBlendInto(picture, material, mask, alpha);
    return;
  }
  Create24Bit(mask, w, h);
  Create24Bit(material, w, h);
  Create24Bit(composite, w, h);
  RenderGradientShape(mask, clBlack, clWhite, mask.Width(), mask.Height(), width, shape, true, hard_mask);
  make_material(material);
  MaskBlendBitmaps(composite, material, picture, mask);
  BlendBitmaps(mask, picture, composite, alpha);
  picture.Assign(mask);
}

void TQuibrel::qb_AddSimpleFrame(std::int32_t Width, std::uint8_t Alpha, TColor Color, TGradientShape Shape) {
  ComposeFrame(Picture.Bitmap(), Width, Alpha, Shape, true, [Color](TBitmap& material) {
    material.Canvas().Pen.Color = Color;
    material.Canvas().Brush.Color = Color;
    material.Canvas().Rectangle(0, 0, material.Width(), material.Height());
  });
}

void TQuibrel::qb_AddGradientFrame(std::int32_t Width, std::uint8_t Alpha, TColor SourceColor, TColor DestColor,
                                   TGradientShape Shape, bool Feathering) {
  ComposeFrame(Picture.Bitmap(), Width, Alpha, Shape, !Feathering, [&](TBitmap& material) {
    // The rendering replaces the material: its pixels go first, so that the
    // two never take memory at once.
    const int w = material.Width(), h = material.Height();
    material.SetSize(0, 0);
    RenderGradientShape(material, SourceColor, DestColor, w, h, Width, Shape, true, false);
  });
}

void TQuibrel::qb_AddBitmapFrame(TBitmap& Bitmap, std::int32_t Width, std::uint8_t Alpha, TGradientShape Shape,
                                 bool Feathering) {
  ComposeFrame(Picture.Bitmap(), Width, Alpha, Shape, !Feathering, [&Bitmap](TBitmap& material) {
    TileOnto(material, Bitmap, material.Width(), material.Height());
  });
}

}  // namespace qb
