// The BMP reader and writer: the BMP suite, hand-made files for the choices
// it leaves open, alpha masks, refusals (also when read from a file as it
// goes) and the layout written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "decoding_support.h"
#include "graphics/codecs.h"
#include "quibrel/picture_file.h"
#include "test_support.h"

namespace qb {
namespace {

using test::DataPath;
using test::ReadBytes;
using test::TryDecode;
using testing::StartsWith;
using TBytes = std::vector<std::uint8_t>;

void PutLe32(TBytes& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = std::uint8_t(value >> (8 * i));
}

// A BMP with a 40-byte header, the palette as BGR0 quads and the pixel data
// exactly as given.
TBytes MakeBmp(std::int32_t width, std::int32_t height, int bit_count, std::uint32_t compression, const TBytes& palette,
               const TBytes& pixels) {
  TBytes bmp(54, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  PutLe32(bmp, 10, std::uint32_t(54 + palette.size()));
  PutLe32(bmp, 14, 40);
  PutLe32(bmp, 18, std::uint32_t(width));
  PutLe32(bmp, 22, std::uint32_t(height));
  bmp[26] = 1;
  bmp[28] = std::uint8_t(bit_count);
  PutLe32(bmp, 30, compression);
  PutLe32(bmp, 46, std::uint32_t(palette.size() / 4));
  bmp.insert(bmp.end(), palette.begin(), palette.end());
  bmp.insert(bmp.end(), pixels.begin(), pixels.end());
  return bmp;
}

// Bad files whose flaw lies in a field the reader ignores (file size, image
// size, resolution) or tolerates (an empty blue mask reads as 0, palette
// indices beyond the palette read as black), with the reference each
// decodes to ("" for none).
const std::map<std::string, std::string> kToleratedBadFiles = {
    {"b/baddens1.bmp", "pal1.png"},    {"b/baddens2.bmp", "pal1.png"},       {"b/badbitssize.bmp", "pal1.png"},
    {"b/badfilesize.bmp", "pal1.png"}, {"b/rgb16-880.bmp", "rgb16-880.png"}, {"b/pal8badindex.bmp", ""},
};

// Good files decode exactly like their reference (16-bit ones included: the
// rounding of narrow channels matches the references'); bad files are
// refused; questionable files may go either way but must stay in bounds.
TEST(BmpTest, ReadsTheSuite) {
  const std::vector<test::TBmpSuiteFile> files = test::BmpSuiteFiles();
  ASSERT_EQ(files.size(), 88u);
  for (const test::TBmpSuiteFile& f : files) {
    SCOPED_TRACE(f.file);
    TBitmap bitmap;
    const std::optional<std::string> refusal = TryDecode(ReadBytes(DataPath("bmpsuite/" + f.file)), bitmap);
    if (f.file[0] == 'q') continue;
    const auto tolerated = kToleratedBadFiles.find(f.file);
    if (f.file[0] == 'b' && tolerated == kToleratedBadFiles.end()) {
      EXPECT_THAT(refusal.value_or("decoded"), StartsWith("BMP: "));
      continue;
    }
    ASSERT_EQ(refusal, std::nullopt);
    const std::string reference = f.file[0] == 'g' ? f.reference : tolerated->second;
    if (reference.empty()) continue;
    TBitmap expected;
    LoadPicture(DataPath("bmpsuite/reference/" + reference), expected);
    EXPECT_TRUE(test::SamePixels(bitmap, expected));
  }
}

// Small hand-made files pin down the choices the suite leaves open.
TEST(BmpTest, DecodesHandMadeFiles) {
  const TBytes two_colors = {10, 20, 30, 0, 40, 50, 60, 0};
  const struct {
    const char* name;
    TBytes bmp, expected;
  } cases[] = {
      {"index beyond the palette is black", MakeBmp(2, 1, 8, 0, {10, 20, 30, 0}, {0, 7, 0, 0}), {10, 20, 30, 0, 0, 0}},
      {"RLE8 delta skips to palette colour 0",
       MakeBmp(3, 2, 8, 1, two_colors, {0, 2, 1, 1, 1, 1, 0, 1}),
       {10, 20, 30, 40, 50, 60, 10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30}},
      {"RLE4 run alternates nibbles",
       MakeBmp(3, 1, 4, 2, two_colors, {3, 0x01, 0, 1}),
       {10, 20, 30, 40, 50, 60, 10, 20, 30}},
      {"RLE4 literal run is padded",
       MakeBmp(5, 1, 4, 2, two_colors, {0, 5, 0x10, 0x10, 0x10, 0, 0, 1}),
       {40, 50, 60, 10, 20, 30, 40, 50, 60, 10, 20, 30, 40, 50, 60}},
      {"top-down 24-bit", MakeBmp(1, -2, 24, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0}), {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bitmap;
    ASSERT_EQ(TryDecode(c.bmp, bitmap), std::nullopt);
    EXPECT_EQ(test::Bytes(bitmap), c.expected);
  }
}

// Alpha is read where bit fields give an alpha mask, as the suite's
// reference pictures have it; a 32-bit picture without one has none.
TEST(BmpTest, ReadsAlphaMasks) {
  const auto loaded = [](const char* file) {
    TPictureFile picture;
    LoadPicture(DataPath(file), picture);
    return picture;
  };
  const TPictureFile reference = loaded("bmpsuite/reference/rgba32.png");
  ASSERT_TRUE(reference.HasAlpha());
  for (const char* file : {"bmpsuite/q/rgba32-1.bmp", "bmpsuite/q/rgba32abf.bmp", "bmpsuite/q/rgba32h56.bmp"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(loaded(file).alpha, reference.alpha);
  }
  EXPECT_FALSE(loaded("bmpsuite/q/rgb32fakealpha.bmp").HasAlpha());
  EXPECT_FALSE(loaded("bmpsuite/g/rgb32bf.bmp").HasAlpha());
}

// Each refusal names its reason, claimed sizes included, and leaves the
// bitmap unchanged; oversized claims are refused before any allocation. Read
// from a file as it goes, the reader gives the same reasons (RLE pictures it
// leaves to the decoder of whole files).
TEST(BmpTest, RefusesDamagedAndOversizedFiles) {
  TBytes header_cut = ReadBytes(DataPath("bmpsuite/g/rgb24.bmp"));
  header_cut.resize(30);
  const std::pair<TBytes, std::string> cases[] = {
      {header_cut, "BMP: file is truncated in the header"},
      {MakeBmp(0, 5, 24, 0, {}, {}), "BMP: empty picture (0 x 5 pixels)"},
      {MakeBmp(65536, 1, 24, 0, {}, {}), "BMP: picture of 65536 x 1 pixels is too large"},
      {MakeBmp(20000, 20000, 24, 0, {}, {}), "BMP: picture of 20000 x 20000 pixels is too large"},
      {MakeBmp(3, 1, 8, 1, {0, 0, 0, 0}, {4, 1, 0, 1}), "BMP: RLE run of 4 pixels at x 0 crosses the right edge"},
      {MakeBmp(3, 1, 8, 1, {0, 0, 0, 0}, {2, 1}), "BMP: RLE data is truncated"},
  };
  for (const auto& [data, message] : cases) {
    SCOPED_TRACE(message);
    EXPECT_THAT(test::RefusalOf(data), StartsWith(message));
    if (!message.starts_with("BMP: RLE")) {
      EXPECT_THAT(test::RefusalOfFile(data), StartsWith(message)) << "read from the file";
    }
  }
}

TEST(BmpTest, WritesTheLayout) {
  TBitmap bitmap;
  test::MakeGray(bitmap, 1, 2, {10, 20});
  const std::string bmp = EncodePicture(bitmap, TPictureFormat::Bmp);
  const std::string expected_pixels = {20, 20, 20, 0, 10, 10, 10, 0};  // bottom row first, padded to 4 bytes
  ASSERT_EQ(bmp.size(), 54u + 8u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(bmp[14], 40);  // BITMAPINFOHEADER
  EXPECT_EQ(bmp[28], 24);  // bits per pixel
  EXPECT_EQ(bmp.substr(54), expected_pixels);
}

}  // namespace
}  // namespace qb
