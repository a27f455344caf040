// The TIFF reader on small files made here tag by tag: each layout it
// decodes itself or leaves to libtiff, read as stored and turned by the
// loader; strip and tile claims refused before anything is sized for them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "decoding_support.h"
#include "graphics/codecs.h"
#include "quibrel/picture_file.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Decoded;
using test::RefusalOf;
using testing::HasSubstr;
using testing::StartsWith;
using TBytes = std::vector<std::uint8_t>;

enum : std::uint16_t { kShort = 3, kLong = 4, kRational = 5 };

struct TTag {
  std::uint16_t tag, type;
  std::vector<std::uint32_t> values;  // a rational's as numerator, denominator
};

// Appends `v` in little-endian order, `bytes` long.
void Put(TBytes& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// A little-endian TIFF (BigTIFF with `big`) of one image: the strips (or
// tiles, with `tiled`) first, their offsets and byte counts added to `tags`
// unless `tags` states them, then the IFD and the values that do not fit
// in it.
TBytes MakeTiff(std::vector<TTag> tags, const std::vector<TBytes>& blocks, bool tiled = false, bool big = false) {
  const int word = big ? 8 : 4;
  TBytes file = {'I', 'I', std::uint8_t(big ? 43 : 42), 0};
  if (big) Put(file, 8, 2), Put(file, 0, 2);
  const std::size_t ifd_pointer = file.size();
  Put(file, 0, word);
  TTag offsets{std::uint16_t(tiled ? 324 : 273), kLong, {}}, counts{std::uint16_t(tiled ? 325 : 279), kLong, {}};
  for (const TBytes& block : blocks) {
    offsets.values.push_back(std::uint32_t(file.size()));
    counts.values.push_back(std::uint32_t(block.size()));
    file.insert(file.end(), block.begin(), block.end());
  }
  if (file.size() % 2) file.push_back(0);
  const auto has = [&](std::uint16_t tag) {
    return std::any_of(tags.begin(), tags.end(), [&](const TTag& t) { return t.tag == tag; });
  };
  if (!has(offsets.tag)) tags.push_back(offsets);
  if (!has(counts.tag)) tags.push_back(counts);
  std::sort(tags.begin(), tags.end(), [](const TTag& a, const TTag& b) { return a.tag < b.tag; });
  const std::size_t ifd = file.size();
  for (int i = 0; i < word; ++i) file[ifd_pointer + std::size_t(i)] = std::uint8_t(ifd >> (8 * i));
  const std::size_t entry = big ? 20 : 12;
  std::size_t extra = ifd + std::size_t(big ? 8 : 2) + tags.size() * entry + std::size_t(word);
  TBytes values;
  Put(file, tags.size(), big ? 8 : 2);
  for (const TTag& t : tags) {
    const int size = t.type == kShort ? 2 : 4;
    Put(file, t.tag, 2);
    Put(file, t.type, 2);
    Put(file, t.type == kRational ? t.values.size() / 2 : t.values.size(), word);
    TBytes data;
    for (const std::uint32_t v : t.values) Put(data, v, size);
    if (data.size() <= std::size_t(word)) {
      data.resize(std::size_t(word));
      file.insert(file.end(), data.begin(), data.end());
    } else {
      Put(file, extra + values.size(), word);
      values.insert(values.end(), data.begin(), data.end());
    }
  }
  Put(file, 0, word);
  file.insert(file.end(), values.begin(), values.end());
  return file;
}

// The tags of an uncompressed picture in one strip.
std::vector<TTag> Tags(std::uint32_t width, std::uint32_t height, int bits, int samples, int photometric,
                       std::vector<TTag> more = {}) {
  std::vector<TTag> tags = {{256, kLong, {width}},
                            {257, kLong, {height}},
                            {258, kShort, std::vector<std::uint32_t>(std::size_t(samples), std::uint32_t(bits))},
                            {262, kShort, {std::uint32_t(photometric)}},
                            {277, kShort, {std::uint32_t(samples)}},
                            {278, kLong, {height}}};
  tags.insert(tags.end(), more.begin(), more.end());
  return tags;
}

// A 16-bit colour map whose first entry is red (200, 100, 50), its last
// blue-green (0, 128, 255) and the rest black.
std::vector<std::uint32_t> ColourMap16() {
  std::vector<std::uint32_t> map(3 * 65536, 0);
  map[0] = 200 << 8, map[65536] = 100 << 8, map[2 * 65536] = 50 << 8;
  map[65535] = 0, map[2 * 65536 - 1] = 128 << 8, map[3 * 65536 - 1] = 255 << 8;
  return map;
}

// Each layout gives the same two pixels, red (200, 100, 50) and blue-green
// (0, 128, 255), blue-green-red in the bitmap; where the layout cannot
// hold them, what it holds. Depths other than 8 and 16 bits are widened to
// the nearest of v × 255 / (2^bits − 1).
TEST(TiffTest, DecodesEachLayout) {
  const TBytes want = {50, 100, 200, 255, 128, 0};
  const TTag unassociated{338, kShort, {2}};
  const struct {
    const char* name;
    TBytes file;
    TBytes pixels;
    TBytes alpha = {};
  } cases[] = {
      {"RGB 8", MakeTiff(Tags(2, 1, 8, 3, 2), {{200, 100, 50, 0, 128, 255}}), want},
      {"RGB 16", MakeTiff(Tags(2, 1, 16, 3, 2), {{0, 200, 0, 100, 0, 50, 0, 0, 0, 128, 0xFF, 255}}), want},
      {"RGB planar",
       MakeTiff(Tags(2, 1, 8, 3, 2, {{284, kShort, {2}}}), {{200, 0}, {100, 128}, {50, 255}}),
       want},
      // 1 bit: (1, 0, 1) then (0, 1, 1), packed into the row's first bits.
      {"RGB 1", MakeTiff(Tags(2, 1, 1, 3, 2), {{0b10101100}}), {255, 0, 255, 255, 255, 0}},
      // 2 bits: (3, 1, 0) then (0, 2, 3) → 255, 85, 0 and 0, 170, 255.
      {"RGB 2", MakeTiff(Tags(2, 1, 2, 3, 2), {{0b11010000, 0b10110000}}), {0, 85, 255, 255, 170, 0}},
      // 4 bits: (12, 6, 3) then (0, 8, 15) → 204, 102, 51 and 0, 136, 255.
      {"RGB 4", MakeTiff(Tags(2, 1, 4, 3, 2), {{0xC6, 0x30, 0x8F}}), {51, 102, 204, 255, 136, 0}},
      // 3 bits: (7, 3, 0) then (1, 5, 6) → 255, 109, 0 and 36, 182, 219.
      {"RGB 3", MakeTiff(Tags(2, 1, 3, 3, 2), {{0xEC, 0x1B, 0x80}}), {0, 109, 255, 219, 182, 36}},
      // 10 bits in planes: (1023, 0, 341) then (512, 1, 682) → 255, 0, 85
      // and 128, 0, 170.
      {"RGB 10 planar",
       MakeTiff(Tags(2, 1, 10, 3, 2, {{284, kShort, {2}}}), {{0xFF, 0xE0, 0x00}, {0x00, 0x00, 0x10}, {0x55, 0x6A, 0xA0}}),
       {85, 0, 255, 170, 0, 128}},
      // 5 bits with alpha: (31, 16, 0, 10) → 255, 132, 0 and alpha 82.
      {"RGBA 5", MakeTiff(Tags(1, 1, 5, 4, 2, {unassociated}), {{0xFC, 0x00, 0xA0}}), {0, 132, 255}, {82}},
      // 12 bits: 4095 then 2048 → 255 and 128.
      {"Gray 12", MakeTiff(Tags(2, 1, 12, 1, 1), {{0xFF, 0xF8, 0x00}}), {255, 255, 255, 128, 128, 128}},
      {"Palette 16", MakeTiff(Tags(2, 1, 16, 1, 3, {{320, kShort, ColourMap16()}}), {{0, 0, 0xFF, 0xFF}}), want},
      // A lone extra sample with no ExtraSamples tag is alpha; one marked
      // unspecified, or two, are not.
      {"RGB and a fourth sample", MakeTiff(Tags(1, 1, 8, 4, 2), {{200, 100, 50, 128}}), {50, 100, 200}, {128}},
      {"Gray and a second sample", MakeTiff(Tags(1, 1, 8, 2, 1), {{200, 128}}), {200, 200, 200}, {128}},
      {"RGB and an unspecified sample",
       MakeTiff(Tags(1, 1, 8, 4, 2, {{338, kShort, {0}}}), {{200, 100, 50, 128}}),
       {50, 100, 200}},
      {"RGB and two samples", MakeTiff(Tags(1, 1, 8, 5, 2), {{200, 100, 50, 128, 64}}), {50, 100, 200}},
      // CMYK as libtiff's RGBA interface turns it into colour:
      // (255 − ink) × (255 − black) / 255, rounded down.
      {"CMYK 8", MakeTiff(Tags(2, 1, 8, 4, 5), {{55, 155, 205, 0, 255, 127, 0, 0}}), want},
      {"CMYK 16",
       MakeTiff(Tags(2, 1, 16, 4, 5), {{0, 55, 0, 155, 0xFF, 205, 0, 0, 0, 255, 0, 127, 0, 0, 0xFF, 0}}),
       want},
      {"CMYK 8, black ink", MakeTiff(Tags(1, 1, 8, 4, 5), {{55, 155, 205, 51}}), {40, 80, 160}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TPictureFile picture = Decoded(c.file);
    EXPECT_EQ(test::Bytes(picture.bitmap), c.pixels);
    EXPECT_EQ(picture.alpha, c.alpha);
  }
}

// CIE L*a*b* is relative to D50, or to the white the WhitePoint tag gives,
// adapted to sRGB's D65 by Bradford's matrix: white stays white. The
// colours agree with LittleCMS's float transform from its D50 L*a*b*
// profile to sRGB within a level: (150, 92, 50) is (150, 91, 50) there.
// CIELab stores a* and b* signed, ICCLab offset by half the range; 16 bits
// hold 256ths.
TEST(TiffTest, ConvertsLabToSrgb) {
  const auto lab = [](int photometric, int bits, std::vector<std::uint32_t> samples, std::vector<TTag> more = {}) {
    TBytes strip;
    for (const std::uint32_t v : samples) Put(strip, v, bits / 8);
    return MakeTiff(Tags(std::uint32_t(samples.size() / 3), 1, bits, 3, photometric, more), {strip});
  };
  // White, black, L* 50 grey, (78.4, −20, 40), (45.1, 22, 34).
  const TBytes want = {255, 255, 255, 0, 0, 0, 119, 119, 119, 117, 204, 176, 50, 92, 150};
  const struct {
    const char* name;
    TBytes file;
  } cases[] = {
      {"CIELab 8", lab(8, 8, {255, 0, 0, 0, 0, 0, 128, 0, 0, 200, 236, 40, 115, 22, 34})},
      {"CIELab 16", lab(8, 16, {65535, 0, 0, 0, 0, 0, 32896, 0, 0, 51400, 60416, 10240, 29555, 5632, 8704})},
      {"ICCLab 8", lab(9, 8, {255, 128, 128, 0, 128, 128, 128, 128, 128, 200, 108, 168, 115, 150, 162})},
      {"ICCLab 16",
       lab(9, 16, {65535, 32768, 32768, 0, 32768, 32768, 32896, 32768, 32768, 51400, 27648, 43008, 29555, 38400, 41472})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::Bytes(Decoded(c.file).bitmap), want);
  }
  // Relative to D65, as ImageMagick writes it: (45.1, 22, 34) is redder.
  // ICCLab is always D50.
  const TTag d65{318, kRational, {3127, 10000, 3290, 10000}};
  EXPECT_EQ(test::Bytes(Decoded(lab(8, 8, {255, 0, 0, 115, 22, 34}, {d65})).bitmap),
            (TBytes{255, 255, 255, 50, 91, 154}));
  EXPECT_EQ(test::Bytes(Decoded(lab(9, 8, {115, 150, 162}, {d65})).bitmap), (TBytes{50, 92, 150}));
  const TTag nowhere{318, kRational, {0, 1, 0, 1}};
  EXPECT_EQ(RefusalOf(lab(8, 8, {255, 0, 0}, {nowhere})), "TIFF: white point (0, 0) is not a white");
}

// ImageMagick's L*a*b* of formats/rgb.png, relative to the D65 it names,
// comes back within the steps of its 8-bit a* and b* (libtiff's own
// conversion is 25 levels off).
TEST(TiffTest, ReadsImageMagicksLabAsItsSource) {
  const TPictureFile lab = Decoded(test::ReadBytes(test::DataPath("formats/lab-righttop.tif")), {.auto_orient = false});
  const TPictureFile source = Decoded(test::ReadBytes(test::DataPath("formats/rgb.png")));
  const TBytes got = test::Bytes(lab.bitmap), want = test::Bytes(source.bitmap);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 8) << "byte " << i;
}

// Planes stored apart keep their alpha unassociated, as interleaved samples
// do: libtiff's RGBA interface would multiply it in.
TEST(TiffTest, PlanarAlphaStaysUnassociated) {
  const std::vector<TTag> extra = {{284, kShort, {2}}, {338, kShort, {2}}};
  const TPictureFile planar = Decoded(MakeTiff(Tags(1, 1, 8, 4, 2, extra), {{200}, {100}, {50}, {128}}));
  EXPECT_EQ(test::Bytes(planar.bitmap), (TBytes{50, 100, 200}));
  EXPECT_EQ(planar.alpha, TBytes{128});
  // Associated alpha is divided out, in planes as interleaved.
  const std::vector<TTag> associated = {{284, kShort, {2}}, {338, kShort, {1}}};
  const TPictureFile divided = Decoded(MakeTiff(Tags(1, 1, 8, 4, 2, associated), {{100}, {50}, {25}, {128}}));
  EXPECT_EQ(test::Bytes(divided.bitmap), (TBytes{50, 100, 199}));
  EXPECT_EQ(divided.alpha, TBytes{128});
}

// Every route reads the pixels as stored and leaves the Orientation tag to
// the loader: turned upright by default, kept as stored (with the tag) on
// request, and written back with the tag by the TIFF writer.
TEST(TiffTest, EveryLayoutIsTurnedByItsOrientation) {
  const TTag left_top{274, kShort, {6}};
  const struct {
    const char* name;
    TBytes file;
  } cases[] = {
      {"RGB", MakeTiff(Tags(3, 2, 8, 3, 2, {left_top}), {{10, 20, 30, 40, 50, 60, 70, 80, 90, 11, 21, 31, 41, 51, 61, 71, 81, 91}})},
      {"CMYK", MakeTiff(Tags(3, 2, 8, 4, 5, {left_top}), {TBytes(24, 0)})},
      {"planar", MakeTiff(Tags(3, 2, 8, 3, 2, {left_top, {284, kShort, {2}}}),
                          {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17, 18}})},
      {"Lab", MakeTiff(Tags(3, 2, 8, 3, 8, {left_top}),
                       {{10, 0, 0, 30, 0, 0, 50, 0, 0, 70, 0, 0, 90, 0, 0, 100, 0, 0}})},
      // YCbCr goes through libtiff's RGBA interface.
      {"YCbCr", MakeTiff(Tags(3, 2, 8, 3, 6, {left_top, {530, kShort, {1, 1}}}),
                         {{10, 128, 128, 30, 100, 150, 50, 128, 128, 70, 140, 90, 90, 128, 128, 100, 60, 200}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TPictureFile stored = Decoded(c.file, {.auto_orient = false});
    EXPECT_EQ(stored.orientation, 6);
    EXPECT_EQ(stored.bitmap.Width(), 3);
    TPictureFile upright = Decoded(c.file, {.auto_orient = false});
    TurnUpright(upright, 6);
    const TPictureFile loaded = Decoded(c.file);
    EXPECT_EQ(loaded.orientation, 1);
    EXPECT_EQ(loaded.bitmap.Width(), 2);
    EXPECT_TRUE(test::SamePixels(loaded.bitmap, upright.bitmap));
    const TPictureFile again =
        Decoded(test::AsBytes(EncodePicture(stored, TPictureFormat::Tiff, {})), {.auto_orient = false});
    EXPECT_EQ(again.orientation, 6);
    EXPECT_TRUE(test::SamePixels(again.bitmap, stored.bitmap));
  }
}

// A BigTIFF reads as the same picture in a classic TIFF does.
TEST(TiffTest, ReadsBigTiff) {
  const std::vector<TBytes> strip = {{200, 100, 50, 0, 128, 255}};
  const TPictureFile big = Decoded(MakeTiff(Tags(2, 1, 8, 3, 2), strip, false, true));
  EXPECT_EQ(test::Bytes(big.bitmap), test::Bytes(Decoded(MakeTiff(Tags(2, 1, 8, 3, 2), strip)).bitmap));
}

// Strips and tiles are claims: each is checked against the file before a
// buffer is sized for it, so these tiny files are refused at once, on one
// line, instead of gigabytes being allocated first.
TEST(TiffTest, RefusesStripAndTileClaimsTheFileCannotHold) {
  // A 1 × 1 picture in one tile of 65536 × 65536 pixels.
  const TBytes huge_tile =
      MakeTiff(Tags(1, 1, 8, 3, 2, {{322, kLong, {65536}}, {323, kLong, {65536}}}), {{1, 2, 3}}, true);
  // 12000 × 12000 pixels of eight 16-bit samples in one strip of 6 bytes
  // (which libtiff cuts into strips of a row each, said to hold a row's
  // bytes).
  const TBytes huge_strip = MakeTiff(Tags(12000, 12000, 16, 8, 2), {{1, 2, 3, 4, 5, 6}});
  // Deflate decodes at most 1032 bytes from each stored: 600 bytes cannot
  // hold 1000 × 1000 RGB pixels.
  const TBytes deflated = MakeTiff(Tags(1000, 1000, 8, 3, 2, {{259, kShort, {8}}}), {TBytes(600, 0)});
  // A strip said to lie past the end of the file.
  TBytes beyond = MakeTiff(Tags(2, 1, 8, 3, 2, {{273, kLong, {4000}}}), {{1, 2, 3, 4, 5, 6}});
  const std::pair<TBytes, std::string> cases[] = {
      {huge_tile, "TIFF: tile of 65536 x 65536 pixels does not fit a picture of 1 x 1"},
      {huge_strip, "TIFF: file is truncated"},
      {deflated, "TIFF: strip 0 stores 600 bytes, too few for the 3000000 it claims"},
      {beyond, "TIFF: file is truncated"},
  };
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(message);
    EXPECT_EQ(RefusalOf(file), message);
  }
}

}  // namespace
}  // namespace qb
