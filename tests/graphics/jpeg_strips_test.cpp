// The JPEG encoder's strips: compressed in parallel and joined with restart
// markers, they decode to exactly the pixels of the one-pass reference, and
// the file's bytes do not depend on how many strips there were.
#include <gtest/gtest.h>

#include <string>

#include "graphics/codecs.h"
#include "quibrel/picture_file.h"
#include "test_support.h"

namespace qb {
namespace {

using TBytes = std::vector<std::uint8_t>;

TPictureFile Decoded(const std::string& file) {
  TPictureFile picture;
  DecodeJpeg(test::AsBytes(file), picture);
  return picture;
}

// Noise over a diagonal gradient, so that both smooth areas and every
// chroma difference across strip edges show.
TPictureFile MakePhoto(int width, int height) {
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, width, height, 7);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.bitmap.ScanLine(y);
    for (int i = 0; i < 3 * width; ++i) row[i] = std::uint8_t((row[i] >> 3) + (i + 2 * y) % 224);
  }
  return picture;
}

// Each size against the strip edges (128 rows apart) and the MCUs (16 × 16),
// each quality band, alpha laid over a background and metadata: every
// strip count decodes to the reference's pixels and writes the same bytes.
TEST(JpegStripsTest, DecodeToTheOnePassPixels) {
  const struct {
    int width, height, quality;
    bool alpha, metadata;
  } cases[] = {
      {1, 1, 90, false, false},     {17, 15, 90, false, false},  {15, 17, 90, false, false},
      {33, 129, 90, false, false},  {40, 255, 90, false, false}, {24, 256, 90, false, false},
      {9, 257, 90, false, false},   {1001, 17, 90, false, false}, {2999, 3, 75, false, false},
      {130, 385, 1, false, false},  {130, 385, 25, false, false}, {130, 385, 100, false, false},
      {31, 300, 90, true, false},   {31, 300, 90, false, true},  {3, 700, 50, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " quality " << c.quality
                                    << (c.alpha ? " alpha" : "") << (c.metadata ? " metadata" : ""));
    TPictureFile picture = MakePhoto(c.width, c.height);
    if (c.alpha) {
      picture.alpha.resize(std::size_t(c.width) * std::size_t(c.height));
      for (std::size_t i = 0; i < picture.alpha.size(); ++i) picture.alpha[i] = std::uint8_t(i * 29);
    }
    if (c.metadata) {
      picture.exif = test::MakeExif(1, true);
      picture.icc_profile = test::MakeIccProfile();
    }
    const TSaveOptions options{.quality = c.quality, .background = RGB(10, 200, 40)};
    const TPictureFile reference = Decoded(EncodeJpegInOnePass(picture, options));
    const std::string one_strip = EncodeJpegInStrips(picture, options, 1);
    for (int strips : {1, 2, 3, 7}) {
      SCOPED_TRACE(strips);
      const std::string file = EncodeJpegInStrips(picture, options, strips);
      EXPECT_EQ(file, one_strip);
      const TPictureFile read = Decoded(file);
      EXPECT_TRUE(test::SamePixels(read.bitmap, reference.bitmap));
      EXPECT_EQ(read.exif, reference.exif);
      EXPECT_EQ(read.icc_profile, reference.icc_profile);
    }
  }
}

// A profile too long for one block of the writer's output, and one APP2
// segment, comes back whole and leaves the frame header found.
TEST(JpegStripsTest, KeepALongIccProfile) {
  TPictureFile picture = MakePhoto(50, 400);
  picture.icc_profile = test::MakeIccProfile();
  picture.icc_profile.resize(300 * 1024);
  for (std::size_t i = 400; i < picture.icc_profile.size(); ++i) picture.icc_profile[i] = std::uint8_t(i % 251);
  const TPictureFile reference = Decoded(EncodeJpegInOnePass(picture, {}));
  const TPictureFile read = Decoded(EncodeJpegInStrips(picture, {}, 3));
  EXPECT_EQ(read.icc_profile, picture.icc_profile);
  EXPECT_TRUE(test::SamePixels(read.bitmap, reference.bitmap));
}

// The encoder's default way is the strips' way, whatever the size.
TEST(JpegStripsTest, EncodeJpegWritesTheStripsBytes) {
  for (int height : {5, 1000}) {
    const TPictureFile picture = MakePhoto(300, height);
    EXPECT_EQ(EncodeJpeg(picture, {}), EncodeJpegInStrips(picture, {}, 1));
  }
}

}  // namespace
}  // namespace qb
