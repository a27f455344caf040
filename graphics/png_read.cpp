// PNG reading through libpng: every colour type, bit depth and interlacing
// decoded to 8-bit BGR rows with the alpha beside them.
//
// Choices:
// - Palettes and low-depth gray expand to 8 bits; 16-bit samples keep their
//   high byte; gray becomes three equal channels.
// - Alpha and tRNS transparency go to the alpha plane, the colour channels
//   untouched; gamma is not applied.
// - A CRC error in any chunk, a truncated file and a compressed stream
//   running on after the last row are refused; bytes after the stream's end
//   are skipped with a warning, as Pillow and vips skip them, up to twice
//   the last row's bytes plus 64 KiB, and refused beyond.
// - A chunk other than IDAT may hold at most 16 MiB, checked before libpng
//   allocates it; suggested palettes are skipped, their CRC checked. The
//   IDAT chunks may number at most 65,536 and one more per 64 bytes of the
//   picture's rows: each costs libpng the work of a chunk, however little it
//   holds.
// - The ICC profile (iCCP) and EXIF data (eXIf) are kept, the EXIF
//   orientation read from it; the text chunks (the XMP packet, comments and
//   other texts) are read by png_text.cpp.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/codecs.h"
#include "graphics/png_codec.h"
#include "graphics/quoted.h"

namespace qb {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// What the check of the chunk lengths reads at a time: a few chunk headers
// of a file of small chunks, one of a file of large ones.
constexpr std::size_t kChunkWalkBytes = 64u << 10;
// The most IDAT chunks a file may hold: kMostImageDataChunks, and one more
// per kImageBytesPerChunk bytes of the picture's filtered rows. A writer
// that gives each row a chunk of its own keeps within it.
constexpr std::uint64_t kMostImageDataChunks = 65536;
constexpr std::uint64_t kImageBytesPerChunk = 64;
// File bytes the last row may take beyond twice its own size: the end of the
// zlib stream, its check sum and the framing of the chunks that hold them.
constexpr std::size_t kSurplusSlack = 64u << 10;
// Chunks libpng is not to keep, of which a file may hold any number: text
// (compressed text could make libpng inflate and keep 16 MiB for each),
// which is read by WalkChunks within one bound for all, and suggested
// palettes. libpng skips them, checking their CRC.
constexpr png_byte kUnusedChunks[] = "tEXt\0zTXt\0iTXt\0sPLT";

// A read struct fed from a file, a mebibyte at a time; `info` is null when
// libpng ran out of memory.
struct TPngReader {
  explicit TPngReader(const TFileSource& file) : source(file, kReadBytes) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, StopOnPngError, OnWarning);
    info = png ? png_create_info_struct(png) : nullptr;
    if (info) png_set_read_fn(png, this, Read);
  }
  ~TPngReader() { png_destroy_read_struct(&png, &info, nullptr); }

  // Ignores warnings, which concern ancillary data the decoder does not use,
  // but those about the image data as the last row is read: there libpng's
  // benign errors stop the decoding, but for bytes after the end of the
  // compressed stream, which are noted.
  static void OnWarning(png_structp png, png_const_charp message) {
    auto* reader = static_cast<TPngReader*>(png_get_io_ptr(png));
    if (!reader || !reader->reading_last_row) return;
    if (std::string_view(message).ends_with("Extra compressed data"))
      reader->data_after_stream = true;
    else
      png_error(png, message);
  }

  // Hands libpng the next `size` bytes; running out, or reading past
  // `read_limit`, is an error.
  static void Read(png_structp png, png_bytep out, std::size_t size) {
    auto* reader = static_cast<TPngReader*>(png_get_io_ptr(png));
    TFileReader& source = reader->source;
    if (size > source.Remaining()) png_error(png, "file is truncated");
    if (size > reader->read_limit - source.Position()) png_error(png, "compressed data continues after the last row");
    bool read = true;
    try {
      source.Read(std::span(out, size), "PNG");
    } catch (const EPictureError& e) {
      std::snprintf(reader->errors.message, sizeof reader->errors.message, "%s", e.what() + 5);  // without "PNG: "
      read = false;
    }
    if (!read) png_longjmp(png, 1);
  }

  static constexpr std::size_t kReadBytes = std::size_t(1) << 20;
  TPngErrors errors;
  TFileReader source;
  std::uint64_t read_limit = UINT64_MAX;
  bool reading_last_row = false;
  bool data_after_stream = false;  // the compressed stream ended before its IDAT chunks
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// The big-endian 32-bit integer at `at`; the caller has checked the bounds.
std::uint32_t BigEndian(std::span<const std::uint8_t> data, std::size_t at) {
  return std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 | std::uint32_t(data[at + 2]) << 8 |
         data[at + 3];
}

// Refuses an oversized or empty IHDR claim, with its numbers, before libpng
// allocates anything; libpng's user limits guard the same bound.
void CheckClaimedSize(const TFileSource& file) {
  const std::span<const std::uint8_t> data = file.head;
  if (data.size() >= 24 && std::memcmp(&data[12], "IHDR", 4) == 0)
    CheckPictureSize("PNG", BigEndian(data, 16), BigEndian(data, 20));
}

// The metadata chunks a file holds, whatever libpng makes of them.
struct TMetadataChunks {
  bool icc = false, exif = false;
};

// The bytes of the filtered rows of the picture IHDR describes (without
// interlacing); 0 without IHDR, which libpng then refuses.
std::uint64_t FilteredRowBytes(std::span<const std::uint8_t> head) {
  if (head.size() < 29 || std::memcmp(&head[12], "IHDR", 4) != 0) return 0;
  const std::uint64_t width = BigEndian(head, 16), height = BigEndian(head, 20);
  const unsigned depth = head[24], color_type = head[25];
  const unsigned channels = color_type == 2 ? 3 : color_type == 4 ? 2 : color_type == 6 ? 4 : 1;
  return height * ((width * channels * depth + 7) / 8 + 1);
}

// Refuses a chunk that runs past the end of the file, one other than IDAT
// longer than kMaxPngChunkBytes, before libpng allocates its claimed length,
// and IDAT chunks past the bound on their number; reads the text chunks
// (XMP, comments and other texts). Walks the chunk lengths only; libpng
// checks everything else. Returns which metadata chunks the file holds.
TMetadataChunks WalkChunks(const TFileSource& file, TPictureFile& picture) {
  TMetadataChunks found;
  TFileReader reader(file, kChunkWalkBytes);
  TPngTextBudget texts;
  const std::uint64_t size = file.size;
  const std::uint64_t row_bytes = FilteredRowBytes(file.head);
  const std::uint64_t most_image_data_chunks = kMostImageDataChunks + row_bytes / kImageBytesPerChunk;
  std::uint64_t image_data_chunks = 0;
  for (std::uint64_t at = sizeof kSignature; at + 8 <= size;) {
    std::uint8_t header[8];
    reader.Seek(at);
    reader.Read(header, "PNG");
    const std::uint32_t length = BigEndian(header, 0);
    const std::string_view type(reinterpret_cast<const char*>(&header[4]), 4);
    if (type != "IDAT" && length > kMaxPngChunkBytes)
      throw EPictureError("PNG: " + Quoted(type) + " chunk of " + std::to_string(length) +
                          " bytes is too large (at most 16 MiB)");
    if (length > size - at - 8 || size - at - 8 - length < 4) throw EPictureError("PNG: file is truncated");
    if (type == "IEND") return found;
    if (type == "IDAT" && ++image_data_chunks > most_image_data_chunks)
      throw EPictureError("PNG: more than " + std::to_string(most_image_data_chunks) + " IDAT chunks for " +
                          std::to_string(row_bytes) + " bytes of rows (at most 65536 and one per 64 bytes of rows)");
    found.icc = found.icc || type == "iCCP";
    found.exif = found.exif || type == "eXIf";
    if (IsPngText(type)) ReadPngText(reader, type, length, texts, picture);
    at += std::uint64_t(length) + 12;
  }
  return found;
}

// The data bytes of the IDAT chunks from `at` on, and where the last ends.
struct TImageDataRun {
  std::uint64_t bytes = 0, end = 0;
};
TImageDataRun ImageDataFrom(const TFileSource& file, std::uint64_t at) {
  TFileReader reader(file, kChunkWalkBytes);
  TImageDataRun run{0, at};
  for (std::uint8_t header[8]; run.end + 12 <= file.size; run.end += std::uint64_t(BigEndian(header, 0)) + 12) {
    reader.Seek(run.end);
    reader.Read(header, "PNG");
    if (std::memcmp(&header[4], "IDAT", 4) != 0) break;
    run.bytes += BigEndian(header, 0);
  }
  return run;
}

// Reads the rows, top first, pass by pass for interlaced files. The last call
// reads the last row and ends the compressed stream: for it, benign errors
// (a stream running on after the last row) are errors but bytes after the
// stream's end in its chunk, and the reader stops at twice the row's file
// bytes plus kSurplusSlack.
void ReadRows(TPngReader& reader, std::size_t raw_row_bytes, std::span<std::uint8_t*> rows) {
  const int passes = png_get_interlace_type(reader.png, reader.info) == PNG_INTERLACE_ADAM7 ? 7 : 1;
  for (int pass = 0; pass < passes; ++pass)
    for (std::size_t y = 0; y < rows.size(); ++y) {
      if (pass == passes - 1 && y + 1 == rows.size()) {
        reader.reading_last_row = true;
        reader.read_limit = reader.source.Position() + 2 * raw_row_bytes + kSurplusSlack;
      }
      png_read_row(reader.png, rows[y], nullptr);
    }
  reader.reading_last_row = false;
}

// Refuses IDAT chunks after the one where the compressed stream ended (which
// libpng skips) that end past the reader's limit, and notes them as
// skipped bytes when they hold any; `file` is what the reader reads.
void CheckImageDataAfterStream(TPngReader& reader, const TFileSource& file) {
  const TImageDataRun after = ImageDataFrom(file, reader.source.Position());
  if (after.end > reader.read_limit) throw EPictureError("PNG: compressed data continues after the last row");
  if (after.bytes > 0) reader.data_after_stream = true;
  reader.read_limit = UINT64_MAX;
}

// Whether the file has an alpha channel or tRNS transparency.
bool HasAlpha(png_structp png, png_infop info) {
  return (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
}

// Asks libpng for 8-bit BGR rows, or BGRA when the file has alpha, whatever
// the file holds.
void RequestBgr8(png_structp png, bool alpha) {
  png_set_palette_to_rgb(png);
  png_set_expand_gray_1_2_4_to_8(png);
  if (alpha) png_set_tRNS_to_alpha(png);
  png_set_strip_16(png);
  if (!alpha) png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_interlace_handling(png);
}

// The ICC profile and EXIF data libpng found before the image data.
void ReadMetadata(png_structp png, png_infop info, TPictureFile& picture) {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profile_size = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &profile_size))
    picture.icc_profile.assign(profile, profile + profile_size);
  png_bytep exif = nullptr;
  png_uint_32 exif_size = 0;
  if (png_get_eXIf_1(png, info, &exif_size, &exif)) picture.exif.assign(exif, exif + exif_size);
  picture.orientation = ExifOrientation(picture.exif);
}

// The file's bits per colour sample (a palette's colours have 8), before
// any transformation is asked for.
int FileBitsPerSample(png_structp png, png_infop info) {
  return png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE ? 8 : png_get_bit_depth(png, info);
}

// Decodes the file; `whole_image_data` lets ReadPngImageData read the image
// data of the files it reads, else libpng reads every file.
void DecodePngWith(const TFileSource& file, bool whole_image_data, TPictureFile& picture) {
  CheckClaimedSize(file);
  const TMetadataChunks chunks = WalkChunks(file, picture);
  TPngReader reader(file);
  if (!reader.info) throw EPictureError("PNG: out of memory");
  png_structp png = reader.png;
  png_infop info = reader.info;
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnusedChunks, 4);
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
  std::size_t raw_row_bytes = 0;
  bool alpha = false, whole = false;
  PngGuarded(png, reader.errors, [&] {
    png_read_info(png, info);
    picture.file_bits_per_sample = FileBitsPerSample(png, info);
    raw_row_bytes = png_get_rowbytes(png, info);
    alpha = HasAlpha(png, info);
    whole = whole_image_data && !png_get_valid(png, info, PNG_INFO_tRNS) &&
            ReadsPngImageDataWhole(png_get_bit_depth(png, info), png_get_color_type(png, info),
                                   png_get_interlace_type(png, info));
    RequestBgr8(png, alpha);
    png_read_update_info(png, info);
  });
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const std::size_t channels = alpha ? 4 : 3;
  if (png_get_rowbytes(png, info) != std::size_t(width) * channels)
    throw EPictureError("PNG: libpng does not deliver this picture as 8-bit colour");
  ReadMetadata(png, info, picture);
  // libpng leaves out a damaged profile or EXIF chunk with a warning of its
  // own, which tells the caller nothing.
  if (chunks.icc && picture.icc_profile.empty()) picture.warnings.push_back("PNG: damaged ICC profile left out");
  if (chunks.exif && picture.exif.empty()) picture.warnings.push_back("PNG: damaged EXIF data left out");
  TBitmap& bitmap = picture.bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  if (whole && ReadPngImageData(reader.source, int(width), int(height), alpha, picture)) return;
  bitmap.SetSizeForOverwrite(int(width), int(height));
  std::vector<std::uint8_t> bgra(alpha ? channels * width * height : 0);
  std::vector<std::uint8_t*> rows = RowPointers(bitmap);
  for (png_uint_32 y = 0; alpha && y < height; ++y) rows[y] = &bgra[channels * width * y];
  PngGuarded(png, reader.errors, [&] { ReadRows(reader, raw_row_bytes, rows); });
  CheckImageDataAfterStream(reader, file);
  PngGuarded(png, reader.errors, [&] { png_read_end(png, nullptr); });
  if (reader.data_after_stream) picture.warnings.emplace_back(kDataAfterStreamWarning);
  if (alpha) SplitBgra(bgra.data(), channels * width, picture);
}

}  // namespace

bool LooksLikePng(std::span<const std::uint8_t> data) {
  return data.size() >= sizeof kSignature && std::memcmp(data.data(), kSignature, sizeof kSignature) == 0;
}

void DecodePng(std::span<const std::uint8_t> data, TPictureFile& picture) {
  DecodePngFromFile({data, -1, data.size()}, picture);
}

void DecodePngFromFile(const TFileSource& file, TPictureFile& picture) { DecodePngWith(file, true, picture); }

void DecodePngReference(std::span<const std::uint8_t> data, TPictureFile& picture) {
  DecodePngWith({data, -1, data.size()}, false, picture);
}

}  // namespace qb
