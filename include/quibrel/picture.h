// A picture holder and the image control that shows one.
#pragma once

#include "quibrel/export.h"

#include <functional>
#include <memory>

#include "quibrel/bitmap.h"

namespace qb {

// Holds at most one bitmap. Reading Bitmap() when it holds none puts a new,
// empty bitmap in its place. OnChange runs when the bitmap is assigned into
// or resized.
class QB_API TPicture {
 public:
  TPicture() = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  TBitmap& Bitmap();
  bool HasGraphic() const { return bitmap_ != nullptr; }
  // Drops the bitmap: the picture holds no graphic.
  void Clear();

  std::function<void()> OnChange;

 private:
  std::unique_ptr<TBitmap> bitmap_;
};

// An image control without a window system: it owns a picture, has a place
// and a size, and calls OnInvalidate when it wants to be repainted. A window
// binds that hook to its own repaint.
class QB_API TImage {
 public:
  TImage();
  virtual ~TImage() = default;
  TImage(const TImage&) = delete;
  TImage& operator=(const TImage&) = delete;

  TPicture Picture;
  int Left = 0, Top = 0;
  int Width = 105, Height = 105;

  // With AutoSize on, the control takes its picture's size whenever the
  // picture changes.
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool on);

  // The canvas of the picture's bitmap. A control whose picture holds no
  // pixels gets a new white bitmap of the control's size first.
  TCanvas& Canvas();

  void Invalidate() const {
    if (OnInvalidate) OnInvalidate();
  }
  std::function<void()> OnInvalidate;

 private:
  void PictureChanged();
  bool auto_size_ = false;
};

}  // namespace qb
