// The PNG writer: image data deflated in strips and joined into one zlib
// stream that every decoder reads as the picture.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/codecs.h"
#include "quibrel/engine.h"
#include "quibrel/picture_file.h"
#include "test_support.h"

namespace qb {
namespace {

using test::AsBytes;
using test::Decoded;
using TBytes = std::vector<std::uint8_t>;

// The zlib stream a PNG file's IDAT chunks hold, joined.
TBytes ImageDataOf(const std::string& png) {
  TBytes stream;
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::size_t length = std::size_t(std::uint8_t(png[at])) << 24 | std::size_t(std::uint8_t(png[at + 1])) << 16 |
                               std::size_t(std::uint8_t(png[at + 2])) << 8 | std::uint8_t(png[at + 3]);
    if (png.compare(at + 4, 4, "IDAT") == 0) stream.insert(stream.end(), &png[at + 8], &png[at + 8] + length);
    at += length + 12;
  }
  return stream;
}

// The filtered rows a zlib stream holds; fails the test unless zlib finds
// the stream whole: one stream, its check sum right, nothing after it.
TBytes Inflated(const TBytes& stream, std::size_t expected_bytes) {
  TBytes out(expected_bytes + 1);
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = uInt(stream.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// What a PNG test picture holds, chosen to reach each way of deflating a
// strip: noise (Huffman coding), flat colour with a few marks (runs), a
// repeated noise tile (rows left unfiltered, LZ77 at its thorough level),
// noise whose every run of 13 pixels is repeated once (short repeats, LZ77
// at its fastest level); or bands of noise and flat colour, so that a
// thread's strips, one after another, change method.
enum class TContent { Noise, Flat, Tile, Pairs, Bands };

TPictureFile MakePngPicture(int width, int height, TContent content, bool alpha, bool metadata) {
  TPictureFile picture;
  if (content == TContent::Noise) test::MakeNoise(picture.bitmap, width, height, 5);
  if (content == TContent::Flat) {
    test::MakeSolid(picture.bitmap, width, height, TColor(0x336699));
    for (int y = 0; y < height; y += 7) picture.bitmap.ScanLine(y)[(y * 5) % (3 * width)] = 200;
  }
  if (content == TContent::Tile) {
    TBitmap tile;
    test::MakeNoise(tile, 13, 5, 9);
    picture.bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 3 * width; ++x) picture.bitmap.ScanLine(y)[x] = tile.ScanLine(y % 5)[x % 39];
  }
  if (content == TContent::Pairs) {
    test::MakeNoise(picture.bitmap, width, height, 7);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = picture.bitmap.ScanLine(y);
      for (int x = 39; x < 3 * width; ++x)
        if (x / 39 % 2 == 1) row[x] = row[x - 39];
    }
  }
  if (content == TContent::Bands) {
    test::MakeNoise(picture.bitmap, width, height, 3);
    for (int y = 0; y < height; ++y)
      if (y / 16 % 2 == 1) std::fill_n(picture.bitmap.ScanLine(y), 3 * width, std::uint8_t(90));
  }
  picture.bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  if (alpha) {
    picture.alpha.resize(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < picture.alpha.size(); ++i) picture.alpha[i] = std::uint8_t(i * 37 + i / 7);
  }
  if (metadata) {
    picture.exif = test::MakeExif(1, false);
    picture.icc_profile = test::MakeIccProfile();
  }
  return picture;
}

// Strips of every height, across every kind of picture, give one valid zlib
// stream of the same filtered rows as the whole picture deflated at once, and
// decode to the picture; the default strips and libpng's own writer (the
// reference) agree pixel for pixel, alpha and metadata included.
TEST(PngTest, StripsJoinIntoOneStreamOfTheSameRows) {
  const struct {
    const char* name;
    int width, height;
    TContent content;
    bool alpha, metadata;
    int strip_rows;
  } cases[] = {
      {"one row", 5, 1, TContent::Noise, false, false, 1},
      {"one row with alpha", 5, 1, TContent::Noise, true, false, 1},
      {"fewer rows than strips of the default height", 9, 4, TContent::Noise, false, true, 1},
      {"height not a multiple of the strips", 31, 10, TContent::Noise, true, true, 3},
      {"very wide, one pixel tall", 20000, 1, TContent::Noise, false, false, 1},
      {"very wide, two strips", 20000, 2, TContent::Flat, true, false, 1},
      {"flat, parallel strips", 700, 300, TContent::Flat, false, true, 7},
      {"noise, parallel strips with alpha", 500, 200, TContent::Noise, true, false, 9},
      {"tile, parallel strips", 600, 250, TContent::Tile, false, false, 11},
      {"pairs, parallel strips", 600, 250, TContent::Pairs, false, false, 10},
      {"bands, strips changing method", 900, 400, TContent::Bands, false, false, 16},
      {"bands, strips across the bands", 900, 400, TContent::Bands, true, false, 13},
      {"one pixel", 1, 1, TContent::Flat, true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TPictureFile picture = MakePngPicture(c.width, c.height, c.content, c.alpha, c.metadata);
    const std::size_t filtered_bytes = (std::size_t(c.width) * (c.alpha ? 4 : 3) + 1) * std::size_t(c.height);
    const TBytes whole = Inflated(ImageDataOf(EncodePngStrips(picture, {}, c.height)), filtered_bytes);
    ASSERT_EQ(whole.size(), filtered_bytes);
    for (const std::string& png : {EncodePngStrips(picture, {}, c.strip_rows), EncodePicture(picture, TPictureFormat::Png),
                                   EncodePngReference(picture, {})}) {
      const TPictureFile read = Decoded(AsBytes(png));
      EXPECT_TRUE(test::SamePixels(read.bitmap, picture.bitmap));
      EXPECT_EQ(read.alpha, picture.alpha);
      EXPECT_EQ(read.exif, picture.exif);
      EXPECT_EQ(read.icc_profile, picture.icc_profile);
    }
    EXPECT_EQ(Inflated(ImageDataOf(EncodePngStrips(picture, {}, c.strip_rows)), filtered_bytes), whole);
  }
}

// The bytes written depend on the picture alone, never on the threads, nor
// on which strips a thread deflated before (each keeps its streams and
// buffers from strip to strip).
TEST(PngTest, BytesDoNotDependOnTheThreads) {
  for (TContent content : {TContent::Noise, TContent::Bands}) {
    const TPictureFile picture = MakePngPicture(640, 480, content, true, false);
    std::string bytes[2][2];  // [one thread, three][default strips, strips of 16 rows]
    for (int threads : {1, 3}) {
      SetThreadCount(threads);
      bytes[threads / 3][0] = EncodePicture(picture, TPictureFormat::Png);
      bytes[threads / 3][1] = EncodePngStrips(picture, {}, 16);
    }
    SetThreadCount(0);
    EXPECT_EQ(bytes[0][0], bytes[1][0]);
    EXPECT_EQ(bytes[0][1], bytes[1][1]);
  }
}

}  // namespace
}  // namespace qb
