// The published operations that are one call of the convolution engine.
#include <array>

#include "component/convolution.h"
#include "quibrel/component.h"

namespace qb {

namespace {
using Kernel = std::array<std::int32_t, 9>;
constexpr std::array<std::int32_t, 3> kNoBias = {0, 0, 0};
constexpr Kernel kIdentity = {0, 0, 0, 0, 1, 0, 0, 0, 0};
}  // namespace

void TQuibrel::ApplyKernel(std::span<const std::int32_t> kernel, std::int32_t divisor) {
  Convolve3x3(Picture.Bitmap(), kernel, divisor, kNoBias);
  Invalidate();
}

void TQuibrel::qb_AntiAlias() { ApplyKernel(Kernel{0, 1, 0, 1, 4, 1, 0, 1, 0}, 8); }
void TQuibrel::qb_HiPass() { ApplyKernel(Kernel{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1); }
void TQuibrel::qb_Laplace() { ApplyKernel(Kernel{-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1); }
void TQuibrel::qb_Sharpen() { ApplyKernel(Kernel{-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8); }
void TQuibrel::qb_Soften() { ApplyKernel(Kernel{2, 2, 2, 2, 0, 2, 2, 2, 2}, 16); }
void TQuibrel::qb_SoftenLess() { ApplyKernel(Kernel{0, 1, 0, 1, 2, 1, 0, 1, 0}, 6); }
void TQuibrel::qb_Blur() { ApplyKernel(Kernel{3, 3, 3, 3, 8, 3, 3, 3, 3}, 32); }
void TQuibrel::qb_EdgeEnhance() { ApplyKernel(Kernel{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1); }
void TQuibrel::qb_DraftOutlines() { ApplyKernel(Kernel{3, 0, 3, 0, -10, 0, 3, 0, 3}, 2); }

void TQuibrel::qb_CustomFilter(std::span<const std::int32_t> Kernel, std::int32_t Divisor) {
  ApplyKernel(Kernel, Divisor);
}

void TQuibrel::qb_ChangeRgb(std::int32_t Red, std::int32_t Green, std::int32_t Blue) {
  const std::array<std::int32_t, 3> bias = {Red, Green, Blue};
  Convolve3x3(Picture.Bitmap(), kIdentity, 1, bias);
  Invalidate();
}

void TQuibrel::qb_Brightness(std::int32_t Value) { qb_ChangeRgb(Value, Value, Value); }

}  // namespace qb
