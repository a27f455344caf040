// Pictures as files hold them: EXIF orientation, EXIF and ICC metadata,
// alpha beside the colour, and the WebP, TIFF and GIF formats.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "decoding_support.h"
#include "graphics/codecs.h"
#include "quibrel/effects.h"
#include "quibrel/picture_file.h"
#include "test_support.h"

namespace qb {
namespace {

using test::AsBytes;
using test::DataPath;
using test::Decoded;
using test::ReadBytes;
using test::RefusalOf;
using testing::StartsWith;
using TBytes = std::vector<std::uint8_t>;



TPictureFile Loaded(const std::string& name) {
  TPictureFile picture;
  LoadPicture(DataPath(name), picture);
  return picture;
}

// A picture with alpha: noise colour, alpha running through every value.
TPictureFile MakeTransparentPicture(int width, int height) {
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, width, height, 11);
  picture.bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  picture.alpha.resize(std::size_t(width) * std::size_t(height));
  for (std::size_t i = 0; i < picture.alpha.size(); ++i) picture.alpha[i] = std::uint8_t(i * 37);
  return picture;
}

// ---------------------------------------------------------------- Orientation

// Each orientation turns a 3 × 2 picture as EXIF defines it: the stored
// rows (1 2 3 / 4 5 6) shown upright, the file's size with them.
TEST(PictureFormatsTest, TurnsEachOrientationUpright) {
  const struct {
    int orientation, width;
    std::vector<int> upright;
  } cases[] = {
      {1, 3, {1, 2, 3, 4, 5, 6}}, {2, 3, {3, 2, 1, 6, 5, 4}}, {3, 3, {6, 5, 4, 3, 2, 1}}, {4, 3, {4, 5, 6, 1, 2, 3}},
      {5, 2, {1, 4, 2, 5, 3, 6}}, {6, 2, {4, 1, 5, 2, 6, 3}}, {7, 2, {6, 3, 5, 2, 4, 1}}, {8, 2, {3, 6, 2, 5, 1, 4}},
      {0, 3, {1, 2, 3, 4, 5, 6}}, {9, 3, {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    TPictureFile picture;
    test::MakeGray(picture.bitmap, 3, 2, {1, 2, 3, 4, 5, 6});
    picture.alpha = {1, 2, 3, 4, 5, 6};
    picture.file_width = 3;
    picture.file_height = 2;
    TurnUpright(picture, c.orientation);
    EXPECT_EQ(picture.bitmap.Width(), c.width);
    EXPECT_EQ(picture.file_width, c.width);
    EXPECT_EQ(picture.file_height, 6 / c.width);
    EXPECT_EQ(test::Channel(picture.bitmap, 1), c.upright);
    EXPECT_EQ(TBytes(c.upright.begin(), c.upright.end()), picture.alpha);
  }
}

// The loader turns a JPEG by its EXIF orientation (either byte order) and
// sets the tag to 1; kept as stored when asked.
TEST(PictureFormatsTest, LoaderTurnsJpegByItsExifOrientation) {
  TBitmap noise;
  test::MakeNoise(noise, 5, 3, 4);
  const TBytes jpeg = AsBytes(EncodePicture(noise, TPictureFormat::Jpeg, 95));
  const TPictureFile stored = Decoded(jpeg);
  for (int orientation = 1; orientation <= 8; ++orientation)
    for (bool big_endian : {false, true}) {
      SCOPED_TRACE(testing::Message() << orientation << (big_endian ? " MM" : " II"));
      const TBytes tagged = test::WithExif(jpeg, test::MakeExif(orientation, big_endian));
      TPictureFile expected = Decoded(jpeg);
      TurnUpright(expected, orientation);
      const TPictureFile upright = Decoded(tagged);
      EXPECT_TRUE(test::SamePixels(upright.bitmap, expected.bitmap));
      EXPECT_EQ(upright.orientation, 1);
      EXPECT_EQ(upright.exif, test::MakeExif(1, big_endian));
      const TPictureFile kept = Decoded(tagged, {.auto_orient = false});
      EXPECT_TRUE(test::SamePixels(kept.bitmap, stored.bitmap));
      EXPECT_EQ(kept.orientation, orientation);
      EXPECT_EQ(kept.exif, test::MakeExif(orientation, big_endian));
    }
}

// ---------------------------------------------------------------- Metadata

// JPEG and PNG carry the EXIF data and the ICC profile to each other; the
// options can drop them.
TEST(PictureFormatsTest, KeepsExifAndIccProfileInJpegAndPng) {
  TPictureFile picture = MakeTransparentPicture(6, 4);
  picture.alpha.clear();
  picture.exif = test::MakeExif(1, false);
  picture.icc_profile = test::MakeIccProfile();
  for (TPictureFormat format : {TPictureFormat::Jpeg, TPictureFormat::Png}) {
    SCOPED_TRACE(int(format));
    const TPictureFile read = Decoded(AsBytes(EncodePicture(picture, format)));
    EXPECT_EQ(read.exif, picture.exif);
    EXPECT_EQ(read.icc_profile, picture.icc_profile);
    const TPictureFile stripped = Decoded(AsBytes(EncodePicture(picture, format, {.keep_metadata = false})));
    EXPECT_TRUE(stripped.exif.empty());
    EXPECT_TRUE(stripped.icc_profile.empty());
  }
  EXPECT_EQ(Decoded(AsBytes(EncodePicture(picture, TPictureFormat::Tiff))).icc_profile, picture.icc_profile);
}

// ---------------------------------------------------------------- Alpha and formats

// Colour and alpha come back byte for byte from every format that holds
// alpha (BMP as 32 bits, lossless WebP, TIFF with each compression).
TEST(PictureFormatsTest, RoundTripsAreExact) {
  const struct {
    const char* name;
    TPictureFormat format;
    TSaveOptions options;
  } cases[] = {
      {"BMP", TPictureFormat::Bmp, {}},
      {"PNG", TPictureFormat::Png, {}},
      {"WebP lossless", TPictureFormat::WebP, {.lossless = true}},
      {"TIFF none", TPictureFormat::Tiff, {.tiff_compression = TTiffCompression::None}},
      {"TIFF Deflate", TPictureFormat::Tiff, {.tiff_compression = TTiffCompression::Deflate}},
      {"TIFF LZW", TPictureFormat::Tiff, {.tiff_compression = TTiffCompression::Lzw}},
  };
  for (const auto& c : cases)
    for (bool alpha : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (alpha ? " with alpha" : ""));
      TPictureFile picture = MakeTransparentPicture(37, 23);
      if (!alpha) picture.alpha.clear();
      const TPictureFile read = Decoded(AsBytes(EncodePicture(picture, c.format, c.options)));
      EXPECT_TRUE(test::SamePixels(read.bitmap, picture.bitmap));
      EXPECT_EQ(read.alpha, picture.alpha);
    }
}

// The stored pictures of each format decode to the colour and alpha of the
// PNGs they were made from; 16-bit samples keep their high byte.
TEST(PictureFormatsTest, DecodesEachStoredFormat) {
  const TPictureFile rgb = Loaded("formats/rgb.png"), alpha = Loaded("formats/alpha.png");
  const struct {
    const char* file;
    const TPictureFile& like;
  } exact[] = {
      {"formats/rgba16.png", alpha},        {"formats/alpha-lossless.webp", alpha}, {"formats/alpha-deflate.tif", alpha},
      {"formats/rgb-lzw.tif", rgb},         {"formats/rgb-none.tif", rgb},          {"formats/rgb-tiled.tif", rgb},
      {"formats/interlaced.gif", Loaded("formats/transparent.gif")},
  };
  for (const auto& c : exact) {
    SCOPED_TRACE(c.file);
    const TPictureFile read = Loaded(c.file);
    EXPECT_TRUE(test::SamePixels(read.bitmap, c.like.bitmap));
    EXPECT_EQ(read.alpha, c.like.alpha);
  }
  EXPECT_EQ(alpha.alpha.front(), 0);
  EXPECT_EQ(alpha.alpha[8 * 24 + 12], 255);
  EXPECT_EQ(alpha.alpha[8 * 24 + 20], 127);
  const TPictureFile gif = Loaded("formats/transparent.gif");
  for (std::size_t i = 0; i < gif.alpha.size(); ++i)
    EXPECT_EQ(gif.alpha[i], alpha.alpha[i] < 128 ? 0 : 255) << i;
  EXPECT_EQ(Loaded("formats/associated.tif").alpha, alpha.alpha);
}

// CMYK (Adobe's inverted JPEG, plain TIFF) becomes RGB; lossy formats come
// close to their source.
TEST(PictureFormatsTest, ConvertsCmykAndDecodesLossyFormats) {
  const TPictureFile rgb = Loaded("formats/rgb.png"), alpha = Loaded("formats/alpha.png");
  const struct {
    const char* file;
    const TPictureFile& like;
    int tolerance;
  } cases[] = {
      {"formats/cmyk.tif", rgb, 2},
      {"formats/cmyk.jpg", rgb, 24},
      {"formats/rgb-lossy.webp", rgb, 24},
      {"formats/alpha-lossy.webp", alpha, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const TPictureFile read = Loaded(c.file);
    const TBytes got = test::Bytes(read.bitmap), want = test::Bytes(c.like.bitmap);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (c.like.alpha.empty() || c.like.alpha[i / 3] == 255) {
        EXPECT_NEAR(got[i], want[i], c.tolerance) << i;
      }
    }
    EXPECT_EQ(read.alpha.size(), c.like.alpha.size());
  }
  EXPECT_EQ(Loaded("formats/alpha-lossy.webp").alpha, alpha.alpha);  // alpha is stored losslessly
}

// Laid over a background as JPEG is written: each channel
// (colour × alpha + background × (255 − alpha) + 127) / 255.
TEST(PictureFormatsTest, LaysAlphaOverTheBackground) {
  TPictureFile picture;
  test::MakeGray(picture.bitmap, 4, 1, {200, 200, 200, 0});
  picture.alpha = {0, 255, 128, 1};
  TBitmap laid;
  LayOverBackground(picture, RGB(10, 20, 30), laid);
  EXPECT_EQ(test::Bytes(laid), (TBytes{30, 20, 10, 200, 200, 200, 115, 110, 105, 30, 20, 10}));
  TPictureFile clear = MakeTransparentPicture(16, 16);
  std::fill(clear.alpha.begin(), clear.alpha.end(), 0);
  const TPictureFile jpeg =
      Decoded(AsBytes(EncodePicture(clear, TPictureFormat::Jpeg, {.quality = 100, .background = RGB(0, 255, 0)})));
  EXPECT_FALSE(jpeg.HasAlpha());
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const std::uint8_t* p = jpeg.bitmap.ScanLine(y) + 3 * x;
      EXPECT_LE(p[0], 2);
      EXPECT_GE(p[1], 253);
      EXPECT_LE(p[2], 2);
    }
}

// The overloads for a bitmap alone keep the colour as stored.
TEST(PictureFormatsTest, BitmapOverloadsKeepTheStoredColour) {
  TBitmap bitmap;
  LoadPicture(DataPath("formats/alpha.png"), bitmap);
  EXPECT_TRUE(test::SamePixels(bitmap, Loaded("formats/alpha.png").bitmap));
}

// Truncated and damaged files of each new format are refused with a
// one-line reason.
TEST(PictureFormatsTest, RefusesTruncatedAndDamagedFiles) {
  const auto half = [](const char* file) {
    TBytes bytes = ReadBytes(DataPath(file));
    bytes.resize(bytes.size() / 2);
    return bytes;
  };
  const auto damaged = [](const char* file, std::size_t at) {
    TBytes bytes = ReadBytes(DataPath(file));
    for (std::size_t i = at; i < at + 8; ++i) bytes[i] ^= 0x5A;
    return bytes;
  };
  TBytes no_frame = ReadBytes(DataPath("formats/transparent.gif"));
  no_frame.resize(13 + 3 * (std::size_t(2) << (no_frame[10] & 7)));  // the screen descriptor and colour table
  no_frame.push_back(0x3B);                                           // the trailer
  const std::pair<TBytes, std::string> cases[] = {
      {half("formats/alpha-lossless.webp"), "WebP: file is truncated"},
      {half("formats/alpha-lossy.webp"), "WebP: file is truncated"},
      {damaged("formats/alpha-lossy.webp", 100), "WebP: damaged data"},
      {half("formats/rgb-lzw.tif"), "TIFF: file is truncated"},
      {half("formats/rgb-tiled.tif"), "TIFF: file is truncated"},
      {damaged("formats/rgb-lzw.tif", 100), "TIFF: "},
      {half("formats/transparent.gif"), "GIF: file is truncated"},
      {no_frame, "GIF: no picture in the file"},
      {half("formats/cmyk.jpg"), "JPEG: file is truncated"},
      // Found by fuzzing: large screens whose only frame is cut short, once
      // decoded into a screen made before the frame was read.
      {ReadBytes(DataPath("formats/fuzz-offscreen-frame.gif")), "GIF: file is truncated"},
      {ReadBytes(DataPath("formats/fuzz-tall-screen.gif")), "GIF: Image is defective"},
      {ReadBytes(DataPath("formats/fuzz-wide-screen.gif")), "GIF: file is truncated"},
      // A lossy WebP of 14135 x 10039 pixels cut short, once decoded whole.
      {ReadBytes(DataPath("formats/fuzz-truncated-riff.webp")), "WebP: file is truncated"},
  };
  for (const auto& [data, message] : cases) {
    SCOPED_TRACE(message);
    const std::string refusal = RefusalOf(data);
    EXPECT_THAT(refusal, StartsWith(message));
    EXPECT_EQ(refusal.find('\n'), std::string::npos);
  }
}

// A GIF frame of `width` x 1 pixels with no colour table of its own: its
// descriptor, then the LZW codes, each `min_code_size` + 1 bits (none grows
// wider here), packed from the lowest bit up.
TBytes GifFrame(int width, int min_code_size, const std::vector<int>& codes) {
  TBytes frame = {0x2C, 0, 0, 0, 0, std::uint8_t(width), 0, 1, 0, 0, std::uint8_t(min_code_size)};
  const std::size_t bits = std::size_t(min_code_size) + 1;
  TBytes packed((bits * codes.size() + 7) / 8);
  for (std::size_t k = 0; k < codes.size(); ++k)
    for (std::size_t bit = 0; bit < bits; ++bit)
      if (codes[k] >> bit & 1) packed[(bits * k + bit) / 8] |= std::uint8_t(1 << (bits * k + bit) % 8);
  frame.push_back(std::uint8_t(packed.size()));
  frame.insert(frame.end(), packed.begin(), packed.end());
  frame.push_back(0);
  return frame;
}

// A GIF without any colour table reads each index as that level of gray,
// as Pillow and ImageMagick read it; frames after the first are counted,
// not read, and a warning says so. Codes that start wider than 9 bits
// (Pillow's issue_2811.gif starts at 12), which giflib refuses and Pillow,
// vips and ImageMagick read alike, are read too, through the dictionary
// (a string, and one made of the code being defined).
TEST(PictureFormatsTest, ReadsGifsOfEveryPeerAndCountsTheirFrames) {
  const auto screen = [](int width) {  // width x 1, no colour table
    return TBytes{'G', 'I', 'F', '8', '9', 'a', std::uint8_t(width), 0, 1, 0, 0, 0, 0};
  };
  const TBytes first = GifFrame(2, 8, {256, 0, 200, 257}), later = GifFrame(2, 8, {256, 7, 7, 257});
  const TBytes comment = {0x21, 0xFE, 3, 'a', 'b', 'c', 0};
  const TBytes wide = GifFrame(9, 9, {512, 0, 200, 514, 514, 7, 518, 513});
  struct TCase {
    const char* name;
    std::vector<TBytes> parts;
    std::vector<int> levels;
    std::vector<std::string> warnings;
  };
  const TCase cases[] = {
      {"one frame", {screen(2), first, {0x3B}}, {0, 200}, {}},
      {"three frames",
       {screen(2), first, later, comment, later, {0x3B}},
       {0, 200},
       {"GIF: 3 frames, only the first is read"}},
      {"no trailer", {screen(2), first, later}, {0, 200}, {"GIF: 2 frames, only the first is read"}},
      {"10-bit codes", {screen(9), wide, later, {0x3B}}, {0, 200, 0, 200, 0, 200, 7, 7, 7},
       {"GIF: 2 frames, only the first is read"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBytes file;
    for (const TBytes& part : c.parts) file.insert(file.end(), part.begin(), part.end());
    const TPictureFile read = Decoded(file);
    EXPECT_EQ(read.warnings, c.warnings);
    ASSERT_EQ(read.bitmap.Width(), int(c.levels.size()));
    for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(test::Channel(read.bitmap, channel), c.levels) << channel;
  }
  EXPECT_EQ(Decoded(ReadBytes(DataPath("formats/animated.gif"))).warnings,
            std::vector<std::string>{"GIF: 2 frames, only the first is read"});
  const auto file_of = [&screen](const TBytes& frame) {
    TBytes file = screen(9);
    file.insert(file.end(), frame.begin(), frame.end());
    return file;
  };
  EXPECT_EQ(RefusalOf(file_of(GifFrame(9, 9, {512, 0, 200, 513}))), "GIF: file is truncated");
  EXPECT_EQ(RefusalOf(file_of(GifFrame(9, 9, {512, 0, 520, 513}))), "GIF: Image is defective, decoding aborted");
  EXPECT_EQ(RefusalOf(file_of(GifFrame(9, 9, {512, 300, 513}))), "GIF: colour 300 is beyond any colour table");
  TBytes cut = file_of(wide);
  cut.resize(cut.size() - 1);  // no end of the sub-blocks
  EXPECT_EQ(RefusalOf(cut), "GIF: file is truncated");
}

// ---------------------------------------------------------------- Effects that move pixels

// A plane moved as an effect declares follows the pixels the effect moves.
TEST(PictureFormatsTest, MovedPlanesFollowTheMirrors) {
  for (const EffectDecl& effect : Effects()) {
    if (effect.moves == TPixelMove::None) continue;
    SCOPED_TRACE(effect.name);
    TQuibrel control;
    test::MakeNoise(control.Picture.Bitmap(), 7, 5, 3);
    std::vector<int> green = test::Channel(control.Picture.Bitmap(), 1);
    TBytes plane(green.begin(), green.end());
    effect.apply(control, {});
    MovePlane(effect.moves, plane, 7, 5);
    green = test::Channel(control.Picture.Bitmap(), 1);
    EXPECT_EQ(plane, TBytes(green.begin(), green.end()));
  }
  EXPECT_EQ(FindEffect("HorizontalMirror")->moves, TPixelMove::FlipRows);
  EXPECT_EQ(FindEffect("VerticalMirror")->moves, TPixelMove::FlipColumns);
}

}  // namespace
}  // namespace qb
