// The split and gaussian blurs and the compass edge detector.
#include "component/blur.h"

#include <array>

#include "component/quibrel.h"

namespace qb {

namespace {

// The row or column `a` steps before i, or i itself when that lies before 0.
int SampleBefore(int i, int a) { return i - a < 0 ? i : i - a; }

// The row or column `a` steps after i, or size − i when that lies past the end.
int SampleAfter(int i, int a, int size) { return i + a >= size ? size - i : i + a; }

using Kernel = std::array<std::int32_t, 9>;

// One compass kernel per direction, row by row from the top-left; the −1
// weights lie on the side or corner the direction names.
constexpr std::array<Kernel, 8> kEdgeKernels = {{
    {-1, 1, 1, -1, -2, 1, -1, 1, 1},  // left column
    {1, 1, -1, 1, -2, -1, 1, 1, -1},  // right column
    {-1, -1, -1, 1, -2, 1, 1, 1, 1},  // top row
    {1, 1, 1, 1, -2, 1, -1, -1, -1},  // bottom row
    {-1, -1, 1, -1, -2, 1, 1, 1, 1},  // top-left corner
    {1, -1, -1, 1, -2, -1, 1, 1, 1},  // top-right corner
    {1, 1, 1, -1, -2, 1, -1, -1, 1},  // bottom-left corner
    {1, 1, 1, 1, -2, -1, 1, -1, -1},  // bottom-right corner
}};

}  // namespace

void SplitAverage(TBitmap& bitmap, std::int32_t offset) {
  if (offset <= 0 || bitmap.Empty()) return;
  const int w = bitmap.Width(), h = bitmap.Height();
  const int a = offset >= MinInt(w, h) - 1 ? MinInt(w, h) - 1 : offset;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* up = bitmap.ScanLine(SampleBefore(y, a));
    const std::uint8_t* down = bitmap.ScanLine(SampleAfter(y, a, h));
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int left = 3 * SampleBefore(x, a), right = 3 * SampleAfter(x, a, w);
      std::array<int, 3> sum{};
      for (int c = 0; c < 3; ++c) sum[c] = up[left + c] + down[left + c] + up[right + c] + down[right + c];
      for (int c = 0; c < 3; ++c) row[3 * x + c] = std::uint8_t(sum[c] >> 2);
    }
  }
}

void TQuibrel::qb_SplitBlur(std::uint8_t Amount) {
  TBitmap t;
  t.Assign(Picture.Bitmap());
  SplitAverage(t, Amount);
  Picture.Bitmap().Assign(t);
}

void TQuibrel::qb_GaussianBlur(std::uint8_t Amount) {
  const int passes = (Amount < 1 ? 1 : Amount > 40 ? 40 : Amount) + 1;
  TBitmap t;
  for (int i = 0; i < passes; ++i) {
    t.Assign(Picture.Bitmap());
    SplitAverage(t, 3);
    Picture.Bitmap().Assign(t);
  }
}

void TQuibrel::qb_FindEdges(std::uint8_t Direction) {
  if (Direction > 7) {
    Invalidate();
    return;
  }
  ApplyKernel(kEdgeKernels[Direction], 1);
}

}  // namespace qb
