// TIFF through libtiff, reading and writing in memory.
//
// Reading takes the first image. Gray (1, 2, 4, 8 or 16 bits), palette
// (1, 2, 4 or 8 bits) and RGB (8 or 16 bits) with interleaved samples, in
// strips or tiles, are read sample by sample: 16-bit samples keep their high
// byte, the first extra sample marked as alpha becomes the alpha plane
// (associated alpha divided out, so colour is always unassociated), and the
// Orientation tag is left to the loader. Other layouts (CMYK, YCbCr, CIE
// L*a*b*, planes stored apart) go through libtiff's RGBA interface, which
// turns them upright itself. Any error libtiff reports refuses the file.
//
// The ICC profile, XMP packet (tag 700), IPTC records (tag 33723) and
// EXIF data (the photograph's tags of the first IFD with the EXIF and GPS
// directories, see exif_directories.cpp) are read and written. A file is
// written in little-endian order, or big-endian to match big-endian EXIF
// data.
//
// Writing stores 8-bit RGB or RGBA (unassociated alpha) strips,
// uncompressed, Deflate or LZW.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include "graphics/codecs.h"

namespace qb {
namespace {

[[noreturn]] void Refuse(const std::string& reason) { throw EPictureError("TIFF: " + reason); }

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
  int alpha_sample = -1;  // the sample that holds alpha, or -1
  bool associated = false;
  std::vector<std::uint8_t> palette;  // blue, green, red for each index
};

// The extra sample that holds alpha, and whether it is associated.
void FindAlpha(TIFF* tiff, int colour_samples, TSampleLayout& layout) {
  std::uint16_t count = 0;
  std::uint16_t* kinds = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count == 0) return;
  if (colour_samples + 1 > layout.samples) return;
  if (kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA) {
    layout.alpha_sample = colour_samples;
    layout.associated = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
  }
}

// The palette as 8-bit blue, green, red; maps whose entries all fit in 8
// bits (written by old programs) are taken as they are.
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

// The layout when this reader decodes the picture itself; nullopt for the
// layouts left to libtiff's RGBA interface.
std::optional<TSampleLayout> SampleLayoutOf(TIFF* tiff) {
  TSampleLayout layout;
  layout.bits = Field<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  layout.samples = Field<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  layout.photometric = Field<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  const int planar = Field<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  const int format = Field<std::uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID) Refuse("only unsigned integer samples are supported");
  if (planar != PLANARCONFIG_CONTIG) return std::nullopt;
  const int p = layout.photometric, bits = layout.bits;
  const bool gray = p == PHOTOMETRIC_MINISBLACK || p == PHOTOMETRIC_MINISWHITE;
  const int colour_samples = p == PHOTOMETRIC_RGB ? 3 : 1;
  const bool known = (gray && (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16)) ||
                     (p == PHOTOMETRIC_PALETTE && (bits == 1 || bits == 2 || bits == 4 || bits == 8)) ||
                     (p == PHOTOMETRIC_RGB && (bits == 8 || bits == 16));
  if (!known || layout.samples < colour_samples) return std::nullopt;
  if ((bits < 8 || p == PHOTOMETRIC_PALETTE) && layout.samples != 1) return std::nullopt;
  FindAlpha(tiff, colour_samples, layout);
  if (p == PHOTOMETRIC_PALETTE) layout.palette = ReadPalette(tiff, bits);
  return layout;
}

// Sample `index` of a row, reduced to 8 bits (low depths widened by
// v × 255 / (2^bits − 1), 16 bits to the high byte).
std::uint8_t SampleAt(const std::uint8_t* row, std::size_t index, int bits) {
  if (bits == 8) return row[index];
  if (bits == 16) {
    std::uint16_t v;
    std::memcpy(&v, row + 2 * index, 2);
    return std::uint8_t(v >> 8);
  }
  const std::size_t bit = index * std::size_t(bits);
  const unsigned v = (row[bit / 8] >> (8 - bits - int(bit % 8))) & ((1u << bits) - 1);
  return std::uint8_t(v * 255 / ((1u << bits) - 1));
}

// The palette index of pixel `x` of a row.
unsigned IndexAt(const std::uint8_t* row, std::size_t x, int bits) {
  if (bits == 8) return row[x];
  const std::size_t bit = x * std::size_t(bits);
  return (row[bit / 8] >> (8 - bits - int(bit % 8))) & ((1u << bits) - 1);
}

// Decodes `count` pixels of a stored row into blue-green-red and alpha.
void ConvertRow(const TSampleLayout& layout, const std::uint8_t* in, int count, std::uint8_t* bgr,
                std::uint8_t* alpha) {
  const std::size_t samples = std::size_t(layout.samples);
  for (std::size_t x = 0; x < std::size_t(count); ++x, bgr += 3) {
    const std::size_t first = x * samples;
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
      std::memcpy(bgr, &layout.palette[3 * IndexAt(in, x, layout.bits)], 3);
    } else if (layout.photometric == PHOTOMETRIC_RGB) {
      for (int c = 0; c < 3; ++c) bgr[2 - c] = SampleAt(in, first + std::size_t(c), layout.bits);
    } else {
      const std::uint8_t v = SampleAt(in, first, layout.bits);
      bgr[0] = bgr[1] = bgr[2] = layout.photometric == PHOTOMETRIC_MINISWHITE ? std::uint8_t(255 - v) : v;
    }
    if (layout.alpha_sample < 0) continue;
    const std::uint8_t a = SampleAt(in, first + std::size_t(layout.alpha_sample), layout.bits);
    alpha[x] = a;
    if (layout.associated)
      for (int c = 0; c < 3; ++c) bgr[c] = a ? std::uint8_t(std::min(255, (bgr[c] * 255 + a / 2) / a)) : 0;
  }
}

// A rectangle of the picture decoded into `buffer`, rows `stride` bytes
// apart, converted into the picture.
void PlaceBlock(const TSampleLayout& layout, const std::uint8_t* buffer, std::size_t stride, int left, int top,
                int width, int height, TPictureFile& picture) {
  const std::size_t picture_width = std::size_t(picture.bitmap.Width());
  for (int y = 0; y < height; ++y) {
    std::uint8_t* alpha = picture.HasAlpha() ? &picture.alpha[picture_width * std::size_t(top + y) + std::size_t(left)] : nullptr;
    ConvertRow(layout, buffer + stride * std::size_t(y), width, picture.bitmap.ScanLine(top + y) + 3 * left, alpha);
  }
}

// Reads every strip or tile of a picture this reader decodes itself.
void ReadSamples(const TTiff& tiff, const TSampleLayout& layout, TPictureFile& picture) {
  TIFF* t = tiff.Get();
  const int width = picture.bitmap.Width(), height = picture.bitmap.Height();
  if (TIFFIsTiled(t)) {
    const std::uint32_t tile_width = Field<std::uint32_t>(t, TIFFTAG_TILEWIDTH, 0);
    const std::uint32_t tile_height = Field<std::uint32_t>(t, TIFFTAG_TILELENGTH, 0);
    const tmsize_t size = TIFFTileSize(t), stride = TIFFTileRowSize(t);
    if (tile_width == 0 || tile_height == 0 || size <= 0) tiff.RefuseWithError("invalid tile size");
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
    for (std::uint32_t top = 0; top < std::uint32_t(height); top += tile_height)
      for (std::uint32_t left = 0; left < std::uint32_t(width); left += tile_width) {
        if (TIFFReadEncodedTile(t, TIFFComputeTile(t, left, top, 0, 0), buffer.data(), size) != size)
          tiff.RefuseWithError("tile is short");
        PlaceBlock(layout, buffer.data(), std::size_t(stride), int(left), int(top),
                   int(std::min<std::uint32_t>(tile_width, std::uint32_t(width) - left)),
                   int(std::min<std::uint32_t>(tile_height, std::uint32_t(height) - top)), picture);
      }
    return;
  }
  const std::uint32_t rows_per_strip = std::min<std::uint32_t>(Field<std::uint32_t>(t, TIFFTAG_ROWSPERSTRIP, 0), std::uint32_t(height));
  const tmsize_t size = TIFFStripSize(t), stride = TIFFScanlineSize(t);
  if (rows_per_strip == 0 || size <= 0) tiff.RefuseWithError("invalid strip size");
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
  for (std::uint32_t top = 0; top < std::uint32_t(height); top += rows_per_strip) {
    const int rows = int(std::min(rows_per_strip, std::uint32_t(height) - top));
    const tmsize_t needed = stride * rows;
    if (TIFFReadEncodedStrip(t, TIFFComputeStrip(t, top, 0), buffer.data(), needed) != needed)
      tiff.RefuseWithError("strip is short");
    PlaceBlock(layout, buffer.data(), std::size_t(stride), 0, int(top), width, rows, picture);
  }
}

// Reads any other layout through libtiff's RGBA interface, upright.
void ReadRgba(const TTiff& tiff, TPictureFile& picture) {
  TIFF* t = tiff.Get();
  char reason[1024] = "";
  if (!TIFFRGBAImageOK(t, reason)) Refuse(reason);
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, t, 1, reason)) Refuse(reason);
  const bool alpha = image.alpha != 0;
  image.req_orientation = ORIENTATION_TOPLEFT;
  const int width = picture.bitmap.Width(), height = picture.bitmap.Height();
  std::vector<std::uint32_t> raster;
  bool read = false;
  try {
    raster.resize(std::size_t(width) * std::size_t(height));
    read = TIFFRGBAImageGet(&image, raster.data(), std::uint32_t(width), std::uint32_t(height)) != 0;
  } catch (...) {
    TIFFRGBAImageEnd(&image);
    throw;
  }
  TIFFRGBAImageEnd(&image);
  if (!read) tiff.RefuseWithError();
  if (alpha) picture.alpha.resize(raster.size());
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = picture.bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x, out += 3) {
      const std::uint32_t pixel = raster[std::size_t(width) * std::size_t(y) + std::size_t(x)];
      out[0] = std::uint8_t(TIFFGetB(pixel));
      out[1] = std::uint8_t(TIFFGetG(pixel));
      out[2] = std::uint8_t(TIFFGetR(pixel));
      if (alpha) picture.alpha[std::size_t(width) * std::size_t(y) + std::size_t(x)] = std::uint8_t(TIFFGetA(pixel));
    }
  }
  ResetOrientation(picture);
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
  return (data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
         (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42);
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
  picture.orientation = Field<std::uint16_t>(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  picture.bitmap.SetSize(int(width), int(height));
  if (layout) {
    if (layout->alpha_sample >= 0) picture.alpha.resize(std::size_t(width) * height);
    ReadSamples(tiff, *layout, picture);
  } else {
    ReadRgba(tiff, picture);
  }
  if (file.error[0]) tiff.RefuseWithError();
  // A palette's colours have 16 bits in the file, of which 8 are kept.
  const bool palette = Field<std::uint16_t>(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == PHOTOMETRIC_PALETTE;
  picture.file_bits_per_sample = palette ? 8 : Field<std::uint16_t>(t, TIFFTAG_BITSPERSAMPLE, 1);
  const bool deep = layout && layout->bits == 16;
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
  if (exif) AddExifToTiffFile(bytes, ExifToWrite(picture.exif));
  return bytes;
}

}  // namespace qb
