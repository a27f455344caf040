/*
 * Builds the inputs the tests run on and reads results back in a form they can compare. Bitmaps
 * are sized, set to 24 bits per pixel and filled through ScanLine, three bytes to a pixel; the
 * readers walk the rows the same way. The EXIF block and one of the colour profiles are put
 * together byte by byte, while the other profile comes from LittleCMS. No state is kept between
 * calls, so equal arguments give equal pixels and metadata.
 */
#include "test_support.h"

#include <lcms2.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qb::test {

// Takes one value per pixel without checking the count, so `values` must hold at least width ×
// height of them. Each is cut to its low byte: 256 becomes 0.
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
      // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same sequence on every
      // platform. The top byte is used because the low bits of such a generator repeat after short
      // periods.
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

// Copies exactly 3 × width bytes of each row, so anything a row holds past its last pixel never
// enters a comparison. The bitmap must be 24-bit.
std::vector<std::uint8_t> Bytes(const TBitmap& bitmap) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < bitmap.Height(); ++y)
    out.insert(out.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + 3 * bitmap.Width());
  return out;
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  // The sizes are compared first because a 2 × 3 and a 3 × 2 bitmap of one colour have identical
  // bytes.
  return a.Width() == b.Width() && a.Height() == b.Height() && Bytes(a) == Bytes(b);
}

std::vector<std::uint8_t> MakeExif(int orientation, bool big_endian) {
  std::vector<std::uint8_t> exif;
  const auto put = [&](std::uint32_t value, int bytes) {
    // Writes the low `bytes` bytes of the value in the chosen order: put(42, 2) gives 00 2A
    // big-endian and 2A 00 little-endian.
    for (int i = 0; i < bytes; ++i) exif.push_back(std::uint8_t(value >> (8 * (big_endian ? bytes - 1 - i : i))));
  };
  exif.push_back(big_endian ? 'M' : 'I');
  exif.push_back(big_endian ? 'M' : 'I');
  put(42, 2);
  // The first IFD follows the 8-byte header directly.
  put(8, 4);
  put(2, 2);  // entries
  // A 16-bit value sits at the start of the entry's 4-byte value field in both byte orders, so the
  // two zero bytes come after it.
  put(0x0112, 2), put(3, 2), put(1, 4), put(std::uint32_t(orientation), 2), put(0, 2);
  put(0x0131, 2), put(2, 2), put(4, 4), put(0x41424300, 4);  // Software "ABC"
  // A next-IFD offset of zero ends the chain.
  put(0, 4);
  return exif;
}

std::vector<std::uint8_t> WithExif(const std::vector<std::uint8_t>& jpeg, const std::vector<std::uint8_t>& exif) {
  constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
  std::vector<std::uint8_t> body(sizeof kExifHeader + exif.size());
  std::copy(std::begin(kExifHeader), std::end(kExifHeader), body.begin());
  std::copy(exif.begin(), exif.end(), body.begin() + sizeof kExifHeader);
  // The segment length is big-endian and counts its own two bytes but not the marker. MakeExif's
  // 38 bytes make a body of 44 and a length of 46, written 00 2E. The body may be at most 65533
  // bytes, and `jpeg` must hold at least its two SOI bytes.
  const std::uint8_t marker[] = {jpeg[0], jpeg[1], 0xFF, 0xE1, std::uint8_t((body.size() + 2) >> 8),
                                 std::uint8_t(body.size() + 2)};
  std::vector<std::uint8_t> out(sizeof marker + body.size() + jpeg.size() - 2);
  const auto after_body = std::copy(body.begin(), body.end(), std::copy(std::begin(marker), std::end(marker), out.begin()));
  std::copy(jpeg.begin() + 2, jpeg.end(), after_body);
  return out;
}

// A well-formed RGB display profile: the 128-byte header and one tag of
// 256 bytes that do not compress (libpng reads no iCCP chunk under 92
// bytes).
std::vector<std::uint8_t> MakeAdobeRgbProfile() {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  // All three channels point to this one curve, so it is freed once.
  cmsFreeToneCurve(gamma);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", "Adobe RGB (1998)");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  cmsUInt32Number size = 0;
  // With no buffer the call only reports the size needed; the second call fills the vector.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

std::vector<std::uint8_t> MakeIccProfile() {
  // The 128-byte header and 4-byte tag count, one 12-byte tag entry, then the tag's data, which
  // therefore starts at 144.
  constexpr std::uint32_t kSize = 132 + 12 + 256;
  std::vector<std::uint8_t> icc(kSize, 0);
  const auto put = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) icc[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
  };
  put(0, kSize);
  put(8, 0x02100000);
  std::copy_n("mntrRGB XYZ ", 12, icc.begin() + 12);
  std::copy_n("acsp", 4, icc.begin() + 36);
  // Signed 16.16 fixed point: 0xF6D6 / 65536 is about 0.9642, and 0x00010000 is 1.
  put(68, 0x0000F6D6), put(72, 0x00010000), put(76, 0x0000D32D);  // D50
  put(128, 1);
  std::copy_n("zzzz", 4, icc.begin() + 132);
  put(136, 144), put(140, 256);
  for (std::size_t i = 144; i < kSize; ++i) icc[i] = std::uint8_t(i * i * 2654435761u >> 13);
  return icc;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators skip no whitespace. A file that cannot be opened gives an empty
  // vector.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> AsBytes(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

TPictureFile Decoded(const std::vector<std::uint8_t>& data, const TLoadOptions& options) {
  TPictureFile picture;
  DecodePicture(data, picture, options);
  return picture;
}

std::string DataPath(const std::string& relative) { return std::string(QB_TEST_DATA_DIR) + "/" + relative; }
// Only builds the path and creates nothing; the same name gives the same path again within one
// process.
std::string TempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("quibrel-" + std::to_string(getpid()) + "-" + name);
}
std::string StoredPicturePath(const std::string& name) { return std::string(QB_STORED_PICTURES_DIR) + "/" + name; }

}  // namespace qb::test
