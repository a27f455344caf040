#include "test_support.h"

namespace qb::test {

void MakeGray(TBitmap& bitmap, int width, int height, std::initializer_list<int> values) {
  bitmap.SetSize(width, height);
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  auto v = values.begin();
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x, ++v) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = std::uint8_t(*v);
  }
}

void MakeSolid(TBitmap& bitmap, int width, int height, TColor color) {
  bitmap.SetSize(width, height);
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.Fill(color);
}

void MakeNoise(TBitmap& bitmap, int width, int height, std::uint32_t seed) {
  bitmap.SetSize(width, height);
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  for (int y = 0; y < height && !bitmap.Empty(); ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int i = 0; i < 3 * width; ++i) {
      seed = seed * 1664525u + 1013904223u;
      row[i] = std::uint8_t(seed >> 24);
    }
  }
}

std::vector<int> Channel(const TBitmap& bitmap, int channel) {
  std::vector<int> out;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) out.push_back(bitmap.ScanLine(y)[3 * x + channel]);
  return out;
}

std::vector<std::uint8_t> Bytes(const TBitmap& bitmap) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < bitmap.Height(); ++y)
    out.insert(out.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + 3 * bitmap.Width());
  return out;
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && Bytes(a) == Bytes(b);
}

std::string DataPath(const std::string& relative) { return std::string(QB_TEST_DATA_DIR) + "/" + relative; }
std::string StoredPicturePath(const std::string& name) { return std::string(QB_STORED_PICTURES_DIR) + "/" + name; }

}  // namespace qb::test
