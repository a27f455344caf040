// PNG writing: the file's container and its chunks, 8-bit RGB, or RGBA when
// the picture has alpha, never interlaced.
//
// Choices:
// - libpng writes the signature, IHDR and the metadata chunks (iCCP, eXIf,
//   iTXt for XMP, tEXt, zTXt or iTXt for comments and other texts), the
//   metadata only when the options keep it; a profile
//   libpng finds faulty is left out rather than failing the write.
// - The image data comes from the strip encoder (png_strips.cpp) as one
//   zlib stream, cut here into IDAT chunks of up to 256 KiB, each held
//   until it is full; IEND follows.
// - EncodePngReference is libpng's own writer throughout, the plain
//   reference the strips must agree with pixel for pixel.
#include <png.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/codecs.h"
#include "graphics/png_codec.h"

namespace qb {
namespace {

// The most image data one IDAT chunk holds.
constexpr std::size_t kIdatBytes = 256u << 10;

// A write struct that collects the file in a string; `info` is null when
// libpng ran out of memory.
struct TPngWriter {
  TPngWriter() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, StopOnPngError, IgnorePngWarning);
    info = png ? png_create_info_struct(png) : nullptr;
    if (info) png_set_write_fn(png, this, Write, nullptr);
  }
  ~TPngWriter() { png_destroy_write_struct(&png, &info); }

  // Appends what libpng wrote; out of memory is a libpng error.
  static void Write(png_structp png, png_bytep data, std::size_t size) {
    auto* writer = static_cast<TPngWriter*>(png_get_io_ptr(png));
    bool kept = true;
    try {
      writer->bytes.append(reinterpret_cast<const char*>(data), size);
    } catch (const std::bad_alloc&) {
      kept = false;
    }
    if (!kept) png_error(png, "out of memory");
  }

  TPngErrors errors;
  std::string bytes;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// Hands libpng the metadata to write, unless the options drop it.
void WriteMetadata(png_structp png, png_infop info, const TPictureFile& picture, const TSaveOptions& options) {
  if (!options.keep_metadata) return;
  // A profile libpng finds faulty (such as a known incorrect sRGB profile)
  // is left out with a warning rather than failing the write.
  png_set_benign_errors(png, 1);
  if (!picture.icc_profile.empty())
    png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, picture.icc_profile.data(),
                 png_uint_32(picture.icc_profile.size()));
  const TMetadataRoom room = MetadataRoomOf(TPictureFormat::Png);
  if (!picture.exif.empty() && picture.exif.size() <= room.exif) {
    const std::vector<std::uint8_t> exif = ExifToWrite(picture);
    png_set_eXIf_1(png, info, png_uint_32(exif.size()), const_cast<png_bytep>(exif.data()));
  }
  if (!picture.xmp.empty() && picture.xmp.size() <= room.xmp) {
    // libpng takes the text up to its first zero byte, and copies it.
    std::string xmp(picture.xmp.begin(), picture.xmp.end());
    png_text text{};
    text.compression = PNG_ITXT_COMPRESSION_NONE;
    text.key = const_cast<png_charp>(kXmpKeyword.data());
    text.text = xmp.data();
    text.lang = const_cast<png_charp>("");
    text.lang_key = const_cast<png_charp>("");
    png_set_text(png, info, &text, 1);
  }
  SetPngTexts(png, info, picture);
}

// Checks the picture's size and writes the signature, IHDR and the metadata
// chunks through libpng; 8-bit RGB, or RGBA when the picture has alpha.
void StartPng(TPngWriter& writer, const TPictureFile& picture, const TSaveOptions& options) {
  const TBitmap& bitmap = picture.bitmap;
  CheckPictureSize("PNG", bitmap.Width(), bitmap.Height());
  if (!writer.info) throw EPictureError("PNG: out of memory");
  png_structp png = writer.png;
  png_infop info = writer.info;
  PngGuarded(png, writer.errors, [&] {
    png_set_IHDR(png, info, png_uint_32(bitmap.Width()), png_uint_32(bitmap.Height()), 8,
                 picture.HasAlpha() ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    WriteMetadata(png, info, picture, options);
    png_write_info(png, info);
  });
}

void AppendBigEndian(std::string& out, std::uint32_t value) {
  const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  out.append(bytes, 4);
}

// Writes one chunk into `sink`: its length, `type`, `data` and their CRC.
void WriteChunk(TByteSink& sink, std::string_view type, std::span<const std::uint8_t> data) {
  std::string head;
  AppendBigEndian(head, std::uint32_t(data.size()));
  head.append(type);
  std::uint32_t crc = libdeflate_crc32(0, type.data(), type.size());
  // libdeflate takes a null buffer, as an empty span may have, for a fresh
  // start.
  if (!data.empty()) crc = libdeflate_crc32(crc, data.data(), data.size());
  std::string tail;
  AppendBigEndian(tail, std::uint32_t(crc));
  sink.Write(head);
  sink.Write(data);
  sink.Write(tail);
}

// Takes the zlib stream and writes it into a sink as IDAT chunks of up to
// kIdatBytes, each held until it is full.
class TIdatChunks final : public TByteSink {
 public:
  using TByteSink::Write;
  explicit TIdatChunks(TByteSink& sink) : sink_(sink) { held_.reserve(kIdatBytes); }

  void Write(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      const std::size_t take = std::min(bytes.size(), kIdatBytes - held_.size());
      held_.insert(held_.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(take));
      bytes = bytes.subspan(take);
      if (held_.size() == kIdatBytes) Close();
    }
  }

  void Close() {
    if (held_.empty()) return;
    WriteChunk(sink_, "IDAT", held_);
    held_.clear();
  }

 private:
  TByteSink& sink_;
  std::vector<std::uint8_t> held_;
};

// Writes the PNG file into `sink`: libpng's header and metadata chunks, the
// image data in strips of `strip_rows` rows, the end chunk.
void WritePngStrips(const TPictureFile& picture, const TSaveOptions& options, int strip_rows, TByteSink& sink) {
  TPngWriter writer;
  StartPng(writer, picture, options);
  sink.Write(writer.bytes);
  TIdatChunks chunks(sink);
  WritePngImageData(picture, std::max(strip_rows, 1), chunks);
  chunks.Close();
  WriteChunk(sink, "IEND", {});
}

}  // namespace

std::string EncodePngReference(const TPictureFile& picture, const TSaveOptions& options) {
  TPngWriter writer;
  StartPng(writer, picture, options);
  png_structp png = writer.png;
  const TBitmap& bitmap = picture.bitmap;
  const std::size_t width = std::size_t(bitmap.Width());
  const std::vector<std::uint8_t> bgra = picture.HasAlpha() ? JoinBgra(picture) : std::vector<std::uint8_t>();
  std::vector<std::uint8_t*> rows = ReadOnlyRowPointers(bitmap);
  for (std::size_t y = 0; !bgra.empty() && y < rows.size(); ++y) rows[y] = const_cast<std::uint8_t*>(&bgra[4 * width * y]);
  PngGuarded(png, writer.errors, [&] {
    png_set_bgr(png);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
  });
  return std::move(writer.bytes);
}
std::string EncodePngStrips(const TPictureFile& picture, const TSaveOptions& options, int strip_rows) {
  TStringSink sink;
  WritePngStrips(picture, options, strip_rows, sink);
  return sink.Take();
}

void EncodePng(const TPictureFile& picture, const TSaveOptions& options, TByteSink& sink) {
  WritePngStrips(picture, options, PngStripRows(picture), sink);
}

}  // namespace qb
