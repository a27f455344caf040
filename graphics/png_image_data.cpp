// The image data of 8-bit RGB and RGBA PNG files without interlacing, read
// whole: the IDAT chunks gathered, inflated at once by libdeflate, the rows
// unfiltered and turned into BGR with the alpha beside it. libpng reads the
// chunks before the image data, and every other kind of file
// (png_read.cpp); DecodePngReference reads these files through libpng too,
// the plain reference the tests compare with.
//
// Choices:
// - Only where the compressed data is at most a quarter of the rows'
//   bytes (screenshots, diagrams, smooth pictures, where libdeflate
//   inflates several to twenty times as fast as zlib); grainy photographs,
//   where it gains a third, are left to libpng, which holds a few rows.
// - libdeflate inflates whole buffers only: the compressed data (at most the
//   file's size) is held while the filtered rows (the picture's bytes and
//   one more a row) are made, then freed. The rows are unfiltered in place
//   and moved down into BGR, each once the row below, which reads it, is
//   unfiltered; the block becomes the bitmap's. So the peak is the picture
//   and the compressed data, no more. The filtered rows are allocated only
//   once the IDAT chunks, their lengths checked against the file, hold
//   enough data to fill them (deflate makes at most 1032 bytes of one);
//   both as huge pages where the system offers them, the rows' pages first
//   touched on every core, as a bitmap's are.
// - Every chunk's CRC is checked. After the image data, ancillary chunks are
//   skipped and critical ones other than IEND refused; a file without IEND
//   is truncated.
// - A damaged or cut-short stream (libdeflate tells the two apart only by
//   the rows it holds), one that ends before the last row, one that runs on
//   after it, and more than twice a row's bytes plus 64 KiB after its end,
//   are refused, as the libpng reader refuses them; fewer bytes after its
//   end are skipped with the same warning.
#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/codecs.h"
#include "graphics/pixel_data.h"
#include "graphics/png_codec.h"
#include "graphics/quoted.h"

namespace qb {
namespace {

// What one byte of deflate data can stand for at most: a match of 258 bytes
// coded in two bits.
constexpr std::uint64_t kMostInflatedPerByte = 1032;
// The image data is read whole only when its compressed bytes are at most
// the filtered rows' bytes divided by this.
constexpr std::uint64_t kMostCompressedShare = 4;
// Bytes the compressed data may hold after its end beyond twice a row's
// file bytes (as the libpng reader allows).
constexpr std::size_t kSurplusSlack = 64u << 10;
// What a skipped chunk's CRC is checked through at a time.
constexpr std::size_t kSkipBytes = 64u << 10;

// A chunk's length and type, read from its first eight bytes.
struct TChunkHead {
  std::uint32_t length = 0;
  char type[4] = {};

  std::string_view Type() const { return {type, 4}; }
  bool Is(std::string_view name) const { return Type() == name; }
  // Critical chunks have an upper-case first letter.
  bool Critical() const { return (type[0] & 0x20) == 0; }
};

std::uint32_t BigEndian(const std::uint8_t* data) {
  return std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16 | std::uint32_t(data[2]) << 8 | data[3];
}

// The chunk head at the reader's position; refuses a chunk that runs past
// the end of the file, its CRC included.
TChunkHead ReadChunkHead(TFileReader& reader) {
  std::uint8_t bytes[8];
  if (reader.Remaining() < 12) throw EPictureError("PNG: file is truncated");
  reader.Read(bytes, "PNG");
  TChunkHead head;
  head.length = BigEndian(bytes);
  std::memcpy(head.type, bytes + 4, 4);
  if (head.length > reader.Remaining() - 4) throw EPictureError("PNG: file is truncated");
  return head;
}

// Reads the CRC after a chunk's data and refuses the chunk unless it is
// `crc`, the CRC of its type and data.
void CheckCrc(TFileReader& reader, const TChunkHead& head, std::uint32_t crc) {
  std::uint8_t stored[4];
  reader.Read(stored, "PNG");
  if (BigEndian(stored) != crc) throw EPictureError("PNG: " + std::string(head.Type()) + ": CRC error");
}

std::uint32_t CrcOfType(const TChunkHead& head) { return libdeflate_crc32(0, head.type, 4); }

// The data bytes of the IDAT chunks from the reader's position on (just
// after the first one's head), each length checked against the file; the
// reader is left where it was.
std::uint64_t ImageDataBytes(TFileReader& reader) {
  const std::uint64_t start = reader.Position();
  std::uint64_t total = 0;
  reader.Seek(start - 8);
  for (TChunkHead head = ReadChunkHead(reader); head.Is("IDAT"); head = ReadChunkHead(reader)) {
    total += head.length;
    reader.Seek(reader.Position() + head.length + 4);
  }
  reader.Seek(start);
  return total;
}

// The IDAT chunks from the reader's position on, their data joined, each
// CRC checked; the reader is left after the last of them.
PixelBytes GatherImageData(TFileReader& reader) {
  // At most the file's size: every length was checked against it.
  PixelBytes data(ImageDataBytes(reader));
  reader.Seek(reader.Position() - 8);
  std::size_t at = 0;
  for (TChunkHead head = ReadChunkHead(reader); head.Is("IDAT"); head = ReadChunkHead(reader)) {
    const std::span<std::uint8_t> part(data.data() + at, head.length);
    reader.Read(part, "PNG");
    // libdeflate takes a null buffer, as an empty vector may have, for a
    // fresh start.
    CheckCrc(reader, head, part.empty() ? CrcOfType(head) : libdeflate_crc32(CrcOfType(head), part.data(), part.size()));
    at += head.length;
  }
  reader.Seek(reader.Position() - 8);
  return data;
}

// Reads the chunks after the image data up to IEND, checking their CRCs;
// a critical chunk other than IEND is refused.
void ReadChunksAfterImageData(TFileReader& reader) {
  std::vector<std::uint8_t> piece(kSkipBytes);
  for (;;) {
    const TChunkHead head = ReadChunkHead(reader);
    if (head.Critical() && !head.Is("IEND"))
      throw EPictureError("PNG: " + Quoted(head.Type()) + " chunk after the image data");
    std::uint32_t crc = CrcOfType(head);
    for (std::uint32_t left = head.length; left > 0;) {
      const std::size_t take = std::min<std::size_t>(left, piece.size());
      reader.Read(std::span(piece.data(), take), "PNG");
      crc = libdeflate_crc32(crc, piece.data(), take);
      left -= std::uint32_t(take);
    }
    CheckCrc(reader, head, crc);
    if (head.Is("IEND")) return;
  }
}

// Inflates the zlib stream `compressed` into `filtered`, which it must fill
// exactly; the stream may be followed by at most `surplus` bytes, and
// returns how many follow it.
std::size_t Inflate(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> filtered, std::size_t surplus) {
  const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!inflater) throw EPictureError("PNG: out of memory");
  std::size_t used = 0, made = 0;
  const libdeflate_result result = libdeflate_zlib_decompress_ex(
      inflater.get(), compressed.data(), compressed.size(), filtered.data(), filtered.size(), &used, &made);
  if (result == LIBDEFLATE_INSUFFICIENT_SPACE || (result == LIBDEFLATE_SUCCESS && compressed.size() - used > surplus))
    throw EPictureError("PNG: compressed data continues after the last row");
  if (result != LIBDEFLATE_SUCCESS) throw EPictureError("PNG: the image data is damaged or cut short");
  if (made != filtered.size()) throw EPictureError("PNG: the image data ends before the last row");
  return compressed.size() - used;
}

// Undoes `filter` on `row` of `bytes` bytes in place, `above` the row above
// it unfiltered; the first pixel, which has no left neighbour, apart.
template <TFilter filter, std::size_t bpp>
void UnfilterAs(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes) {
  for (std::size_t i = 0; i < bpp; ++i) row[i] = std::uint8_t(row[i] + Predicted<filter>(0, above[i], 0));
  for (std::size_t i = bpp; i < bytes; ++i)
    row[i] = std::uint8_t(row[i] + Predicted<filter>(row[i - bpp], above[i], above[i - bpp]));
}

// Undoes the filter `filter` names on `row` in place.
template <std::size_t bpp>
void Unfilter(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes) {
  switch (filter) {
    case kNone: return;
    case kSub: return UnfilterAs<kSub, bpp>(row, above, bytes);
    case kUp: return UnfilterAs<kUp, bpp>(row, above, bytes);
    case kAverage: return UnfilterAs<kAverage, bpp>(row, above, bytes);
    case kPaeth: return UnfilterAs<kPaeth, bpp>(row, above, bytes);
    default: throw EPictureError("PNG: row filter " + std::to_string(filter) + " is unknown");
  }
}

// Writes the pixel at `in` (RGB or RGBA, `bpp` bytes) at `out` as BGR, the
// alpha into `alpha`. `out` may lie before `in`, even overlap it: the bytes
// are read before any is written.
template <std::size_t bpp>
[[gnu::always_inline]] inline void ToBgr(const std::uint8_t* in, std::uint8_t* out, std::uint8_t* alpha) {
  const std::uint8_t red = in[0], green = in[1], blue = in[2];
  if constexpr (bpp == 4) *alpha = in[3];
  out[0] = blue;
  out[1] = green;
  out[2] = red;
}

// Turns the unfiltered row at `in` into the BGR row at `out`, which lies
// before it or at it (the row's pixels move down, each read before the
// bytes it lands on are written), its alpha into `alpha` when `bpp` is 4.
template <std::size_t bpp>
void RowToBgr(const std::uint8_t* in, std::uint8_t* out, std::size_t width, std::uint8_t* alpha) {
  for (std::size_t x = 0; x < width; ++x) ToBgr<bpp>(in + bpp * x, out + 3 * x, bpp == 4 ? alpha + x : nullptr);
}

// Unfilters the rows of `filtered` (each its filter byte, then `bpp` bytes
// a pixel) in place and moves them, as the bitmap's BGR rows, to its start,
// alpha (when `bpp` is 4) into `alpha`. A row is moved once the row below
// it, which reads it, is unfiltered; the rows only ever move down, onto
// bytes already used.
template <std::size_t bpp>
void UnfilterRows(std::span<std::uint8_t> filtered, std::size_t width, std::size_t height, std::uint8_t* alpha) {
  const std::size_t bytes = width * bpp, stride = bytes + 1;
  const std::vector<std::uint8_t> zeros(bytes);
  std::uint8_t* data = filtered.data();
  const auto alpha_row = [&](std::size_t y) { return bpp == 4 ? alpha + y * width : nullptr; };
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* row = data + y * stride + 1;
    Unfilter<bpp>(row[-1], row, y > 0 ? row - stride : zeros.data(), bytes);
    if (y > 0) RowToBgr<bpp>(row - stride, data + (y - 1) * 3 * width, width, alpha_row(y - 1));
  }
  if (height > 0)
    RowToBgr<bpp>(data + (height - 1) * stride + 1, data + (height - 1) * 3 * width, width, alpha_row(height - 1));
}

}  // namespace

bool ReadsPngImageDataWhole(int bit_depth, int color_type, int interlace_type) {
  return bit_depth == 8 && (color_type == PNG_COLOR_TYPE_RGB || color_type == PNG_COLOR_TYPE_RGB_ALPHA) &&
         interlace_type == PNG_INTERLACE_NONE;
}

bool ReadPngImageData(TFileReader& reader, int width, int height, bool alpha, TPictureFile& picture) {
  const std::size_t bpp = alpha ? 4 : 3;
  const std::size_t row_bytes = std::size_t(width) * bpp + 1;
  const std::uint64_t filtered_bytes = std::uint64_t(row_bytes) * std::uint64_t(height);
  if (kMostCompressedShare * ImageDataBytes(reader) > filtered_bytes) return false;
  PixelBytes compressed = GatherImageData(reader);
  ReadChunksAfterImageData(reader);
  if (filtered_bytes > kMostInflatedPerByte * compressed.size())
    throw EPictureError("PNG: the image data is too short for the picture");
  std::shared_ptr<PixelData> filtered = NewPixels(filtered_bytes);
  PixelBytes& rows = filtered->bytes;
  const bool data_after_stream = Inflate(compressed, rows, 2 * row_bytes + kSurplusSlack) > 0;
  compressed = PixelBytes();
  std::vector<std::uint8_t> alpha_plane(alpha ? std::size_t(width) * std::size_t(height) : 0);
  if (alpha)
    UnfilterRows<4>(rows, std::size_t(width), std::size_t(height), alpha_plane.data());
  else
    UnfilterRows<3>(rows, std::size_t(width), std::size_t(height), nullptr);
  AdoptPixels(picture.bitmap, width, height, std::move(filtered));
  picture.alpha = std::move(alpha_plane);
  if (data_after_stream) picture.warnings.emplace_back(kDataAfterStreamWarning);
  return true;
}

}  // namespace qb
