// Reading and writing picture files: loading as decoding does, JPEG and PNG
// decoding, round trips and the reasons given for refusals (BMP's own in
// bmp_test.cpp).
#include "quibrel/picture_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <tuple>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <zlib.h>

#include "decoding_support.h"
#include "graphics/codecs.h"
#include "test_support.h"

namespace qb {
namespace {

using test::AsBytes;
using test::DataPath;
using test::ReadBytes;
using test::RefusalOf;
using test::RefusalOfFile;
using test::TempPath;
using test::TryDecode;
using testing::StartsWith;
using TBytes = std::vector<std::uint8_t>;


void WriteBytes(const std::string& path, const TBytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The first `size` bytes.
TBytes Prefix(const TBytes& bytes, std::size_t size) { return TBytes(bytes.begin(), bytes.begin() + size); }

void AppendBe32(TBytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
}

// The PNG chunk CRC of bytes[from..].
std::uint32_t Crc32(const TBytes& bytes, std::size_t from) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

// Appends a chunk with its length and CRC.
void AppendChunk(TBytes& png, const char* type, const TBytes& body) {
  AppendBe32(png, std::uint32_t(body.size()));
  TBytes chunk(type, type + 4);
  chunk.insert(chunk.end(), body.begin(), body.end());
  png.insert(png.end(), chunk.begin(), chunk.end());
  AppendBe32(png, Crc32(chunk, 0));
}

// A zlib stream holding `data` in stored blocks of at most 65,535 bytes.
TBytes Stored(const TBytes& data) {
  TBytes z = {0x78, 0x01};
  for (std::size_t at = 0;;) {
    const std::uint16_t size = std::uint16_t(std::min<std::size_t>(data.size() - at, 65535));
    const bool last = at + size == data.size();
    z.insert(z.end(), {std::uint8_t(last), std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(~size),
                       std::uint8_t(~size >> 8)});
    z.insert(z.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + size));
    at += size;
    if (last) break;
  }
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) a = (a + byte) % 65521, b = (b + a) % 65521;
  AppendBe32(z, b << 16 | a);
  return z;
}

// The header fields and raw scanlines (each led by its filter byte) of a
// test PNG, and the blue-green-red bytes it must decode to.
struct TPngCase {
  const char* name;
  std::uint32_t width, height;
  std::uint8_t depth, color_type, interlace;
  TBytes scanlines, palette, transparency, expected;
};

// The PNG of the case with `stream` as its compressed data, cut into
// `idat_chunks` IDAT chunks (the first ones as long, the last the rest).
TBytes MakePngOfStream(const TPngCase& c, const TBytes& stream, std::size_t idat_chunks = 1) {
  TBytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  TBytes header;
  AppendBe32(header, c.width);
  AppendBe32(header, c.height);
  header.insert(header.end(), {c.depth, c.color_type, 0, 0, c.interlace});
  AppendChunk(png, "IHDR", header);
  if (!c.palette.empty()) AppendChunk(png, "PLTE", c.palette);
  if (!c.transparency.empty()) AppendChunk(png, "tRNS", c.transparency);
  const std::size_t piece = stream.size() / idat_chunks;
  for (std::size_t i = 0; i < idat_chunks; ++i) {
    const auto begin = stream.begin() + std::ptrdiff_t(i * piece);
    AppendChunk(png, "IDAT", TBytes(begin, i + 1 == idat_chunks ? stream.end() : begin + std::ptrdiff_t(piece)));
  }
  AppendChunk(png, "IEND", {});
  return png;
}

TBytes MakePng(const TPngCase& c) { return MakePngOfStream(c, Stored(c.scanlines)); }

// A gray PNG of 2 × 1 pixels whose compressed stream holds `surplus` more
// bytes after the row; `damaged` flips a bit of the stream's check sum.
TBytes PngWithSurplus(std::size_t surplus, bool damaged = false) {
  const TPngCase c = {"gray 8-bit", 2, 1, 8, 0, 0, {0, 0x12, 0x34}, {}, {}, {}};
  TBytes scanlines = c.scanlines;
  scanlines.insert(scanlines.end(), surplus, 0);
  TBytes stream = Stored(scanlines);
  if (damaged) stream.back() ^= 1;
  return MakePngOfStream(c, stream);
}

// A PNG whose first chunk after IHDR, `type`, claims `length` bytes but holds
// 2,600.
TBytes PngWithClaimedChunk(const char* type, std::uint32_t length) {
  TBytes png = MakePng({"gray 8-bit", 2, 1, 8, 0, 0, {0, 0x12, 0x34}, {}, {}, {}});
  TBytes chunk;
  AppendBe32(chunk, length);
  chunk.insert(chunk.end(), type, type + 4);
  chunk.resize(chunk.size() + 2600, 'x');
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // after the signature and IHDR
  return png;
}

// A progressive gray JPEG of 16 × 8 pixels written by libjpeg with the first
// `scans` scans of: the DC coefficients, then each AC coefficient in turn
// sent in eleven steps of successive approximation.
TBytes ProgressiveJpeg(int scans) {
  std::vector<jpeg_scan_info> script = {{1, {0}, 0, 0, 0, 0}};
  for (int k = 1; k < 64; ++k) {
    script.push_back({1, {0}, k, k, 0, 10});
    for (int al = 9; al >= 0; --al) script.push_back({1, {0}, k, k, al + 1, al});
  }
  script.resize(std::size_t(scans));
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = 16;
  info.image_height = 8;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  info.scan_info = script.data();
  info.num_scans = scans;
  jpeg_start_compress(&info, TRUE);
  std::uint8_t row[16];
  for (int x = 0; x < 16; ++x) row[x] = std::uint8_t(16 * x);
  for (JSAMPROW rows[1] = {row}; info.next_scanline < info.image_height;) jpeg_write_scanlines(&info, rows, 1);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  TBytes jpeg(buffer, buffer + size);
  std::free(buffer);
  return jpeg;
}

// An 8 × 8 grayscale JPEG, every sample 100.
const TBytes kGrayJpeg = {
    0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x08, 0x06, 0x06, 0x07, 0x06, 0x05, 0x08, 0x07, 0x07, 0x07, 0x09,
    0x09, 0x08, 0x0A, 0x0C, 0x14, 0x0D, 0x0C, 0x0B, 0x0B, 0x0C, 0x19, 0x12, 0x13, 0x0F, 0x14, 0x1D, 0x1A, 0x1F,
    0x1E, 0x1D, 0x1A, 0x1C, 0x1C, 0x20, 0x24, 0x2E, 0x27, 0x20, 0x22, 0x2C, 0x23, 0x1C, 0x1C, 0x28, 0x37, 0x29,
    0x2C, 0x30, 0x31, 0x34, 0x34, 0x34, 0x1F, 0x27, 0x39, 0x3D, 0x38, 0x32, 0x3C, 0x2E, 0x33, 0x34, 0x32, 0xFF,
    0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0xFF, 0xC4,
    0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x0D, 0xFF, 0xD9};

// Where `needle` first occurs in `bytes`.
std::size_t Find(const TBytes& bytes, const std::string& needle) {
  return std::string(bytes.begin(), bytes.end()).find(needle);
}

// The bytes of `jpeg` with the baseline frame header's size replaced.
TBytes WithJpegSize(TBytes jpeg, std::uint16_t width, std::uint16_t height) {
  const std::size_t frame = Find(jpeg, "\xFF\xC0");
  jpeg[frame + 5] = std::uint8_t(height >> 8);
  jpeg[frame + 6] = std::uint8_t(height);
  jpeg[frame + 7] = std::uint8_t(width >> 8);
  jpeg[frame + 8] = std::uint8_t(width);
  return jpeg;
}

// A smooth picture of odd width, so BMP rows carry padding.
void MakeGradient(TBitmap& bitmap) {
  bitmap.SetSize(37, 23);
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) {
      std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
      p[0] = std::uint8_t(6 * x);
      p[1] = std::uint8_t(10 * y);
      p[2] = std::uint8_t(3 * (x + y));
    }
}

// The largest difference of one channel between two bitmaps of one size.
int MaxDifference(const TBitmap& a, const TBitmap& b) {
  const TBytes x = test::Bytes(a), y = test::Bytes(b);
  int most = 0;
  for (std::size_t i = 0; i < x.size(); ++i) most = std::max(most, std::abs(int(x[i]) - int(y[i])));
  return most;
}

// Loading a file reads a PNG or an uncompressed BMP as it decodes it, a
// mebibyte at a time; what that gives (pixels, alpha, metadata, the format
// the file had) or the reason it refuses is what decoding the file's bytes
// gives. The large cases span several reads; one BMP lacks only its last
// row's padding, which is allowed, one a byte of pixels more.
TEST(PictureFileTest, LoadingAFileAgreesWithDecodingItsBytes) {
  std::vector<std::pair<std::string, TBytes>> files;
  for (const test::TBmpSuiteFile& f : test::BmpSuiteFiles())
    files.emplace_back(f.file, ReadBytes(DataPath("bmpsuite/" + f.file)));
  TPictureFile large;
  test::MakeNoise(large.bitmap, 1001, 700, 3);
  const TBytes opaque = AsBytes(EncodePicture(large, TPictureFormat::Bmp));
  large.alpha.assign(1001 * 700, 0);
  for (std::size_t i = 0; i < large.alpha.size(); ++i) large.alpha[i] = std::uint8_t(i * 7);
  files.emplace_back("large", opaque);
  files.emplace_back("large without its last padding", Prefix(opaque, opaque.size() - 1));
  files.emplace_back("large, truncated", Prefix(opaque, opaque.size() - 4));
  files.emplace_back("large with alpha", AsBytes(EncodePicture(large, TPictureFormat::Bmp)));
  large.icc_profile = test::MakeIccProfile();
  for (const char* name : {"rgb.png", "alpha.png", "rgba16.png"})
    files.emplace_back(name, ReadBytes(DataPath(std::string("formats/") + name)));
  const TBytes png = AsBytes(EncodePicture(large, TPictureFormat::Png));
  files.emplace_back("large PNG", png);
  files.emplace_back("large PNG, truncated in the image data", Prefix(png, png.size() / 2));
  files.emplace_back("large PNG without its end", Prefix(png, png.size() - 12));
  TBytes damaged = png;
  damaged[damaged.size() / 2] ^= 1;
  files.emplace_back("large PNG, damaged", damaged);
  const std::string path = TempPath("loaded.bmp");
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    TPictureFile decoded, loaded;
    std::string decode_refusal, load_refusal;
    try {
      DecodePicture(bytes, decoded);
    } catch (const EPictureError& e) {
      decode_refusal = e.what();
    }
    try {
      LoadPicture(path, loaded);
    } catch (const EPictureError& e) {
      load_refusal = e.what();
    }
    EXPECT_EQ(load_refusal, decode_refusal);
    EXPECT_TRUE(test::SamePixels(loaded.bitmap, decoded.bitmap));
    EXPECT_EQ(loaded.alpha, decoded.alpha);
    EXPECT_EQ(loaded.icc_profile, decoded.icc_profile);
    EXPECT_EQ(loaded.bitmap.PixelFormat(), decoded.bitmap.PixelFormat());
  }
  std::remove(path.c_str());
}

TEST(PictureFileTest, ReportsTheFormatTheFileHad) {
  const std::pair<const char*, TPixelFormat> cases[] = {
      {"bmpsuite/g/pal1.bmp", TPixelFormat::pf1bit},          {"bmpsuite/g/pal4rle.bmp", TPixelFormat::pf4bit},
      {"bmpsuite/g/pal8os2.bmp", TPixelFormat::pf8bit},       {"bmpsuite/g/rgb16-565.bmp", TPixelFormat::pf16bit},
      {"bmpsuite/g/rgb24.bmp", TPixelFormat::pf24bit},        {"bmpsuite/g/rgb32bf.bmp", TPixelFormat::pf32bit},
      {"pictures/coffee-600x400.jpg", TPixelFormat::pf24bit}, {"pictures/chelsea-451x300.png", TPixelFormat::pf24bit},
  };
  for (const auto& [file, format] : cases) {
    SCOPED_TRACE(file);
    TBitmap bitmap;
    LoadPicture(DataPath(file), bitmap);
    EXPECT_EQ(bitmap.PixelFormat(), format);
  }
}

// ---------------------------------------------------------------- JPEG and PNG

TEST(PictureFileTest, DecodesJpegAndPng) {
  const std::tuple<const char*, int, int> cases[] = {{"pictures/coffee-600x400.jpg", 600, 400},
                                                     {"pictures/chelsea-451x300.png", 451, 300}};
  for (const auto& [file, width, height] : cases) {
    SCOPED_TRACE(file);
    TBitmap bitmap;
    LoadPicture(DataPath(file), bitmap);
    EXPECT_EQ(bitmap.Width(), width);
    EXPECT_EQ(bitmap.Height(), height);
  }
}

// libjpeg-turbo's tools stop at 500 scans too: each costs a pass over the
// picture's coefficients.
TEST(PictureFileTest, DecodesProgressiveJpegsOfUpTo500Scans) {
  TBitmap bitmap;
  ASSERT_EQ(TryDecode(ProgressiveJpeg(500), bitmap), std::nullopt);
  EXPECT_EQ(bitmap.Width(), 16);
}

TEST(PictureFileTest, WidensGrayJpegToThreeEqualChannels) {
  TBitmap bitmap;
  DecodePicture(kGrayJpeg, bitmap);
  ASSERT_EQ(bitmap.Width(), 8);
  ASSERT_EQ(bitmap.Height(), 8);
  EXPECT_EQ(test::Bytes(bitmap), TBytes(8 * 8 * 3, 100));
}

// Every colour type and bit depth comes out as 8-bit colour: palettes and
// gray expanded, 16-bit samples cut to their high byte, alpha and tRNS
// dropped with the colour channels untouched, interlacing undone.
TEST(PictureFileTest, DecodesEveryKindOfPng) {
  const TPngCase cases[] = {
      {"gray 1-bit", 2, 1, 1, 0, 0, {0, 0x80}, {}, {}, {255, 255, 255, 0, 0, 0}},
      {"gray 2-bit", 2, 1, 2, 0, 0, {0, 0x90}, {}, {}, {170, 170, 170, 85, 85, 85}},
      {"gray 4-bit", 2, 1, 4, 0, 0, {0, 0x5F}, {}, {}, {85, 85, 85, 255, 255, 255}},
      {"gray 8-bit", 2, 1, 8, 0, 0, {0, 0x12, 0x34}, {}, {}, {0x12, 0x12, 0x12, 0x34, 0x34, 0x34}},
      {"gray 16-bit", 1, 1, 16, 0, 0, {0, 0x12, 0xAB}, {}, {}, {0x12, 0x12, 0x12}},
      {"gray with tRNS", 1, 1, 8, 0, 0, {0, 7}, {}, {0, 7}, {7, 7, 7}},
      {"gray and alpha", 2, 1, 8, 4, 0, {0, 0x40, 0, 0x80, 0xFF}, {}, {}, {0x40, 0x40, 0x40, 0x80, 0x80, 0x80}},
      {"gray and alpha 16-bit", 1, 1, 16, 4, 0, {0, 0x40, 1, 0, 0}, {}, {}, {0x40, 0x40, 0x40}},
      {"RGB 8-bit", 2, 1, 8, 2, 0, {0, 1, 2, 3, 4, 5, 6}, {}, {}, {3, 2, 1, 6, 5, 4}},
      {"RGB 16-bit", 1, 1, 16, 2, 0, {0, 1, 9, 2, 9, 3, 9}, {}, {}, {3, 2, 1}},
      {"RGBA 8-bit", 1, 1, 8, 6, 0, {0, 10, 20, 30, 0}, {}, {}, {30, 20, 10}},
      {"RGBA 16-bit", 1, 1, 16, 6, 0, {0, 10, 1, 20, 1, 30, 1, 0, 0}, {}, {}, {30, 20, 10}},
      {"palette 1-bit with tRNS", 2, 1, 1, 3, 0, {0, 0x40}, {255, 0, 0, 0, 0, 255}, {0}, {0, 0, 255, 255, 0, 0}},
      {"palette 8-bit", 1, 1, 8, 3, 0, {0, 1}, {1, 2, 3, 4, 5, 6}, {}, {6, 5, 4}},
      {"interlaced gray", 2, 2, 8, 0, 1, {0, 1, 0, 2, 0, 3, 4}, {}, {}, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}},
  };
  for (const TPngCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bitmap;
    ASSERT_EQ(TryDecode(MakePng(c), bitmap), std::nullopt);
    EXPECT_EQ(bitmap.Width(), int(c.width));
    EXPECT_EQ(test::Bytes(bitmap), c.expected);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
  }
}

// Rows of `channels` bytes a pixel, each led by its filter: the five
// filters in turn, then `last_filter` for the last row. Their bytes repeat
// seven bytes of noise, shifted from row to row, so that they deflate to
// far less than a quarter, as the image data read whole must.
TBytes PatternScanlines(std::uint32_t width, std::uint32_t height, std::size_t channels, std::uint8_t last_filter = 4) {
  const std::uint8_t noise[7] = {0x3A, 0xF1, 0x07, 0x9C, 0x62, 0xD8, 0x25};
  TBytes rows;
  for (std::uint32_t y = 0; y < height; ++y) {
    rows.push_back(y + 1 == height ? last_filter : std::uint8_t(y % 5));
    for (std::size_t i = 0; i < width * channels; ++i) rows.push_back(noise[(i + y) % 7]);
  }
  return rows;
}

// A zlib stream of `data` as zlib deflates it at its default level.
TBytes Deflated(const TBytes& data) {
  uLongf size = compressBound(uLong(data.size()));
  TBytes z(size);
  EXPECT_EQ(compress(z.data(), &size, data.data(), uLong(data.size())), Z_OK);
  z.resize(size);
  return z;
}

// The image data of 8-bit RGB and RGBA files that deflate well is read
// whole (gathered from its IDAT chunks, inflated at once, unfiltered by the
// decoder's own loops): it gives what libpng gives, for every filter,
// however the stream is cut into chunks, whatever wrote it; files that
// deflate little are left to libpng.
TEST(PictureFileTest, ReadsWholeImageDataAsLibpngDoes) {
  TPictureFile tile, tile_with_alpha, noise;
  tile.bitmap.SetSize(301, 67);
  for (int y = 0; y < 67; ++y)
    for (int x = 0; x < 3 * 301; ++x) tile.bitmap.ScanLine(y)[x] = std::uint8_t((x % 39) * 53 + (y % 5) * 91 + x / 97);
  tile_with_alpha.bitmap.Assign(tile.bitmap);
  tile_with_alpha.alpha.assign(301 * 67, 0);
  for (std::size_t i = 0; i < tile_with_alpha.alpha.size(); ++i) tile_with_alpha.alpha[i] = std::uint8_t(i % 301 / 3);
  test::MakeNoise(noise.bitmap, 301, 67, 3);
  const TPngCase rgb = {"RGB", 64, 16, 8, 2, 0, PatternScanlines(64, 16, 3), {}, {}, {}};
  const TPngCase rgba = {"RGBA", 64, 16, 8, 6, 0, PatternScanlines(64, 16, 4), {}, {}, {}};
  const TPngCase one_pixel = {"one pixel", 1, 1, 8, 6, 0, {4, 1, 2, 3, 4}, {}, {}, {}};
  const TPngCase one_column = {"one column", 1, 400, 8, 2, 0, PatternScanlines(1, 400, 3), {}, {}, {}};
  const TBytes rgba_stream = Deflated(rgba.scanlines);
  const struct {
    const char* name;
    TBytes png;
  } cases[] = {
      {"RGB, every filter", MakePngOfStream(rgb, Deflated(rgb.scanlines))},
      {"RGBA, every filter", MakePngOfStream(rgba, Deflated(rgba.scanlines))},
      {"RGB, in a chunk per byte", MakePngOfStream(rgb, Deflated(rgb.scanlines), Deflated(rgb.scanlines).size())},
      {"RGBA, in seven chunks", MakePngOfStream(rgba, rgba_stream, 7)},
      {"one column", MakePngOfStream(one_column, Deflated(one_column.scanlines), 3)},
      {"one pixel, stored (left to libpng)", MakePng(one_pixel)},
      {"RGBA, after empty chunks", MakePngOfStream(rgba, rgba_stream, rgba_stream.size() + 39)},
      {"libpng's own writer", AsBytes(EncodePngReference(tile, {}))},
      {"libpng's own writer, alpha", AsBytes(EncodePngReference(tile_with_alpha, {}))},
      {"the strip encoder, alpha", AsBytes(EncodePngStrips(tile_with_alpha, {}, 5))},
      {"noise (left to libpng)", AsBytes(EncodePngStrips(noise, {}, 5))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPictureFile whole, reference;
    DecodePng(c.png, whole);
    DecodePngReference(c.png, reference);
    EXPECT_TRUE(test::SamePixels(whole.bitmap, reference.bitmap));
    EXPECT_EQ(whole.alpha, reference.alpha);
    EXPECT_EQ(RefusalOfFile(c.png), "decoded");
  }
  TPictureFile read;
  DecodePng(AsBytes(EncodePngStrips(tile_with_alpha, {}, 5)), read);
  EXPECT_TRUE(test::SamePixels(read.bitmap, tile_with_alpha.bitmap));
  EXPECT_EQ(read.alpha, tile_with_alpha.alpha);
}

// What reading the image data whole refuses, from memory and from a file:
// each damage a libpng read refuses too, and chunks claiming more than the
// file holds. Up to twice a row's bytes and 64 KiB after the stream's end
// are let through, as libpng lets them (its reads stop there).
TEST(PictureFileTest, RefusesDamagedWholeImageData) {
  const TPngCase rgb = {"RGB", 600, 400, 8, 2, 0, PatternScanlines(600, 400, 3), {}, {}, {}};
  const TBytes stream = Deflated(rgb.scanlines);
  const auto with_rows = [&](TBytes rows) { return MakePngOfStream(rgb, Deflated(rows), 3); };
  TBytes short_rows = rgb.scanlines, long_rows = rgb.scanlines;
  short_rows.pop_back();
  long_rows.push_back(0);
  TBytes damaged_sum = stream, trailing = stream, far_trailing = stream;
  damaged_sum.back() ^= 1;
  trailing.resize(trailing.size() + 100, 0);
  far_trailing.resize(far_trailing.size() + 100'000, 0);
  TBytes crc = MakePngOfStream(rgb, stream, 2);
  crc[Find(crc, "IDAT") + 6] ^= 1;
  TBytes claimed = MakePngOfStream(rgb, stream, 2);
  claimed[Find(claimed, "IDAT") - 2] = 0x7F;  // the first IDAT claims 8 MiB more
  TBytes plte_after = MakePngOfStream(rgb, stream);
  TBytes text_after = plte_after;
  const std::size_t iend = Find(plte_after, "IEND") - 4;
  TBytes chunk;
  AppendChunk(chunk, "PLTE", {1, 2, 3});
  plte_after.insert(plte_after.begin() + std::ptrdiff_t(iend), chunk.begin(), chunk.end());
  chunk.clear();
  AppendChunk(chunk, "tEXt", AsBytes(std::string("Title\0after", 11)));
  text_after.insert(text_after.begin() + std::ptrdiff_t(iend), chunk.begin(), chunk.end());
  TBytes no_end = MakePngOfStream(rgb, stream);
  no_end.resize(no_end.size() - 12);
  const std::pair<TBytes, std::string> cases[] = {
      {MakePngOfStream(rgb, TBytes(stream.begin(), stream.end() - 30), 2), "PNG: the image data is damaged or cut short"},
      {MakePngOfStream(rgb, damaged_sum), "PNG: the image data is damaged or cut short"},
      {with_rows(short_rows), "PNG: the image data ends before the last row"},
      {with_rows(long_rows), "PNG: compressed data continues after the last row"},
      {MakePngOfStream(rgb, far_trailing), "PNG: compressed data continues after the last row"},
      {MakePngOfStream(rgb, Deflated(PatternScanlines(600, 400, 3, 5))), "PNG: row filter 5 is unknown"},
      {MakePngOfStream({"RGB", 5000, 5000, 8, 2, 0, {}, {}, {}, {}}, Deflated(TBytes(1, 0))),
       "PNG: the image data is too short for the picture"},
      {crc, "PNG: IDAT: CRC error"},
      {claimed, "PNG: file is truncated"},
      {plte_after, "PNG: 'PLTE' chunk after the image data"},
      {no_end, "PNG: file is truncated"},
  };
  for (const auto& [data, message] : cases) {
    SCOPED_TRACE(message);
    EXPECT_THAT(RefusalOf(data), StartsWith(message));
    EXPECT_THAT(RefusalOfFile(data), StartsWith(message)) << "read from the file";
  }
  for (const TBytes& accepted : {MakePngOfStream(rgb, trailing), text_after}) {
    EXPECT_EQ(RefusalOf(accepted), "decoded");
    EXPECT_EQ(RefusalOfFile(accepted), "decoded");
  }
}

// Bytes after the end of the compressed stream, in its last IDAT chunk or
// in chunks after it (Pillow's padded_idat.png has two), are skipped with a
// warning, as Pillow and vips skip them, both when the image data is read
// whole and through libpng; past the bound libpng's reads keep (twice the
// last row's bytes and 64 KiB) they are refused by both.
TEST(PictureFileTest, SkipsBytesAfterTheCompressedStreamWithAWarning) {
  const TPngCase gray = {"gray 8-bit", 2, 1, 8, 0, 0, {0, 0x12, 0x34}, {}, {}, {}};
  const TPngCase rgb = {"RGB", 600, 400, 8, 2, 0, PatternScanlines(600, 400, 3), {}, {}, {}};
  const TBytes gray_stream = Stored(gray.scanlines), rgb_stream = Deflated(rgb.scanlines);
  const auto padded = [](TBytes stream, std::size_t bytes) {
    stream.resize(stream.size() + bytes, 0x6D);
    return stream;
  };
  // `png` with an IDAT chunk of `bytes` bytes before its IEND.
  const auto with_idat_after = [](TBytes png, std::size_t bytes) {
    TBytes chunk;
    AppendChunk(chunk, "IDAT", TBytes(bytes, 0x6D));
    png.insert(png.end() - 12, chunk.begin(), chunk.end());
    return png;
  };
  const std::string warning = "PNG: bytes after the end of the compressed image data skipped";
  const struct {
    const char* name;
    TBytes png, clean;
  } skipped[] = {
      {"2 bytes in the chunk", MakePngOfStream(gray, padded(gray_stream, 2)), MakePngOfStream(gray, gray_stream)},
      {"a chunk after", with_idat_after(MakePngOfStream(gray, gray_stream), 100), MakePngOfStream(gray, gray_stream)},
      {"read whole, 100 bytes in the chunk", MakePngOfStream(rgb, padded(rgb_stream, 100), 3),
       MakePngOfStream(rgb, rgb_stream)},
      {"read whole, a chunk after", with_idat_after(MakePngOfStream(rgb, rgb_stream), 100),
       MakePngOfStream(rgb, rgb_stream)},
  };
  for (const auto& c : skipped) {
    SCOPED_TRACE(c.name);
    TPictureFile whole, reference, clean;
    DecodePng(c.png, whole);
    DecodePngReference(c.png, reference);
    DecodePng(c.clean, clean);
    EXPECT_EQ(whole.warnings, std::vector<std::string>{warning});
    EXPECT_EQ(reference.warnings, std::vector<std::string>{warning});
    EXPECT_TRUE(test::SamePixels(whole.bitmap, clean.bitmap));
    EXPECT_TRUE(test::SamePixels(reference.bitmap, clean.bitmap));
    EXPECT_TRUE(clean.warnings.empty());
  }
  for (const TBytes& far : {with_idat_after(MakePngOfStream(gray, gray_stream), 70'000),
                            with_idat_after(MakePngOfStream(rgb, rgb_stream), 70'000)}) {
    EXPECT_EQ(RefusalOf(far), "PNG: compressed data continues after the last row");
    EXPECT_EQ(RefusalOfFile(far), "PNG: compressed data continues after the last row") << "read from the file";
    try {
      TPictureFile reference;
      DecodePngReference(far, reference);
      ADD_FAILURE() << "decoded through libpng";
    } catch (const EPictureError& e) {
      EXPECT_STREQ(e.what(), "PNG: compressed data continues after the last row");
    }
  }
}

// Each IDAT chunk costs libpng the work of a chunk however little it holds:
// a file may hold 65,536 and one more per 64 bytes of the picture's rows
// (4 for these 300), counted before libpng reads any, and is refused past
// that with the numbers.
TEST(PictureFileTest, BoundsTheNumberOfIdatChunks) {
  const TPngCase gray = {"gray 8-bit", 2, 100, 8, 0, 0, PatternScanlines(2, 100, 1), {}, {}, {}};
  const TBytes stream = Stored(gray.scanlines);
  // All chunks but the last are empty.
  EXPECT_EQ(RefusalOf(MakePngOfStream(gray, stream, 65540)), "decoded");
  EXPECT_EQ(RefusalOfFile(MakePngOfStream(gray, stream, 65540)), "decoded");
  const std::string refusal =
      "PNG: more than 65540 IDAT chunks for 300 bytes of rows (at most 65536 and one per 64 bytes of rows)";
  EXPECT_EQ(RefusalOf(MakePngOfStream(gray, stream, 65541)), refusal);
  EXPECT_EQ(RefusalOfFile(MakePngOfStream(gray, stream, 65541)), refusal);
}

// Text and suggested palettes are skipped, never inflated or kept, however
// many there are; their CRC is still checked.
TEST(PictureFileTest, SkipsTextChunksCheckingTheirCrc) {
  const TPngCase c = {"gray 8-bit", 2, 1, 8, 0, 0, {0, 0x12, 0x34}, {}, {}, {}};
  TBytes text_png = MakePng(c);
  TBytes chunks;
  const TBytes compressed = Stored(TBytes(1 << 20, 'a'));
  for (int i = 0; i < 20; ++i) {
    TBytes z = AsBytes(std::string("Comment\0\0", 9));
    z.insert(z.end(), compressed.begin(), compressed.end());
    AppendChunk(chunks, "zTXt", z);
    AppendChunk(chunks, "tEXt", AsBytes(std::string("Title\0a picture", 15)));
  }
  text_png.insert(text_png.begin() + 33, chunks.begin(), chunks.end());  // after the signature and IHDR
  TBitmap bitmap;
  ASSERT_EQ(TryDecode(text_png, bitmap), std::nullopt);
  EXPECT_EQ(test::Bytes(bitmap), TBytes({0x12, 0x12, 0x12, 0x34, 0x34, 0x34}));
  text_png[33 + 8] ^= 1;  // in the first zTXt's data
  EXPECT_EQ(RefusalOf(text_png), "PNG: zTXt: CRC error");
}

// ---------------------------------------------------------------- Files and refusals

TEST(PictureFileTest, TheContentDecidesNotTheName) {
  const std::tuple<const char*, const char*, int> cases[] = {
      {"pictures/coffee-600x400.jpg", "coffee.bmp", 600},
      {"pictures/chelsea-451x300.png", "chelsea.jpg", 451},
      {"bmpsuite/g/rgb24.bmp", "rgb24.png", 127},
  };
  for (const auto& [source, name, width] : cases) {
    SCOPED_TRACE(name);
    const std::string path = TempPath(name);
    WriteBytes(path, ReadBytes(DataPath(source)));
    TBitmap bitmap;
    LoadPicture(path, bitmap);
    EXPECT_EQ(bitmap.Width(), width);
    std::remove(path.c_str());
  }
}

// Only regular files are read, and nothing waits: a FIFO without a writer
// and endless devices are refused at once.
TEST(PictureFileTest, RefusesFilesItCannotRead) {
  const std::string fifo = TempPath("picture-fifo");
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {TempPath("no-such-picture.png"), std::strerror(ENOENT)},
      {testing::TempDir(), std::strerror(EISDIR)},
      {"/dev/zero", "not a regular file"},
      {fifo, "not a regular file"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    TBitmap bitmap;
    try {
      LoadPicture(path, bitmap);
      ADD_FAILURE() << "loaded";
    } catch (const EPictureError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
  std::remove(fifo.c_str());
}

// A descriptor is read to its end; what starts with no known signature is
// refused after its first bytes, the rest left unread.
TEST(PictureFileTest, ReadsOpenDescriptorsDecidingTheKindFirst) {
  const TBytes png = MakePng({"gray 8-bit", 2, 1, 8, 0, 0, {0, 0x12, 0x34}, {}, {}, {}});
  const TBytes text = AsBytes("not a picture, and more text behind it");
  for (const TBytes* bytes : {&png, &text}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], bytes->data(), bytes->size()), ssize_t(bytes->size()));
    close(ends[1]);
    TBitmap bitmap;
    const bool is_png = bytes == &png;
    try {
      ReadPicture(ends[0], bitmap);
      EXPECT_TRUE(is_png);
      EXPECT_EQ(test::Bytes(bitmap), TBytes({0x12, 0x12, 0x12, 0x34, 0x34, 0x34}));
    } catch (const EPictureError& e) {
      EXPECT_FALSE(is_png);
      EXPECT_STREQ(e.what(), "not a BMP, JPEG, PNG, WebP, TIFF, GIF, HEIF or AVIF picture");
      char rest[64];
      EXPECT_EQ(read(ends[0], rest, sizeof rest), ssize_t(text.size() - 12));
    }
    close(ends[0]);
  }
}

// What a pipe holds, read as the tool reads standard input: written from
// another thread, so that more than the pipe's own buffer can pass.
TPictureFile ReadThroughPipe(const TBytes& bytes) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  std::thread writer([&] {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = write(ends[1], bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += std::size_t(n);
    }
    close(ends[1]);
  });
  TPictureFile picture;
  try {
    ReadPicture(ends[0], picture);
  } catch (...) {
    close(ends[0]);
    writer.join();
    throw;
  }
  close(ends[0]);
  writer.join();
  return picture;
}

// A BMP arriving through a pipe is decoded row by row as it comes, with
// the pixels of the same bytes read from memory: a large one, one whose
// pixel data starts past the bytes read to judge it, and an RLE one (read
// whole). Cut short, each is refused as from memory, or, where the stream's
// end comes only as the rows are read, as truncated.
TEST(PictureFileTest, ReadsBmpFromAPipeAsFromMemory) {
  TPictureFile large;
  DecodePicture(ReadBytes(DataPath("pictures/chelsea-451x300.png")), large);
  TStringSink sink;
  EncodeBmp(large, sink);
  const TBytes large_bmp = AsBytes(sink.Take());
  TBytes far_pixels = large_bmp;  // its pixel data moved 6000 bytes on
  far_pixels.insert(far_pixels.begin() + 54, 6000, 0xEE);
  far_pixels[10] = (54 + 6000) & 0xFF, far_pixels[11] = (54 + 6000) >> 8;
  const TBytes rle = ReadBytes(DataPath("bmpsuite/g/pal8rle.bmp"));
  for (const TBytes& bytes : {large_bmp, far_pixels, rle}) {
    for (const std::size_t keep : {bytes.size(), bytes.size() - 1, bytes.size() / 2, kFileHeadBytes + 1}) {
      SCOPED_TRACE(std::to_string(bytes.size()) + " bytes, " + std::to_string(keep) + " kept");
      const TBytes sent = Prefix(bytes, keep);
      std::optional<TPictureFile> expected;
      std::string refusal;
      try {
        expected.emplace();
        DecodePicture(sent, *expected);
      } catch (const EPictureError& e) {
        refusal = e.what();
      }
      try {
        const TPictureFile piped = ReadThroughPipe(sent);
        EXPECT_EQ(refusal, "");
        EXPECT_TRUE(test::SamePixels(piped.bitmap, expected->bitmap));
      } catch (const EPictureError& e) {
        EXPECT_NE(refusal, "");
        EXPECT_THAT(std::string(e.what()), testing::AnyOf(refusal, std::string("BMP: file is truncated")));
      }
    }
  }
}

// Each refusal names its reason, claimed sizes included, and leaves the
// bitmap unchanged; oversized claims are refused before any allocation.
TEST(PictureFileTest, RefusesDamagedForeignAndOversizedData) {
  const TBytes jpeg = ReadBytes(DataPath("pictures/coffee-600x400.jpg"));
  const TBytes png = ReadBytes(DataPath("pictures/chelsea-451x300.png"));
  TBytes png_crc = png;
  png_crc[29] ^= 0x55;  // in the CRC of IHDR
  TBytes ancillary_crc = MakePng({"gray with tRNS", 1, 1, 8, 0, 0, {0, 7}, {}, {0, 7}, {}});
  ancillary_crc[Find(ancillary_crc, "tRNS") + 6] ^= 0x55;
  TBytes png_wide = png;
  png_wide[16] = 0x00, png_wide[17] = 0x01, png_wide[18] = 0x11, png_wide[19] = 0x70;  // 70000 wide
  const std::pair<TBytes, std::string> cases[] = {
      {AsBytes("just some text\n"), "not a BMP, JPEG, PNG, WebP, TIFF, GIF, HEIF or AVIF picture"},
      {{}, "not a BMP, JPEG, PNG, WebP, TIFF, GIF, HEIF or AVIF picture"},
      {Prefix(jpeg, jpeg.size() / 2), "JPEG: file is truncated"},
      {Prefix(png, png.size() / 2), "PNG: file is truncated"},
      {png_crc, "PNG: IHDR: CRC error"},
      {ancillary_crc, "PNG: tRNS: CRC error"},
      {png_wide, "PNG: picture of 70000 x 300 pixels is too large"},
      {WithJpegSize(jpeg, 20000, 20000), "JPEG: picture of 20000 x 20000 pixels is too large"},
      {ProgressiveJpeg(501), "JPEG: more than 500 scans"},
      // Claims are checked against the file before anything is allocated.
      {PngWithClaimedChunk("tEXt", 0x7FFFFFFF), "PNG: 'tEXt' chunk of 2147483647 bytes is too large (at most 16 MiB)"},
      {PngWithClaimedChunk("iCCP", 16 << 20 | 1), "PNG: 'iCCP' chunk of 16777217 bytes is too large"},
      {PngWithClaimedChunk("zTXt", 3000), "PNG: file is truncated"},
      // Compressed data after the last row is refused, inflated or not.
      {PngWithSurplus(1), "PNG: IDAT: Too much image data"},
      {PngWithSurplus(1, true), "PNG: IDAT: incorrect data check"},
      {PngWithSurplus(0, true), "PNG: IDAT: incorrect data check"},
      {PngWithSurplus(200'000), "PNG: compressed data continues after the last row"},
      {PngWithSurplus(200'000, true), "PNG: compressed data continues after the last row"},
  };
  for (const auto& [data, message] : cases) {
    SCOPED_TRACE(message);
    EXPECT_THAT(RefusalOf(data), StartsWith(message));
    if (LooksLikePng(data)) {
      EXPECT_THAT(RefusalOfFile(data), StartsWith(message)) << "read from the file";
    }
  }
}

// ---------------------------------------------------------------- Writing

TEST(PictureFileTest, WrittenPicturesReadBack) {
  const std::pair<TPictureFormat, int> cases[] = {
      {TPictureFormat::Bmp, 0}, {TPictureFormat::Png, 0}, {TPictureFormat::Jpeg, 8}};
  TBitmap original;
  MakeGradient(original);
  for (const auto& [format, tolerance] : cases) {
    SCOPED_TRACE(int(format));
    TBitmap decoded;
    ASSERT_EQ(TryDecode(AsBytes(EncodePicture(original, format, 95)), decoded), std::nullopt);
    ASSERT_EQ(decoded.Width(), original.Width());
    ASSERT_EQ(decoded.Height(), original.Height());
    EXPECT_LE(MaxDifference(decoded, original), tolerance);
    EXPECT_EQ(decoded.PixelFormat(), TPixelFormat::pf24bit);
  }
}

TEST(PictureFileTest, RefusesWhatItCannotWrite) {
  TBitmap empty, small;
  test::MakeSolid(small, 2, 2, clWhite);
  const std::tuple<const TBitmap*, TPictureFormat, int, std::string> cases[] = {
      {&empty, TPictureFormat::Bmp, 90, "BMP: empty picture (0 x 0 pixels)"},
      {&empty, TPictureFormat::Png, 90, "PNG: empty picture (0 x 0 pixels)"},
      {&empty, TPictureFormat::Jpeg, 90, "JPEG: empty picture (0 x 0 pixels)"},
      {&small, TPictureFormat::Jpeg, 0, "JPEG: quality must be 1..100, not 0"},
      {&small, TPictureFormat::Jpeg, 101, "JPEG: quality must be 1..100, not 101"},
  };
  for (const auto& [bitmap, format, quality, message] : cases) {
    SCOPED_TRACE(message);
    try {
      EncodePicture(*bitmap, format, quality);
      ADD_FAILURE() << "written";
    } catch (const EPictureError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

}  // namespace
}  // namespace qb
