// TQuibrel: an image control whose published operations change its own
// picture in place and leave it repainted.
#pragma once

#include <cstdint>
#include <span>

#include "component/surface.h"
#include "graphics/picture.h"

namespace qb {

class TQuibrel : public TImage {
 public:
  void qb_ChangeRgb(std::int32_t Red, std::int32_t Green, std::int32_t Blue);
  void qb_AntiAlias();
  void qb_GrayScale();
  void qb_Laplace();
  void qb_HiPass();
  void qb_Sharpen();
  void qb_Soften();
  void qb_SoftenLess();
  void qb_Blur();
  void qb_EdgeEnhance();
  void qb_DraftOutlines();
  void qb_Invert();
  // Kernel: nine weights row by row from the top-left.
  void qb_CustomFilter(std::span<const std::int32_t> Kernel, std::int32_t Divisor);
  void qb_Brightness(std::int32_t Value);

 private:
  // Convolves the picture with a fixed kernel and no bias, then repaints.
  void ApplyKernel(std::span<const std::int32_t> kernel, std::int32_t divisor);
};

}  // namespace qb
