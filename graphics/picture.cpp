/*
 * Creates a picture's bitmap on first use and relays its changes to the owning image, which may
 * take its size and is invalidated.
 */
#include "quibrel/picture.h"

namespace qb {

TBitmap& TPicture::Bitmap() {
  if (!bitmap_) {
    bitmap_ = std::make_unique<TBitmap>();
    // Looks OnChange up at each call, so a handler set later still runs.
    bitmap_->OnChange = [this] {
      if (OnChange) OnChange();
    };
  }
  return *bitmap_;
}

void TPicture::Clear() {
  bitmap_.reset();
  if (OnChange) OnChange();
}

TImage::TImage() {
  Picture.OnChange = [this] { PictureChanged(); };
}

void TImage::SetAutoSize(bool on) {
  auto_size_ = on;
  if (on) PictureChanged();
}

void TImage::PictureChanged() {
  // Bitmap() would create a missing bitmap, hence HasGraphic() first.
  if (auto_size_ && Picture.HasGraphic()) {
    Width = Picture.Bitmap().Width();
    Height = Picture.Bitmap().Height();
  }
  Invalidate();
}

TCanvas& TImage::Canvas() {
  TBitmap& bitmap = Picture.Bitmap();
  if (bitmap.Empty()) {
    bitmap.Canvas().Brush.Color = clWhite;
    bitmap.SetSize(Width, Height);
  }
  return bitmap.Canvas();
}

}  // namespace qb
