#include "component/convolution.h"

#include <string>

#include "component/surface.h"

namespace qb {

void Convolve3x3(TBitmap& bitmap, std::span<const std::int32_t> kernel, std::int32_t divisor,
                 std::span<const std::int32_t> bias) {
  if (kernel.size() < 9)
    throw EQuibrelError("a 3x3 kernel needs nine weights, got " + std::to_string(kernel.size()));
  if (bias.size() < 3) throw EQuibrelError("a convolution needs three bias values, got " + std::to_string(bias.size()));
  const int w = bitmap.Width(), h = bitmap.Height();
  // The working copy: the picture stretched over a frame two pixels larger,
  // then copied unscaled into its interior, which leaves a one-pixel border.
  TBitmap t;
  t.SetWidth(w + 2);
  t.SetHeight(h + 2);
  t.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  if (divisor == 0) throw EQuibrelError("division by zero: the convolution divisor is 0");
  t.Canvas().CopyRect(Rect(0, 0, w + 2, h + 2), bitmap.Canvas(), Rect(0, 0, w, h));
  t.Canvas().CopyRect(Rect(1, 1, w + 1, h + 1), bitmap.Canvas(), Rect(0, 0, w, h));
  const std::int64_t channel_bias[3] = {bias[2], bias[1], bias[0]};  // blue, green, red
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* rows[3] = {t.ScanLine(y), t.ScanLine(y + 1), t.ScanLine(y + 2)};
    std::uint8_t* out = bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        std::int64_t s = 0;
        for (int k = 0; k < 9; ++k) s += std::int64_t(kernel[k]) * rows[k / 3][3 * (x + k % 3) + c];
        out[3 * x + c] = ClampByte(s / divisor + channel_bias[c]);
      }
    }
  }
}

}  // namespace qb
