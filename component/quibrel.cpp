#include "component/surface.h"
#include "quibrel/component.h"

namespace qb {

void TQuibrel::qb_GrayScale() {
  GrayscaleBitmap(Picture.Bitmap());
  Invalidate();
}

void TQuibrel::qb_Invert() {
  InvertBitmap(Picture.Bitmap());
  Invalidate();
}

}  // namespace qb
