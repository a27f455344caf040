// BMP: our own reader for Windows and OS/2 bitmaps, standing in for the
// Windows loader, and a writer of 24-bit bottom-up files (32-bit with an
// alpha mask for pictures with alpha).
//
// Reader choices:
// - 16- and 32-bit channels of n bits widen to 8 bits by rounding
//   v × 255 / (2^n − 1); an empty colour mask reads as 0.
// - Alpha is read only where bit fields give an alpha mask (in a header of
//   56 bytes or more, or after the header with BI_ALPHABITFIELDS) that is
//   one run of bits apart from the colour masks; otherwise the fourth byte
//   of a 32-bit pixel is ignored, as Windows does.
// - Palette indices beyond the palette read as black.
// - Pixels an RLE stream skips (delta, early end of line or of bitmap) take
//   palette colour 0.
// - The file size, image size, resolution and important-colour fields are
//   ignored, as Windows does.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/codecs.h"

namespace qb {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kV4HeaderSize = 108;
// How much of a file's pixel data a load reads at a time.
constexpr std::size_t kRowReadBytes = std::size_t(1) << 20;

// Compression codes of the Windows info header.
constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitFields = 3, kBiAlphaBitFields = 6;

// OS/2 1.x (12 bytes, 3-byte palette entries), OS/2 2.x (16..64 bytes) or
// Windows (40, 52, 56, 108 or 124 bytes).
enum class THeaderKind { Core, Os2, Windows };

// Blue, green, red.
using TPalette = std::array<std::array<std::uint8_t, 3>, 256>;

// What the headers say about the pixels, once checked.
struct TLayout {
  THeaderKind kind = THeaderKind::Windows;
  std::int64_t width = 0, height = 0;
  bool top_down = false;
  int bit_count = 0;
  std::uint32_t compression = kBiRgb;
  std::array<std::uint32_t, 3> masks{};  // red, green, blue
  std::uint32_t alpha_mask = 0;          // 0: no alpha
  std::size_t palette_offset = 0, palette_entry_size = 4, palette_colors = 0;
  std::size_t pixel_offset = 0;
};

// Throws the refusal, prefixed with the format's name.
[[noreturn]] void Refuse(const std::string& reason) { throw EPictureError("BMP: " + reason); }

// A mask as eight hex digits, e.g. 0x0000F800.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The little-endian unsigned integer in the `count` bytes at `bytes`; the
// caller has checked that they lie inside the file.
std::uint32_t LittleEndian(const std::uint8_t* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// The width (0) or height (1) field: unsigned 16 bits in an OS/2 1.x
// header, signed 32 bits in the others.
std::int64_t Dimension(std::span<const std::uint8_t> data, int which, bool core) {
  const std::size_t at = kFileHeaderSize + 4;
  if (core) return LittleEndian(&data[at + 2 * which], 2);
  return std::int32_t(LittleEndian(&data[at + 4 * which], 4));
}

// The kind of info header of `size` bytes; unknown sizes are refused.
THeaderKind KindOfHeader(std::uint32_t size) {
  if (size == 12) return THeaderKind::Core;
  if (size == 40 || size == 52 || size == 56 || size == 108 || size == 124) return THeaderKind::Windows;
  if (size >= 16 && size <= 64) return THeaderKind::Os2;
  Refuse("unsupported header size " + std::to_string(size));
}

// Refuses a compression code this reader does not decode, naming the known
// ones.
[[noreturn]] void RefuseCompression(THeaderKind kind, std::uint32_t code) {
  const char* name = nullptr;
  if (kind == THeaderKind::Os2) name = code == 3 ? "OS/2 Huffman 1D" : code == 4 ? "OS/2 RLE24" : nullptr;
  if (kind == THeaderKind::Windows) name = code == 4 ? "embedded JPEG" : code == 5 ? "embedded PNG" : nullptr;
  Refuse("unsupported compression " + std::to_string(code) + (name ? std::string(" (") + name + ")" : ""));
}

bool HasBitFields(const TLayout& layout) {
  return layout.compression == kBiBitFields || layout.compression == kBiAlphaBitFields;
}

bool IsRle(const TLayout& layout) { return layout.compression == kBiRle8 || layout.compression == kBiRle4; }

// Refuses combinations of bit count, compression and orientation that no
// BMP may have.
void CheckEncoding(const TLayout& layout) {
  const std::uint32_t c = layout.compression;
  const bool known = c == kBiRgb || c == kBiRle8 || c == kBiRle4 ||
                     (layout.kind == THeaderKind::Windows && (c == kBiBitFields || c == kBiAlphaBitFields));
  if (!known) RefuseCompression(layout.kind, c);
  const int bits = layout.bit_count;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    Refuse("unsupported bit count " + std::to_string(bits));
  if (c == kBiRle8 && bits != 8) Refuse("RLE8 needs 8 bits per pixel, not " + std::to_string(bits));
  if (c == kBiRle4 && bits != 4) Refuse("RLE4 needs 4 bits per pixel, not " + std::to_string(bits));
  if (HasBitFields(layout) && bits != 16 && bits != 32)
    Refuse("bit fields need 16 or 32 bits per pixel, not " + std::to_string(bits));
  if (IsRle(layout) && layout.top_down) Refuse("RLE pictures cannot be top-down");
}

// Refuses masks that are not one run of bits inside the pixel, or that
// overlap.
void CheckMasks(const std::array<std::uint32_t, 3>& masks, int bit_count) {
  std::uint32_t seen = 0;
  for (std::uint32_t mask : masks) {
    if (bit_count == 16 && mask > 0xFFFF) Refuse("bit field mask " + Hex(mask) + " exceeds 16 bits");
    const std::uint32_t run = mask ? mask >> std::countr_zero(mask) : 0;
    if ((run & (run + 1)) != 0) Refuse("bit field mask " + Hex(mask) + " is not contiguous");
    if ((mask & seen) != 0) Refuse("bit field masks overlap");
    seen |= mask;
  }
}

// `mask` when it can serve as the alpha mask: one run of bits inside the
// pixel, apart from the colour masks; else 0.
std::uint32_t UsableAlphaMask(std::uint32_t mask, const TLayout& layout) {
  const std::uint32_t run = mask ? mask >> std::countr_zero(mask) : 0;
  const bool inside = layout.bit_count == 32 || mask <= 0xFFFF;
  const bool apart = (mask & (layout.masks[0] | layout.masks[1] | layout.masks[2])) == 0;
  return inside && apart && (run & (run + 1)) == 0 ? mask : 0;
}

// Reads the colour masks (from the header, after it, or the defaults of
// 5-5-5 and 8-8-8) and returns where the palette starts.
std::size_t ReadMasks(const TFileSource& file, std::size_t header_end, TLayout& layout) {
  const std::span<const std::uint8_t> data = file.head;
  if (!HasBitFields(layout)) {
    layout.masks = layout.bit_count == 16 ? std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                                          : std::array<std::uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};
    return header_end;
  }
  const bool in_header = header_end - kFileHeaderSize >= 52;
  const std::size_t at = in_header ? kFileHeaderSize + kInfoHeaderSize : header_end;
  const std::size_t end = in_header ? header_end : at + (layout.compression == kBiAlphaBitFields ? 16 : 12);
  if (end > file.size) Refuse("file is truncated in the bit fields");
  for (std::size_t i = 0; i < 3; ++i) layout.masks[i] = LittleEndian(&data[at + 4 * i], 4);
  CheckMasks(layout.masks, layout.bit_count);
  if (end - at >= 16) layout.alpha_mask = UsableAlphaMask(LittleEndian(&data[at + 12], 4), layout);
  return end;
}

// Sizes the palette: a colour count the header states must fit in the
// file; the colours used (2^bits when it states none) stop at 2^bits, at
// the pixel data and at the end of the file.
void SizePalette(const TFileSource& file, std::uint32_t colors_used, TLayout& layout) {
  const std::size_t entry = layout.palette_entry_size;
  if (colors_used > (file.size - layout.palette_offset) / entry)
    Refuse("palette of " + std::to_string(colors_used) + " colours runs past the end of the file");
  const std::uint64_t all = layout.bit_count <= 8 ? std::uint64_t(1) << layout.bit_count : 0;
  const std::uint64_t declared = colors_used ? colors_used : all;
  const std::uint64_t room = (std::min<std::uint64_t>(layout.pixel_offset, file.size) - layout.palette_offset) / entry;
  layout.palette_colors = std::size_t(std::min({declared, all, room}));
}

// Reads and checks the file and info headers, refusing oversized pictures
// before any pixel memory exists.
TLayout ReadLayout(const TFileSource& file) {
  const std::span<const std::uint8_t> data = file.head;
  if (file.size < kFileHeaderSize + 4) Refuse("file is truncated in the header");
  const std::uint32_t header_size = LittleEndian(&data[kFileHeaderSize], 4);
  TLayout layout;
  layout.kind = KindOfHeader(header_size);
  const std::size_t header_end = kFileHeaderSize + header_size;
  if (header_end > file.size) Refuse("file is truncated in the header");
  const bool core = layout.kind == THeaderKind::Core;
  layout.width = Dimension(data, 0, core);
  const std::int64_t height = Dimension(data, 1, core);
  const std::size_t planes_at = kFileHeaderSize + (core ? 8 : 12);
  const std::uint32_t planes = LittleEndian(&data[planes_at], 2);
  layout.bit_count = int(LittleEndian(&data[planes_at + 2], 2));
  layout.compression = header_size >= 20 ? LittleEndian(&data[kFileHeaderSize + 16], 4) : kBiRgb;
  const std::uint32_t colors_used = header_size >= 36 ? LittleEndian(&data[kFileHeaderSize + 32], 4) : 0;
  layout.top_down = height < 0;
  layout.height = height < 0 ? -height : height;
  layout.pixel_offset = LittleEndian(&data[10], 4);
  layout.palette_entry_size = core ? 3 : 4;

  if (planes != 1) Refuse("planes must be 1, not " + std::to_string(planes));
  if (layout.width < 0) Refuse("negative width " + std::to_string(layout.width));
  CheckEncoding(layout);
  CheckPictureSize("BMP", layout.width, layout.height);
  layout.palette_offset = ReadMasks(file, header_end, layout);
  if (layout.pixel_offset < layout.palette_offset)
    Refuse("pixel data offset " + std::to_string(layout.pixel_offset) + " lies inside the headers");
  SizePalette(file, colors_used, layout);
  return layout;
}

// The palette, padded with black to 256 colours.
TPalette ReadPalette(std::span<const std::uint8_t> data, const TLayout& layout) {
  TPalette palette{};
  for (std::size_t i = 0; i < layout.palette_colors; ++i)
    std::memcpy(palette[i].data(), &data[layout.palette_offset + i * layout.palette_entry_size], 3);
  return palette;
}

// The pixel format a bitmap of a checked bit count reports.
TPixelFormat FormatOfBitCount(int bit_count) {
  switch (bit_count) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 16: return TPixelFormat::pf16bit;
    case 24: return TPixelFormat::pf24bit;
    default: return TPixelFormat::pf32bit;
  }
}

// One colour channel of a 16- or 32-bit pixel, widened to 8 bits by
// rounding v × 255 / max.
class TChannel {
 public:
  explicit TChannel(std::uint32_t mask)
      : mask_(mask), shift_(mask ? std::countr_zero(mask) : 0), max_(mask ? mask >> shift_ : 0) {}
  // The channel's 8-bit value in `pixel`; 0 for an empty mask.
  std::uint8_t Of(std::uint32_t pixel) const {
    if (max_ == 0) return 0;
    return std::uint8_t((std::uint64_t((pixel & mask_) >> shift_) * 255 + max_ / 2) / max_);
  }

 private:
  std::uint32_t mask_;
  int shift_;
  std::uint64_t max_;
};

// Decodes the stored rows of an uncompressed picture.
class TRowDecoder {
 public:
  TRowDecoder(const TLayout& layout, const TPalette& palette)
      : layout_(layout),
        palette_(palette),
        red_(layout.masks[0]),
        green_(layout.masks[1]),
        blue_(layout.masks[2]),
        alpha_(layout.alpha_mask) {}

  // Decodes the stored row `in` into the bitmap row `out` and, when the
  // layout has an alpha mask, the alpha row `alpha`.
  void Decode(const std::uint8_t* in, std::uint8_t* out, std::uint8_t* alpha) const {
    const int width = int(layout_.width);
    if (layout_.bit_count <= 8)
      DecodeIndexed(in, width, out);
    else if (layout_.bit_count == 24)
      std::memcpy(out, in, std::size_t(width) * 3);
    else
      DecodeMasked(in, width, out, alpha);
  }

 private:
  void DecodeMasked(const std::uint8_t* in, int width, std::uint8_t* out, std::uint8_t* alpha) const {
    const int bytes = layout_.bit_count / 8;
    for (int x = 0; x < width; ++x, out += 3) {
      const std::uint32_t pixel = LittleEndian(in + x * bytes, bytes);
      out[0] = blue_.Of(pixel);
      out[1] = green_.Of(pixel);
      out[2] = red_.Of(pixel);
      if (alpha) alpha[x] = alpha_.Of(pixel);
    }
  }

  // Bits are packed from the high end of each byte.
  void DecodeIndexed(const std::uint8_t* in, int width, std::uint8_t* out) const {
    const int bits = layout_.bit_count;
    const int index_mask = (1 << bits) - 1;
    for (int x = 0; x < width; ++x, out += 3) {
      const std::size_t bit = std::size_t(x) * bits;
      const int index = (in[bit / 8] >> (8 - bits - int(bit % 8))) & index_mask;
      std::memcpy(out, palette_[index].data(), 3);
    }
  }

  const TLayout& layout_;
  const TPalette& palette_;
  TChannel red_, green_, blue_, alpha_;
};

// The bytes of one row's pixels, without padding: all the last row needs.
std::uint64_t PackedRowBytes(const TLayout& layout) { return (std::uint64_t(layout.width) * layout.bit_count + 7) / 8; }

// The bytes of one stored row, padded to four.
std::uint64_t StoredRowBytes(const TLayout& layout) {
  return (std::uint64_t(layout.width) * layout.bit_count + 31) / 32 * 4;
}

// Refuses a file too short for its uncompressed rows (the last row may omit
// its padding).
void CheckPixelDataPresent(std::uint64_t file_size, const TLayout& layout) {
  const std::uint64_t needed = StoredRowBytes(layout) * std::uint64_t(layout.height - 1) + PackedRowBytes(layout);
  const std::uint64_t present = file_size > layout.pixel_offset ? file_size - layout.pixel_offset : 0;
  if (needed > present)
    Refuse("file is truncated in the pixel data (" + std::to_string(present) + " of " + std::to_string(needed) +
           " bytes)");
}

// Decodes uncompressed rows, bottom-up unless the header said top-down;
// `stored_row(i)` gives the i-th row as the file stores it.
template <class StoredRow>
void DecodeUncompressed(const TLayout& layout, const TPalette& palette, TPictureFile& picture, StoredRow&& stored_row) {
  const TRowDecoder decoder(layout, palette);
  const int height = int(layout.height);
  for (int i = 0; i < height; ++i) {
    const int y = layout.top_down ? i : height - 1 - i;
    std::uint8_t* alpha = picture.HasAlpha() ? &picture.alpha[std::size_t(layout.width) * std::size_t(y)] : nullptr;
    decoder.Decode(stored_row(i), picture.bitmap.ScanLine(y), alpha);
  }
}

// Sizes the picture for `layout` and checks its pixel data is all there.
void StartPicture(const TLayout& layout, std::uint64_t file_size, TPictureFile& picture) {
  if (!IsRle(layout)) CheckPixelDataPresent(file_size, layout);
  TBitmap& bitmap = picture.bitmap;
  if (IsRle(layout))
    bitmap.SetSize(int(layout.width), int(layout.height));
  else
    bitmap.SetSizeForOverwrite(int(layout.width), int(layout.height));
  if (layout.alpha_mask) picture.alpha.resize(std::size_t(layout.width) * std::size_t(layout.height));
  bitmap.SetPixelFormat(FormatOfBitCount(layout.bit_count));
}

// Decodes an RLE8 or RLE4 stream, bottom row first. Runs that cross the end
// of a row, moves outside the picture, data past the last row and a stream
// without its end-of-bitmap code are refused.
class TRleDecoder {
 public:
  TRleDecoder(std::span<const std::uint8_t> stream, const TLayout& layout, const TPalette& palette, TBitmap& bitmap)
      : stream_(stream),
        width_(layout.width),
        height_(layout.height),
        bits_(layout.bit_count),
        palette_(palette),
        bitmap_(bitmap) {}

  // Runs the stream to its end-of-bitmap code.
  void Decode() {
    for (;;) {
      const int count = Next(), code = Next();
      if (count > 0) {
        Encoded(count, std::uint8_t(code));
      } else if (code == 0) {
        EndOfLine();
      } else if (code == 1) {
        return;
      } else if (code == 2) {
        Delta();
      } else {
        Absolute(code);
      }
    }
  }

 private:
  // The next byte of the stream; running out is refused.
  std::uint8_t Next() {
    if (at_ >= stream_.size()) Refuse("RLE data is truncated");
    return stream_[at_++];
  }

  // Pixel i of a run whose bytes hold one (RLE8) or two (RLE4) indices.
  std::uint8_t IndexIn(std::uint8_t byte, int i) const {
    if (bits_ == 8) return byte;
    return i % 2 ? byte & 0x0F : byte >> 4;
  }

  // Where the next `count` pixels of the current row go; moves past them.
  std::uint8_t* Claim(int count) {
    if (y_ >= height_) Refuse("RLE data runs past the last row");
    if (x_ + count > width_)
      Refuse("RLE run of " + std::to_string(count) + " pixels at x " + std::to_string(x_) + " crosses the right edge");
    std::uint8_t* out = bitmap_.ScanLine(int(height_ - 1 - y_)) + 3 * x_;
    x_ += count;
    return out;
  }

  // Colours pixel i of a claimed run with palette entry `index`.
  void Put(std::uint8_t* out, int i, int index) const { std::memcpy(out + 3 * i, palette_[index].data(), 3); }

  // `count` pixels repeating the one or two indices of `value`.
  void Encoded(int count, std::uint8_t value) {
    std::uint8_t* out = Claim(count);
    for (int i = 0; i < count; ++i) Put(out, i, IndexIn(value, i));
  }

  // A literal run of `count` pixels, padded to a 16-bit boundary.
  void Absolute(int count) {
    std::uint8_t* out = Claim(count);
    std::uint8_t byte = 0;
    for (int i = 0; i < count; ++i) {
      if (bits_ == 8 || i % 2 == 0) byte = Next();
      Put(out, i, IndexIn(byte, i));
    }
    const int bytes = bits_ == 8 ? count : (count + 1) / 2;
    if (bytes % 2) Next();
  }

  // Moves to the start of the next row up.
  void EndOfLine() {
    if (y_ >= height_) Refuse("RLE data runs past the last row");
    x_ = 0;
    ++y_;
  }

  // Moves right and up by the next two bytes, staying inside the picture.
  void Delta() {
    const int dx = Next(), dy = Next();
    if (x_ + dx > width_ || y_ + dy >= height_) Refuse("RLE delta moves outside the picture");
    x_ += dx;
    y_ += dy;
  }

  std::span<const std::uint8_t> stream_;
  std::size_t at_ = 0;
  std::int64_t x_ = 0, y_ = 0;
  std::int64_t width_, height_;
  int bits_;
  const TPalette& palette_;
  TBitmap& bitmap_;
};

// Stores `value` little-endian in the `bytes` bytes at `at`.
void PutLittleEndian(std::string& out, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = char(value >> (8 * i));
}

// The fields of a BITMAPV4HEADER for blue-green-red-alpha pixels: bit
// fields, the four masks and the sRGB colour space.
void PutAlphaFields(std::string& out) {
  PutLittleEndian(out, kFileHeaderSize + 16, kBiBitFields, 4);
  const std::uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  for (std::size_t i = 0; i < 4; ++i) PutLittleEndian(out, kFileHeaderSize + kInfoHeaderSize + 4 * i, masks[i], 4);
  PutLittleEndian(out, kFileHeaderSize + kInfoHeaderSize + 16, 0x73524742, 4);  // 'sRGB'
}

}  // namespace

bool LooksLikeBmp(std::span<const std::uint8_t> data) { return data.size() >= 2 && data[0] == 'B' && data[1] == 'M'; }

void DecodeBmp(std::span<const std::uint8_t> data, TPictureFile& picture) {
  const TLayout layout = ReadLayout({data, -1, data.size()});
  const TPalette palette = ReadPalette(data, layout);
  StartPicture(layout, data.size(), picture);
  if (IsRle(layout)) {
    picture.bitmap.Fill(RGB(palette[0][2], palette[0][1], palette[0][0]));
    TRleDecoder(data.subspan(std::min(layout.pixel_offset, data.size())), layout, palette, picture.bitmap).Decode();
  } else {
    const std::uint64_t stride = StoredRowBytes(layout);
    DecodeUncompressed(layout, palette, picture, [&](int i) { return &data[layout.pixel_offset + i * stride]; });
  }
}

bool DecodeBmpFromFile(const TFileSource& file, TPictureFile& picture) {
  const TLayout layout = ReadLayout(file);
  if (IsRle(layout)) return false;
  const TPalette palette = ReadPalette(file.head, layout);
  StartPicture(layout, file.size, picture);
  TFileReader reader(file, kRowReadBytes);
  reader.Seek(layout.pixel_offset);
  const std::size_t stride = std::size_t(StoredRowBytes(layout));
  const std::size_t last_row = std::size_t(PackedRowBytes(layout));
  std::vector<std::uint8_t> row(stride);
  DecodeUncompressed(layout, palette, picture, [&](int i) {
    reader.Read(std::span(row).first(i + 1 == int(layout.height) ? last_row : stride), "BMP");
    return row.data();
  });
  return true;
}

void EncodeBmp(const TPictureFile& picture, TByteSink& sink) {
  const TBitmap& bitmap = picture.bitmap;
  CheckPictureSize("BMP", bitmap.Width(), bitmap.Height());
  const bool alpha = picture.HasAlpha();
  const std::size_t width = std::size_t(bitmap.Width()), height = std::size_t(bitmap.Height());
  const std::size_t pixel_bytes = alpha ? 4 : 3;
  const std::size_t stride = (pixel_bytes * width + 3) / 4 * 4;
  const std::size_t header_size = alpha ? kV4HeaderSize : kInfoHeaderSize;
  const std::size_t pixel_offset = kFileHeaderSize + header_size;
  std::string header(pixel_offset, '\0');
  header[0] = 'B';
  header[1] = 'M';
  PutLittleEndian(header, 2, std::uint32_t(pixel_offset + stride * height), 4);
  PutLittleEndian(header, 10, std::uint32_t(pixel_offset), 4);
  PutLittleEndian(header, 14, std::uint32_t(header_size), 4);
  PutLittleEndian(header, 18, std::uint32_t(width), 4);
  PutLittleEndian(header, 22, std::uint32_t(height), 4);
  PutLittleEndian(header, 26, 1, 2);
  PutLittleEndian(header, 28, std::uint32_t(8 * pixel_bytes), 2);
  PutLittleEndian(header, 34, std::uint32_t(stride * height), 4);
  if (alpha) PutAlphaFields(header);
  sink.Write(header);
  // Rows go out bottom first: as they are when they need neither alpha nor
  // padding, otherwise through `row` with its padding zeroed.
  std::vector<std::uint8_t> row(stride);
  for (std::size_t y = height; y-- > 0;) {
    const std::uint8_t* bgr = bitmap.ScanLine(int(y));
    if (!alpha && stride == 3 * width) {
      sink.Write(std::span(bgr, stride));
      continue;
    }
    if (alpha) {
      const std::uint8_t* a = &picture.alpha[width * y];
      for (std::size_t x = 0; x < width; ++x) {
        std::memcpy(&row[4 * x], &bgr[3 * x], 3);
        row[4 * x + 3] = a[x];
      }
    } else {
      std::memcpy(row.data(), bgr, 3 * width);
    }
    sink.Write(row);
  }
}

}  // namespace qb
