// JPEG in strips. The encoder's strips, compressed in parallel and joined
// with restart markers, decode to exactly the pixels of the one-pass
// reference, and the file's bytes do not depend on how many strips there
// were. Files with restart intervals on MCU rows decode in parallel strips
// to exactly the one-pass pixels, and damaged ones fail as in one pass.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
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
      {1, 1, 90, false, false},    {17, 15, 90, false, false},   {15, 17, 90, false, false},
      {33, 129, 90, false, false}, {40, 255, 90, false, false},  {24, 256, 90, false, false},
      {9, 257, 90, false, false},  {1001, 17, 90, false, false}, {2999, 3, 75, false, false},
      {130, 385, 1, false, false}, {130, 385, 25, false, false}, {130, 385, 100, false, false},
      {31, 300, 90, true, false},  {31, 300, 90, false, true},   {3, 700, 50, true, true},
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
    EXPECT_EQ(EncodePicture(picture, TPictureFormat::Jpeg), EncodeJpegInStrips(picture, {}, 1));
  }
}

// ---------------------------------------------------------------- Decoding

// How a test file is written by libjpeg itself: the first component's
// sampling factors (the others 1 × 1), grey or RGB (Adobe's APP14 marker
// tells it) instead of YCbCr, and the restart interval in MCU rows or in
// MCUs.
struct TLibjpegFile {
  int width, height;
  int h_samp = 2, v_samp = 2;
  J_COLOR_SPACE space = JCS_YCbCr;
  int restart_rows = 0, restart_mcus = 0;
  bool progressive = false;
};

std::string WriteWithLibjpeg(const TLibjpegFile& f) {
  const TPictureFile picture = MakePhoto(f.width, f.height);
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(f.width);
  info.image_height = JDIMENSION(f.height);
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_set_colorspace(&info, f.space);
  info.comp_info[0].h_samp_factor = f.h_samp;
  info.comp_info[0].v_samp_factor = f.v_samp;
  info.restart_in_rows = f.restart_rows;
  info.restart_interval = unsigned(f.restart_mcus);
  if (f.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(picture.bitmap.ScanLine(int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string file(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return file;
}

// The picture decoded in up to `strips` strips, and how many it used.
std::pair<TPictureFile, int> DecodedInStrips(const std::string& file, int strips) {
  TPictureFile picture;
  const int used = DecodeJpegInStrips(test::AsBytes(file), picture, strips);
  return {std::move(picture), used};
}

// Files with restart intervals on MCU row boundaries decode in strips to the
// one-pass pixels: every sampling, intervals of one and more rows, rows of
// more than one interval, intervals that meet the rows only every few rows,
// and picture edges within an MCU; files without such intervals decode in
// one pass.
TEST(JpegStripsTest, DecodeInStripsToTheOnePassPixels) {
  const struct {
    const char* name;
    std::string file;
    bool in_strips;
  } cases[] = {
      {"ours", EncodePicture(MakePhoto(301, 1000), TPictureFormat::Jpeg), true},
      {"ours, one MCU row less than a step", EncodePicture(MakePhoto(64, 16 * 159 + 3), TPictureFormat::Jpeg), true},
      {"4:2:0 each row", WriteWithLibjpeg({.width = 100, .height = 333, .restart_rows = 1}), true},
      {"4:2:0 every 2 rows", WriteWithLibjpeg({.width = 100, .height = 650, .restart_rows = 2}), true},
      {"4:2:0 half rows", WriteWithLibjpeg({.width = 120, .height = 321, .restart_mcus = 4}), true},
      {"4:2:0 across rows", WriteWithLibjpeg({.width = 100, .height = 900, .restart_mcus = 5}), true},
      {"4:2:2", WriteWithLibjpeg({.width = 99, .height = 250, .v_samp = 1, .restart_rows = 1}), true},
      {"4:4:0", WriteWithLibjpeg({.width = 99, .height = 250, .h_samp = 1, .restart_rows = 1}), true},
      {"4:4:4", WriteWithLibjpeg({.width = 77, .height = 171, .h_samp = 1, .v_samp = 1, .restart_rows = 1}), true},
      {"grey",
       WriteWithLibjpeg(
           {.width = 77, .height = 171, .h_samp = 1, .v_samp = 1, .space = JCS_GRAYSCALE, .restart_rows = 1}),
       true},
      {"RGB",
       WriteWithLibjpeg({.width = 70, .height = 200, .h_samp = 1, .v_samp = 1, .space = JCS_RGB, .restart_rows = 1}),
       true},
      {"no restarts", WriteWithLibjpeg({.width = 100, .height = 333}), false},
      {"progressive", WriteWithLibjpeg({.width = 100, .height = 333, .restart_rows = 1, .progressive = true}), false},
      {"too few rows", WriteWithLibjpeg({.width = 100, .height = 140, .restart_rows = 1}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [reference, one] = DecodedInStrips(c.file, 1);
    EXPECT_EQ(one, 1);
    for (int strips : {2, 3, 8}) {
      SCOPED_TRACE(strips);
      const auto [read, used] = DecodedInStrips(c.file, strips);
      EXPECT_EQ(used > 1, c.in_strips);
      EXPECT_TRUE(test::SamePixels(read.bitmap, reference.bitmap));
    }
  }
}

// A damaged or cut file decoded in strips fails with the one-pass message:
// entropy-coded data garbled in the lower strip, a restart marker out of
// sequence, cut in the middle and cut before EOI.
TEST(JpegStripsTest, DamagedFilesFailAsInOnePass) {
  const std::string file = EncodePicture(MakePhoto(200, 600), TPictureFormat::Jpeg);
  std::string garbled = file, misnumbered = file;
  for (std::size_t i = file.size() * 3 / 4; i < file.size() * 3 / 4 + 40; ++i)
    if (file[i] != char(0xFF) && file[i - 1] != char(0xFF)) garbled[i] = char(0xA5);
  misnumbered[file.size() * 3 / 4] = char(0xFF);
  misnumbered[file.size() * 3 / 4 + 1] = char(0xD3);
  const std::string cases[] = {garbled, misnumbered, file.substr(0, file.size() * 3 / 4),
                               file.substr(0, file.size() - 2)};
  for (const std::string& bad : cases) {
    std::string one_pass_message, strips_message;
    try {
      DecodedInStrips(bad, 1);
    } catch (const EPictureError& e) {
      one_pass_message = e.what();
    }
    try {
      DecodedInStrips(bad, 2);
    } catch (const EPictureError& e) {
      strips_message = e.what();
    }
    EXPECT_FALSE(one_pass_message.empty());
    EXPECT_EQ(strips_message, one_pass_message);
  }
}

}  // namespace
}  // namespace qb
