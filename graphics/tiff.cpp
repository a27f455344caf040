// TIFF through libtiff, reading and writing in memory.
//
// Reading takes the first image of a TIFF or BigTIFF. Gray, RGB and palette
// (1 to 16 bits), CMYK and CIE L*a*b* (CIELab or ICCLab; 8 or 16 bits),
// samples interleaved or in planes, in strips or tiles, are read sample by
// sample: samples become 8 bits as Reduced says, CMYK becomes colour as
// libtiff's RGBA interface makes it, L*a*b* becomes sRGB (cielab.h), the
// first extra sample marked as alpha (or a lone one with no ExtraSamples
// tag) becomes the alpha plane (associated alpha divided out, so colour is
// always unassociated). Other layouts (YCbCr, LogLuv, ...) go through that
// RGBA interface. Every layout is read as stored, the Orientation tag left to
// the loader. Each strip or tile is checked against the file before its
// buffer is sized: it lies within the file, and stores enough bytes for its
// compression to decode the rows it claims from; tiles larger than the
// picture needs are refused. Any error libtiff reports refuses the file, on
// one line.
//
// The ICC profile, XMP packet (tag 700), IPTC records (tag 33723) and
// EXIF data (the photograph's tags of the first IFD with the EXIF and GPS
// directories, see exif_directories.cpp) are read and written. A file is
// written in little-endian order, or big-endian to match big-endian EXIF
// data.
//
// Writing stores 8-bit RGB or RGBA (unassociated alpha) strips,
// uncompressed, Deflate or LZW, with the orientation the pixels are stored
// in, the ICC profile, XMP, IPTC and EXIF.
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "graphics/cielab.h"
#include "graphics/codecs.h"

namespace qb {
namespace {

// Turns the line breaks and other control characters of a message of
// libtiff's into spaces, so that it fits a one-line refusal.
void OnOneLine(char* message) {
  for (char* c = message; *c; ++c)
    if (static_cast<unsigned char>(*c) < ' ') *c = ' ';
}

[[noreturn]] void Refuse(std::string reason) {
  OnOneLine(reason.data());
  throw EPictureError("TIFF: " + reason);
}

// A file in memory for libtiff's client procedures: read from `in`, or
// written into `out`.
struct TMemoryFile {
  std::span<const std::uint8_t> in;
  std::string* out = nullptr;
  std::uint64_t at = 0;
  bool ran_out = false;  // a read asked for bytes past the end
  char error[256] = "";

  std::uint64_t Size() const { return out ? out->size() : in.size(); }

  static TMemoryFile& Of(thandle_t handle) { return *static_cast<TMemoryFile*>(handle); }
  static tmsize_t Read(thandle_t handle, void* buffer, tmsize_t size) {
    TMemoryFile& f = Of(handle);
    if (f.out || size < 0) return 0;
    const std::uint64_t left = f.at < f.in.size() ? f.in.size() - f.at : 0;
    f.ran_out = f.ran_out || std::uint64_t(size) > left;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(std::uint64_t(size), left));
    std::memcpy(buffer, f.in.data() + f.at, n);
    f.at += n;
    return tmsize_t(n);
  }
  static tmsize_t Write(thandle_t handle, void* buffer, tmsize_t size) {
    TMemoryFile& f = Of(handle);
    if (!f.out || size < 0) return 0;
    try {
      if (f.out->size() < f.at + std::uint64_t(size)) f.out->resize(std::size_t(f.at + std::uint64_t(size)));
    } catch (const std::bad_alloc&) {
      return 0;
    }
    std::memcpy(f.out->data() + f.at, buffer, std::size_t(size));
    f.at += std::uint64_t(size);
    return size;
  }
  static toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    TMemoryFile& f = Of(handle);
    const std::uint64_t base = whence == SEEK_CUR ? f.at : whence == SEEK_END ? f.Size() : 0;
    if (offset > (std::uint64_t(1) << 40) || base + offset > (std::uint64_t(1) << 40)) return toff_t(-1);
    f.at = base + offset;
    return f.at;
  }
  static int Close(thandle_t) { return 0; }
  static toff_t SizeOf(thandle_t handle) { return Of(handle).Size(); }
  static int Map(thandle_t, void**, toff_t*) { return 0; }
  static void Unmap(thandle_t, void*, toff_t) {}

  // Keeps libtiff's first error message, without the file name "TIFF"
  // libtiff puts before some.
  static int KeepError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto& f = *static_cast<TMemoryFile*>(user);
    if (f.error[0] != '\0') return 1;
    std::vsnprintf(f.error, sizeof f.error, format, args);
    constexpr char kName[] = "TIFF: ";
    if (std::strncmp(f.error, kName, sizeof kName - 1) == 0)
      std::memmove(f.error, f.error + sizeof kName - 1, std::strlen(f.error) - (sizeof kName - 2));
    OnOneLine(f.error);
    return 1;
  }
  static int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }
};

// An open TIFF over a memory file, closed when it goes out of scope.
class TTiff {
 public:
  TTiff(TMemoryFile& file, const char* mode) : file_(file) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) Refuse("out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options, TMemoryFile::KeepError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TMemoryFile::IgnoreWarning, &file);
    tiff_ = TIFFClientOpenExt("TIFF", mode, &file, TMemoryFile::Read, TMemoryFile::Write, TMemoryFile::Seek,
                              TMemoryFile::Close, TMemoryFile::SizeOf, TMemoryFile::Map, TMemoryFile::Unmap,
                              options);
    TIFFOpenOptionsFree(options);
    if (!tiff_) RefuseWithError();
  }
  ~TTiff() {
    if (tiff_) TIFFClose(tiff_);
  }
  TTiff(const TTiff&) = delete;
  TTiff& operator=(const TTiff&) = delete;

  TIFF* Get() const { return tiff_; }
  std::uint64_t FileSize() const { return file_.Size(); }
  // Closes the file, flushing what is left to write.
  void Close() {
    TIFFClose(tiff_);
    tiff_ = nullptr;
    if (file_.error[0]) RefuseWithError();
  }
  // Refuses with libtiff's message (or `fallback` when it gave none);
  // "file is truncated" when libtiff read past the end.
  [[noreturn]] void RefuseWithError(const char* fallback = "damaged file") const {
    if (file_.ran_out) Refuse("file is truncated");
    Refuse(file_.error[0] ? file_.error : fallback);
  }

 private:
  TMemoryFile& file_;
  TIFF* tiff_ = nullptr;
};

template <class T>
T Field(TIFF* tiff, ttag_t tag, T fallback) {
  T value = fallback;
  TIFFGetFieldDefaulted(tiff, tag, &value);
  return value;
}

// How the samples of one pixel are laid out and turned into colour.
struct TSampleLayout {
  int bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
  int colour_samples = 1;  // 1 gray or palette, 3 RGB, 4 CMYK
  bool planar = false;     // each sample in a plane of its own
  int alpha_sample = -1;   // the sample that holds alpha, or -1
  bool associated = false;
  std::vector<std::uint8_t> palette;  // blue, green, red for each index
  TLabToSrgb lab;                     // for L*a*b*

  // The planes a block is read from: one when the samples are interleaved,
  // else the colour planes and the alpha plane.
  int Planes() const { return planar ? colour_samples + (alpha_sample >= 0) : 1; }
  // The plane that holds sample `s` of the colour or the alpha.
  int PlaneOf(int s) const { return s == alpha_sample ? colour_samples : s; }
};

// The extra sample that holds alpha, and whether it is associated. A lone
// extra sample the file gives no ExtraSamples tag for (which libtiff then
// calls unspecified) is a mask: unassociated alpha, as other readers take
// it.
void FindAlpha(TIFF* tiff, TSampleLayout& layout) {
  if (layout.colour_samples + 1 > layout.samples) return;
  std::uint16_t count = 0;
  std::uint16_t* kinds = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds)) {
    if (layout.samples == layout.colour_samples + 1) layout.alpha_sample = layout.colour_samples;
    return;
  }
  if (count == 0) return;
  if (kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA) {
    layout.alpha_sample = layout.colour_samples;
    layout.associated = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
  }
}

// The palette as 8-bit blue, green, red; maps whose entries all fit in 8
// bits (written by old programs) are taken as they are. libtiff keeps a
// colour map only when it holds 3 × 2^bits entries (else a picture of 8
// bits or more is read as gray), so each array holds an entry per index.
std::vector<std::uint8_t> ReadPalette(TIFF* tiff, int bits) {
  std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue)) Refuse("palette picture without a colour map");
  const std::size_t size = std::size_t(1) << bits;
  bool eight_bit = true;
  for (std::size_t i = 0; i < size; ++i) eight_bit = eight_bit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
  const int shift = eight_bit ? 0 : 8;
  std::vector<std::uint8_t> palette(3 * size);
  for (std::size_t i = 0; i < size; ++i) {
    palette[3 * i] = std::uint8_t(blue[i] >> shift);
    palette[3 * i + 1] = std::uint8_t(green[i] >> shift);
    palette[3 * i + 2] = std::uint8_t(red[i] >> shift);
  }
  return palette;
}

// CIELab is relative to the white the WhitePoint tag gives (ImageMagick
// writes D65), else to D50, as Photoshop's is; ICCLab is always D50.
TLabToSrgb LabConversion(TIFF* tiff) {
  if (Field<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0) == PHOTOMETRIC_ICCLAB) return {};
  float* white = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_WHITEPOINT, &white)) return {};
  if (!TLabToSrgb::IsWhite(white[0], white[1])) {
    char reason[64];
    std::snprintf(reason, sizeof reason, "white point (%g, %g) is not a white", double(white[0]), double(white[1]));
    Refuse(reason);
  }
  return {white[0], white[1]};
}

// Whether `bits` is one of the depths this reader takes for `photometric`.
bool KnownDepth(int photometric, int bits) {
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_PALETTE: return bits >= 1 && bits <= 16;
    case PHOTOMETRIC_SEPARATED:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB: return bits == 8 || bits == 16;
    default: return false;
  }
}

// The samples of colour `photometric` has.
int ColourSamples(int photometric) {
  switch (photometric) {
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB: return 3;
    case PHOTOMETRIC_SEPARATED: return 4;
    default: return 1;
  }
}

// The layout when this reader decodes the picture itself; nullopt for the
// layouts left to libtiff's RGBA interface.
std::optional<TSampleLayout> SampleLayoutOf(TIFF* tiff) {
  TSampleLayout layout;
  layout.bits = Field<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  layout.samples = Field<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  layout.photometric = Field<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  layout.planar = Field<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == PLANARCONFIG_SEPARATE;
  layout.colour_samples = ColourSamples(layout.photometric);
  const int format = Field<std::uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID) Refuse("only unsigned integer samples are supported");
  const int p = layout.photometric;
  if (!KnownDepth(p, layout.bits) || layout.samples < layout.colour_samples) return std::nullopt;
  if (p == PHOTOMETRIC_SEPARATED && Field<std::uint16_t>(tiff, TIFFTAG_INKSET, INKSET_CMYK) != INKSET_CMYK)
    return std::nullopt;
  if (p == PHOTOMETRIC_PALETTE && layout.samples != 1) return std::nullopt;
  FindAlpha(tiff, layout);
  if (p == PHOTOMETRIC_PALETTE) layout.palette = ReadPalette(tiff, layout.bits);
  if (p == PHOTOMETRIC_CIELAB || p == PHOTOMETRIC_ICCLAB) layout.lab = LabConversion(tiff);
  return layout;
}

// Sample `index` of a row as stored (16-bit samples in this machine's
// order, as libtiff leaves them).
unsigned RawSampleAt(const std::uint8_t* row, std::size_t index, int bits) {
  if (bits == 8) return row[index];
  if (bits == 16) {
    std::uint16_t v;
    std::memcpy(&v, row + 2 * index, 2);
    return v;
  }
  // Other depths are packed most significant bit first, a sample across
  // at most three bytes.
  const std::size_t first = index * std::size_t(bits), last = first + std::size_t(bits) - 1;
  std::uint32_t word = 0;
  for (std::size_t byte = first / 8; byte <= last / 8; ++byte) word = word << 8 | row[byte];
  return (word >> (7 - last % 8)) & ((1u << bits) - 1);
}

// A sample of `bits` reduced to 8 bits: 16 bits to the high byte, as PNG's
// are, other depths to the nearest of v × 255 / (2^bits − 1) (never a tie,
// the divisor being odd; exact for 1, 2 and 4 bits).
std::uint8_t Reduced(unsigned v, int bits) {
  if (bits == 8) return std::uint8_t(v);
  if (bits == 16) return std::uint8_t(v >> 8);
  const unsigned top = (1u << bits) - 1;
  return std::uint8_t((v * 510 + top) / (2 * top));
}

// The most planes a block is read from: CMYK and alpha.
constexpr int kMaxPlanes = 5;

// One row of a block: the row of each plane.
using TPlaneRows = std::array<const std::uint8_t*, kMaxPlanes>;

// Sample `s` of pixel `x` as stored.
unsigned RawSampleOf(const TSampleLayout& layout, const TPlaneRows& rows, std::size_t x, int s) {
  if (layout.planar) return RawSampleAt(rows[std::size_t(layout.PlaneOf(s))], x, layout.bits);
  return RawSampleAt(rows[0], x * std::size_t(layout.samples) + std::size_t(s), layout.bits);
}

// Sample `s` of pixel `x`, reduced to 8 bits.
std::uint8_t SampleOf(const TSampleLayout& layout, const TPlaneRows& rows, std::size_t x, int s) {
  return Reduced(RawSampleOf(layout, rows, x, s), layout.bits);
}

// The colour of L*a*b* pixel `x`. L* is stored from 0 to the largest
// sample for 0 to 100; a* and b* as signed samples (CIELab) or offset by
// half the range (ICCLab), in 256ths at 16 bits.
void LabPixel(const TSampleLayout& layout, const TPlaneRows& rows, std::size_t x, std::uint8_t* bgr) {
  const unsigned half = 1u << (layout.bits - 1);
  const auto chroma = [&](int s) {
    const unsigned v = RawSampleOf(layout, rows, x, s);
    const int centred = layout.photometric == PHOTOMETRIC_ICCLAB ? int(v) - int(half) : int(v ^ half) - int(half);
    return layout.bits == 16 ? centred / 256.0 : double(centred);
  };
  const double l = RawSampleOf(layout, rows, x, 0) * 100.0 / double(2 * half - 1);
  layout.lab.Convert(l, chroma(1), chroma(2), bgr);
}

// Ink over paper as libtiff's RGBA interface turns it into colour:
// (255 − ink) × (255 − black ink) / 255, rounded down.
std::uint8_t InkedPaper(unsigned ink, unsigned black) { return std::uint8_t((255 - black) * (255 - ink) / 255); }

// Decodes `count` pixels of a stored row into blue-green-red and alpha.
void ConvertRow(const TSampleLayout& layout, const TPlaneRows& rows, int count, std::uint8_t* bgr,
                std::uint8_t* alpha) {
  for (std::size_t x = 0; x < std::size_t(count); ++x, bgr += 3) {
    switch (layout.photometric) {
      case PHOTOMETRIC_PALETTE: std::memcpy(bgr, &layout.palette[3 * RawSampleAt(rows[0], x, layout.bits)], 3); break;
      case PHOTOMETRIC_RGB:
        for (int c = 0; c < 3; ++c) bgr[2 - c] = SampleOf(layout, rows, x, c);
        break;
      case PHOTOMETRIC_CIELAB:
      case PHOTOMETRIC_ICCLAB: LabPixel(layout, rows, x, bgr); break;
      case PHOTOMETRIC_SEPARATED: {
        const unsigned black = SampleOf(layout, rows, x, 3);
        for (int c = 0; c < 3; ++c) bgr[2 - c] = InkedPaper(SampleOf(layout, rows, x, c), black);
        break;
      }
      default: {
        const std::uint8_t v = SampleOf(layout, rows, x, 0);
        bgr[0] = bgr[1] = bgr[2] = layout.photometric == PHOTOMETRIC_MINISWHITE ? std::uint8_t(255 - v) : v;
      }
    }
    if (layout.alpha_sample < 0) continue;
    const std::uint8_t a = SampleOf(layout, rows, x, layout.alpha_sample);
    alpha[x] = a;
    if (layout.associated)
      for (int c = 0; c < 3; ++c) bgr[c] = a ? std::uint8_t(std::min(255, (bgr[c] * 255 + a / 2) / a)) : 0;
  }
}

// The most bytes a block of each compression can decode to per byte it
// stores (Deflate's 1032:1; LZW's longest string per 12-bit code; PackBits'
// 128 bytes from 2); 0 for the compressions with no such bound.
std::uint64_t MaxExpansion(int compression) {
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_LZW: return 4096;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;
    default: return 0;
  }
}

// The strips or tiles of the picture as this reader reads them: where each
// block lies, and the buffers it is decoded into, a plane each.
class TBlocks {
 public:
  TBlocks(const TTiff& tiff, const TSampleLayout& layout, int width, int height)
      : tiff_(tiff), layout_(layout), width_(width), height_(height) {
    TIFF* t = tiff.Get();
    tiled_ = TIFFIsTiled(t);
    if (tiled_) {
      block_width_ = Field<std::uint32_t>(t, TIFFTAG_TILEWIDTH, 0);
      block_height_ = Field<std::uint32_t>(t, TIFFTAG_TILELENGTH, 0);
      size_ = TIFFTileSize64(t);
      stride_ = TIFFTileRowSize64(t);
      CheckTileSize();
    } else {
      block_width_ = std::uint32_t(width);
      block_height_ = std::min<std::uint32_t>(Field<std::uint32_t>(t, TIFFTAG_ROWSPERSTRIP, 0), std::uint32_t(height));
      size_ = TIFFStripSize64(t);
      stride_ = TIFFScanlineSize64(t);
      if (block_height_ == 0 || size_ == 0 || stride_ == 0) tiff.RefuseWithError("invalid strip size");
    }
    CheckClaims();
    for (int p = 0; p < layout.Planes(); ++p)
      buffers_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(size_)));
  }

  std::uint32_t BlockWidth() const { return block_width_; }
  std::uint32_t BlockHeight() const { return block_height_; }

  // Decodes the block at (left, top) and converts it into the picture.
  void Read(std::uint32_t left, std::uint32_t top, TPictureFile& picture) const {
    const int width = int(std::min(block_width_, std::uint32_t(width_) - left));
    const int height = int(std::min(block_height_, std::uint32_t(height_) - top));
    for (int p = 0; p < layout_.Planes(); ++p) DecodePlane(left, top, height, p);
    const std::size_t picture_width = std::size_t(width_);
    for (int y = 0; y < height; ++y) {
      TPlaneRows rows{};
      for (int p = 0; p < layout_.Planes(); ++p) rows[std::size_t(p)] = buffers_[std::size_t(p)].get() + stride_ * std::uint64_t(y);
      const std::size_t row = std::size_t(top) + std::size_t(y);
      std::uint8_t* alpha = picture.HasAlpha() ? &picture.alpha[picture_width * row + left] : nullptr;
      ConvertRow(layout_, rows, width, picture.bitmap.ScanLine(int(row)) + 3 * left, alpha);
    }
  }

 private:
  // The sample plane `p`, one of those read, is stored in.
  int StoredPlane(int p) const { return layout_.planar && p == layout_.colour_samples ? layout_.alpha_sample : p; }

  std::uint32_t BlockAt(std::uint32_t left, std::uint32_t top, int plane) const {
    const std::uint16_t sample = std::uint16_t(StoredPlane(plane));
    return tiled_ ? TIFFComputeTile(tiff_.Get(), left, top, 0, sample) : TIFFComputeStrip(tiff_.Get(), top, sample);
  }

  void DecodePlane(std::uint32_t left, std::uint32_t top, int rows, int plane) const {
    const std::uint32_t block = BlockAt(left, top, plane);
    std::uint8_t* buffer = buffers_[std::size_t(plane)].get();
    if (tiled_) {
      if (TIFFReadEncodedTile(tiff_.Get(), block, buffer, tmsize_t(size_)) != tmsize_t(size_))
        tiff_.RefuseWithError("tile is short");
      return;
    }
    const tmsize_t needed = tmsize_t(stride_ * std::uint64_t(rows));
    if (TIFFReadEncodedStrip(tiff_.Get(), block, buffer, needed) != needed) tiff_.RefuseWithError("strip is short");
  }

  // Tiles larger than the picture (rounded up to the 16 pixels tiles come
  // in), or than 1024 pixels where that is more, hold nothing a picture
  // needs and are refused before their buffers are sized.
  void CheckTileSize() const {
    const auto fits = [](std::uint32_t tile, int side) {
      return tile > 0 && tile <= std::max<std::uint32_t>(1024, (std::uint32_t(side) + 15) / 16 * 16);
    };
    if (!fits(block_width_, width_) || !fits(block_height_, height_) || size_ == 0 || stride_ == 0)
      Refuse("tile of " + std::to_string(block_width_) + " x " + std::to_string(block_height_) +
             " pixels does not fit a picture of " + std::to_string(width_) + " x " + std::to_string(height_));
  }

  // Each block read must lie within the file and store enough bytes for
  // the compression to decode it from, checked before anything is decoded.
  void CheckClaims() const {
    TIFF* t = tiff_.Get();
    const std::uint64_t file_size = tiff_.FileSize();
    const std::uint64_t expansion = MaxExpansion(Field<std::uint16_t>(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE));
    for (std::uint32_t top = 0; top < std::uint32_t(height_); top += block_height_)
      for (std::uint32_t left = 0; left < std::uint32_t(width_); left += block_width_)
        for (int p = 0; p < layout_.Planes(); ++p) {
          const std::uint32_t block = BlockAt(left, top, p);
          int error = 0;
          const std::uint64_t offset = TIFFGetStrileOffsetWithErr(t, block, &error);
          const std::uint64_t stored = TIFFGetStrileByteCountWithErr(t, block, &error);
          if (error) tiff_.RefuseWithError("damaged strip or tile table");
          if (offset > file_size || stored > file_size - offset) Refuse("file is truncated");
          const std::uint64_t rows = tiled_ ? block_height_ : std::min(block_height_, std::uint32_t(height_) - top);
          const std::uint64_t needed = stride_ * rows;
          if (expansion != 0 && stored * expansion < needed)
            Refuse(std::string(tiled_ ? "tile " : "strip ") + std::to_string(block) + " stores " +
                   std::to_string(stored) + " bytes, too few for the " + std::to_string(needed) + " it claims");
        }
  }

  const TTiff& tiff_;
  const TSampleLayout& layout_;
  int width_, height_;
  bool tiled_ = false;
  std::uint32_t block_width_ = 0, block_height_ = 0;
  std::uint64_t size_ = 0, stride_ = 0;
  std::vector<std::unique_ptr<std::uint8_t[]>> buffers_;
};

// Reads every strip or tile of a picture this reader decodes itself.
// The picture is sized once the blocks' claims have been checked.
void ReadSamples(const TTiff& tiff, const TSampleLayout& layout, int width, int height, TPictureFile& picture) {
  const TBlocks blocks(tiff, layout, width, height);
  picture.bitmap.SetSizeForOverwrite(width, height);
  if (layout.alpha_sample >= 0) picture.alpha.resize(std::size_t(width) * std::size_t(height));
  for (std::uint32_t top = 0; top < std::uint32_t(height); top += blocks.BlockHeight())
    for (std::uint32_t left = 0; left < std::uint32_t(width); left += blocks.BlockWidth()) blocks.Read(left, top, picture);
}

// Reads any other layout through libtiff's RGBA interface, in the order the
// rows and columns are stored (the loader turns them by the Orientation tag,
// as for every other layout), its associated alpha divided out.
void ReadRgba(const TTiff& tiff, TPictureFile& picture) {
  TIFF* t = tiff.Get();
  char reason[1024] = "";
  if (!TIFFRGBAImageOK(t, reason)) Refuse(reason);
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, t, 1, reason)) Refuse(reason);
  const bool alpha = image.alpha != 0;
  image.req_orientation = image.orientation;
  const int width = picture.bitmap.Width(), height = picture.bitmap.Height();
  std::unique_ptr<std::uint32_t[]> raster;
  bool read = false;
  try {
    raster = std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t(width) * std::size_t(height));
    read = TIFFRGBAImageGet(&image, raster.get(), std::uint32_t(width), std::uint32_t(height)) != 0;
  } catch (...) {
    TIFFRGBAImageEnd(&image);
    throw;
  }
  TIFFRGBAImageEnd(&image);
  if (!read) tiff.RefuseWithError();
  if (alpha) picture.alpha.resize(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = picture.bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x, out += 3) {
      const std::size_t i = std::size_t(width) * std::size_t(y) + std::size_t(x);
      const std::uint32_t pixel = raster[i];
      const unsigned a = alpha ? TIFFGetA(pixel) : 255;
      const auto colour = [a](unsigned v) { return std::uint8_t(a ? std::min(255u, (v * 255 + a / 2) / a) : 0); };
      out[0] = colour(TIFFGetB(pixel));
      out[1] = colour(TIFFGetG(pixel));
      out[2] = colour(TIFFGetR(pixel));
      if (alpha) picture.alpha[i] = std::uint8_t(a);
    }
  }
}

std::uint16_t CompressionCode(TTiffCompression compression) {
  switch (compression) {
    case TTiffCompression::None: return COMPRESSION_NONE;
    case TTiffCompression::Deflate: return COMPRESSION_ADOBE_DEFLATE;
    case TTiffCompression::Lzw: return COMPRESSION_LZW;
  }
  return COMPRESSION_NONE;
}

// The bytes of a tag libtiff reads as a count and an array of bytes; empty
// when the file has none.
std::vector<std::uint8_t> BytesOf(TIFF* tiff, ttag_t tag) {
  std::uint32_t size = 0;
  void* data = nullptr;
  if (!TIFFGetField(tiff, tag, &size, &data) || !data) return {};
  return {static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size};
}

// Sets such a tag, unless `bytes` is empty.
void SetBytes(TIFF* tiff, ttag_t tag, const std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty()) TIFFSetField(tiff, tag, std::uint32_t(bytes.size()), bytes.data());
}

}  // namespace

bool LooksLikeTiff(std::span<const std::uint8_t> data) {
  if (data.size() < 4) return false;
  // 42 for classic TIFF, 43 for BigTIFF.
  return (data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
         (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43));
}

void DecodeTiff(std::span<const std::uint8_t> data, TPictureFile& picture) {
  TMemoryFile file;
  file.in = data;
  const TTiff tiff(file, "rm");
  TIFF* t = tiff.Get();
  const std::uint32_t width = Field<std::uint32_t>(t, TIFFTAG_IMAGEWIDTH, 0);
  const std::uint32_t height = Field<std::uint32_t>(t, TIFFTAG_IMAGELENGTH, 0);
  CheckPictureSize("TIFF", width, height);
  const std::optional<TSampleLayout> layout = SampleLayoutOf(t);
  picture.icc_profile = BytesOf(t, TIFFTAG_ICCPROFILE);
  picture.xmp = BytesOf(t, TIFFTAG_XMLPACKET);
  picture.iptc = BytesOf(t, TIFFTAG_RICHTIFFIPTC);
  picture.exif = ExifOfTiffFile(data);
  const int orientation = Field<std::uint16_t>(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  picture.orientation = orientation >= ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT ? orientation : 1;
  if (layout) {
    ReadSamples(tiff, *layout, int(width), int(height), picture);
  } else {
    picture.bitmap.SetSizeForOverwrite(int(width), int(height));
    ReadRgba(tiff, picture);
  }
  if (file.error[0]) tiff.RefuseWithError();
  // A palette's colours have 16 bits in the file, of which 8 are kept.
  const bool palette = Field<std::uint16_t>(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == PHOTOMETRIC_PALETTE;
  picture.file_bits_per_sample = palette ? 8 : Field<std::uint16_t>(t, TIFFTAG_BITSPERSAMPLE, 1);
  const bool deep = layout && layout->bits > 8 && !palette;
  picture.bitmap.SetPixelFormat(picture.HasAlpha() || deep ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
}

std::string EncodeTiff(const TPictureFile& picture, const TSaveOptions& options) {
  const TBitmap& bitmap = picture.bitmap;
  CheckPictureSize("TIFF", bitmap.Width(), bitmap.Height());
  const bool alpha = picture.HasAlpha();
  const std::size_t width = std::size_t(bitmap.Width()), channels = alpha ? 4 : 3;
  std::string bytes;
  TMemoryFile file;
  file.out = &bytes;
  const bool exif = options.keep_metadata && !picture.exif.empty();
  TTiff tiff(file, exif && ExifIsBigEndian(picture.exif) ? "wb" : "wl");
  TIFF* t = tiff.Get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(bitmap.Height()));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, int(channels));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, CompressionCode(options.tiff_compression));
  if (alpha) {
    const std::uint16_t kind = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &kind);
  }
  // The orientation the pixels are stored in, which a caller that kept
  // them as stored must not lose.
  if (picture.orientation != ORIENTATION_TOPLEFT) TIFFSetField(t, TIFFTAG_ORIENTATION, std::uint16_t(picture.orientation));
  if (options.keep_metadata) {
    SetBytes(t, TIFFTAG_ICCPROFILE, picture.icc_profile);
    SetBytes(t, TIFFTAG_XMLPACKET, picture.xmp);
    SetBytes(t, TIFFTAG_RICHTIFFIPTC, picture.iptc);
  }
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  std::vector<std::uint8_t> row(channels * width);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* in = bitmap.ScanLine(y);
    const std::uint8_t* a = alpha ? &picture.alpha[width * std::size_t(y)] : nullptr;
    for (std::size_t x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) row[channels * x + std::size_t(c)] = in[3 * x + std::size_t(2 - c)];
      if (alpha) row[channels * x + 3] = a[x];
    }
    if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) < 0) tiff.RefuseWithError("cannot write");
  }
  tiff.Close();
  if (exif) AddExifToTiffFile(bytes, ExifToWrite(picture));
  return bytes;
}

}  // namespace qb
