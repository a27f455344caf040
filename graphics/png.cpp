// PNG through libpng: every colour type, bit depth and interlacing decoded
// to 8-bit BGR rows with the alpha beside them, and 8-bit RGB or RGBA
// encoding.
//
// Decoding expands palettes and low-depth gray, keeps the high byte of
// 16-bit samples and takes alpha (and tRNS transparency) into the alpha
// plane without touching the colour channels; gamma is not applied. CRC
// errors in any chunk and truncated files are refused. The ICC profile
// (iCCP) and EXIF data (eXIf) are read and written.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "graphics/codecs.h"
#include "graphics/quoted.h"
#include "graphics/threads.h"

namespace qb {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The most a chunk other than IDAT may hold, and the most libpng may inflate
// from a compressed one (iCCP, zTXt, iTXt): ample for real ICC profiles,
// EXIF and XMP text.
constexpr std::uint32_t kMaxChunkBytes = 16u << 20;
// What the check of the chunk lengths reads at a time: a few chunk headers
// of a file of small chunks, one of a file of large ones.
constexpr std::size_t kChunkWalkBytes = 64u << 10;
// File bytes the last row may take beyond twice its own size: the end of the
// zlib stream, its check sum and the framing of the chunks that hold them.
constexpr std::size_t kSurplusSlack = 64u << 10;
// Chunks the decoder has no use for and of which a file may hold any number:
// text (compressed text could make libpng inflate and keep 16 MiB for each)
// and suggested palettes. libpng skips them, checking their CRC.
constexpr png_byte kUnusedChunks[] = "tEXt\0zTXt\0iTXt\0sPLT";

// Why libpng stopped, filled in by StopOnError.
struct TPngErrors {
  char message[256] = "";
};

// Records libpng's reason and jumps back to the guarded step.
[[noreturn]] void StopOnError(png_structp png, png_const_charp message) {
  auto* errors = static_cast<TPngErrors*>(png_get_error_ptr(png));
  std::snprintf(errors->message, sizeof errors->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings concern ancillary data the decoder does not use.
void IgnoreWarning(png_structp, png_const_charp) {}

// Runs libpng calls; an error they raise comes back here as EPictureError.
// `step` must own no objects with destructors while it calls libpng.
template <class Step>
void Guarded(png_structp png, const TPngErrors& errors, Step&& step) {
  if (setjmp(png_jmpbuf(png))) throw EPictureError(std::string("PNG: ") + errors.message);
  step();
}

// A read struct fed from a file, a mebibyte at a time; `info` is null when
// libpng ran out of memory.
struct TPngReader {
  explicit TPngReader(const TFileSource& file) : source(file, kReadBytes) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, StopOnError, IgnoreWarning);
    info = png ? png_create_info_struct(png) : nullptr;
    if (info) png_set_read_fn(png, this, Read);
  }
  ~TPngReader() { png_destroy_read_struct(&png, &info, nullptr); }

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
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// A write struct that collects the file in a string; `info` is null when
// libpng ran out of memory.
struct TPngWriter {
  TPngWriter() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, StopOnError, IgnoreWarning);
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

// Refuses a chunk that runs past the end of the file, or one other than IDAT
// longer than kMaxChunkBytes, before libpng allocates its claimed length.
// Walks the chunk lengths only; libpng checks everything else.
void CheckChunkLengths(const TFileSource& file) {
  TFileReader reader(file, kChunkWalkBytes);
  const std::uint64_t size = file.size;
  for (std::uint64_t at = sizeof kSignature; at + 8 <= size;) {
    std::uint8_t header[8];
    reader.Seek(at);
    reader.Read(header, "PNG");
    const std::uint32_t length = BigEndian(header, 0);
    const std::string_view type(reinterpret_cast<const char*>(&header[4]), 4);
    if (type != "IDAT" && length > kMaxChunkBytes)
      throw EPictureError("PNG: " + Quoted(type) + " chunk of " + std::to_string(length) +
                          " bytes is too large (at most 16 MiB)");
    if (length > size - at - 8 || size - at - 8 - length < 4) throw EPictureError("PNG: file is truncated");
    if (type == "IEND") return;
    at += std::uint64_t(length) + 12;
  }
}

// Reads the rows, top first, pass by pass for interlaced files. The last call
// reads the last row and ends the compressed stream: for it, benign errors
// (surplus or damaged data after the last row) are errors, and the reader
// stops at twice the row's file bytes plus kSurplusSlack.
void ReadRows(TPngReader& reader, std::size_t raw_row_bytes, std::span<std::uint8_t*> rows) {
  const int passes = png_get_interlace_type(reader.png, reader.info) == PNG_INTERLACE_ADAM7 ? 7 : 1;
  for (int pass = 0; pass < passes; ++pass)
    for (std::size_t y = 0; y < rows.size(); ++y) {
      if (pass == passes - 1 && y + 1 == rows.size()) {
        png_set_benign_errors(reader.png, 0);
        reader.read_limit = reader.source.Position() + 2 * raw_row_bytes + kSurplusSlack;
      }
      png_read_row(reader.png, rows[y], nullptr);
    }
  png_set_benign_errors(reader.png, 1);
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

// Hands libpng the metadata to write, unless the options drop it.
void WriteMetadata(png_structp png, png_infop info, const TPictureFile& picture, const TSaveOptions& options) {
  if (!options.keep_metadata) return;
  // A profile libpng finds faulty (such as a known incorrect sRGB profile)
  // is left out with a warning rather than failing the write.
  png_set_benign_errors(png, 1);
  if (!picture.icc_profile.empty())
    png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, picture.icc_profile.data(),
                 png_uint_32(picture.icc_profile.size()));
  if (!picture.exif.empty())
    png_set_eXIf_1(png, info, png_uint_32(picture.exif.size()), const_cast<png_bytep>(picture.exif.data()));
}


// Checks the picture's size and writes the signature, IHDR and the metadata
// chunks through libpng; 8-bit RGB, or RGBA when the picture has alpha.
void StartPng(TPngWriter& writer, const TPictureFile& picture, const TSaveOptions& options) {
  const TBitmap& bitmap = picture.bitmap;
  CheckPictureSize("PNG", bitmap.Width(), bitmap.Height());
  if (!writer.info) throw EPictureError("PNG: out of memory");
  png_structp png = writer.png;
  png_infop info = writer.info;
  Guarded(png, writer.errors, [&] {
    png_set_IHDR(png, info, png_uint_32(bitmap.Width()), png_uint_32(bitmap.Height()), 8,
                 picture.HasAlpha() ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    WriteMetadata(png, info, picture, options);
    png_write_info(png, info);
  });
}

// The image data as the encoder writes it: the rows split into strips of
// whole rows, each strip filtered and deflated on its own (on as many threads
// as there are strips to share), joined into one zlib stream. Each strip
// after the first starts from the last 32 KiB of the filtered bytes before
// it as its dictionary, so the split costs almost nothing in size; the
// strips depend on the picture alone, never on the threads, so the bytes
// written do too.

// Filtered bytes per strip in EncodePng (whole rows, at least one).
constexpr std::size_t kStripBytes = 1u << 20;
// The deflate window: the most a dictionary can be.
constexpr std::size_t kWindowBytes = 32u << 10;
// The most image data one IDAT chunk holds.
constexpr std::size_t kIdatBytes = 256u << 10;
// Deflated to less than 1/kCompressibleRatio of its bytes, a strip is
// graphics-like (see DeflateStrip).
constexpr std::size_t kCompressibleRatio = 16;
// The bytes from the middle of a strip on which the ways of deflating it are
// compared (MethodFor).
constexpr std::size_t kSampleBytes = 16u << 10;
constexpr png_byte kIdat[5] = "IDAT";
constexpr png_byte kIend[5] = "IEND";

// The picture's rows as PNG holds them: red-green-blue, or red-green-blue-
// alpha when the picture has alpha.
class TRowSource {
 public:
  explicit TRowSource(const TPictureFile& picture)
      : picture_(picture), width_(std::size_t(std::max(picture.bitmap.Width(), 0))),
        channels_(picture.HasAlpha() ? 4 : 3) {}

  int Height() const { return picture_.bitmap.Height(); }
  std::size_t Channels() const { return channels_; }
  std::size_t RowBytes() const { return width_ * channels_; }

  // Writes row `y` into `out` (RowBytes() bytes).
  void Pack(int y, std::uint8_t* out) const {
    const std::uint8_t* bgr = picture_.bitmap.ScanLine(y);
    if (channels_ == 3) {
      for (std::size_t x = 0; x < width_; ++x) {
        out[3 * x] = bgr[3 * x + 2];
        out[3 * x + 1] = bgr[3 * x + 1];
        out[3 * x + 2] = bgr[3 * x];
      }
      return;
    }
    const std::uint8_t* alpha = &picture_.alpha[width_ * std::size_t(y)];
    for (std::size_t x = 0; x < width_; ++x) {
      out[4 * x] = bgr[3 * x + 2];
      out[4 * x + 1] = bgr[3 * x + 1];
      out[4 * x + 2] = bgr[3 * x];
      out[4 * x + 3] = alpha[x];
    }
  }

 private:
  const TPictureFile& picture_;
  std::size_t width_;
  std::size_t channels_;
};

// The five PNG row filters.
enum TFilter : std::uint8_t { kNone, kSub, kUp, kAverage, kPaeth, kFilterCount };

// Compiles the marked function for AVX2 and for plain x86-64 and lets the
// loader pick what the processor runs, so that the filter loops, written
// plainly, are vectorised for both.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define QB_PNG_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QB_PNG_VECTOR_CLONES
#endif

// What `filter` predicts a byte to be from its left, upper and upper-left
// neighbours (0 where there are none).
template <TFilter filter>
[[gnu::always_inline]] inline int Predicted(int left, int up, int up_left) {
  if constexpr (filter == kSub) return left;
  if constexpr (filter == kUp) return up;
  if constexpr (filter == kAverage) return (left + up) >> 1;
  if constexpr (filter == kPaeth) {
    const int to_left = std::abs(up - up_left), to_up = std::abs(left - up_left),
              to_up_left = std::abs(left + up - 2 * up_left);
    return to_left <= to_up && to_left <= to_up_left ? left : to_up <= to_up_left ? up : up_left;
  }
  return 0;
}

// Writes the byte filtered from `value` and returns its cost: the byte
// taken as signed, its size.
template <TFilter filter>
[[gnu::always_inline]] inline std::uint32_t FilterByte(int value, int left, int up, int up_left, std::uint8_t& out) {
  const std::uint8_t filtered = std::uint8_t(value - Predicted<filter>(left, up, up_left));
  out = filtered;
  return std::uint32_t(std::abs(int(std::int8_t(filtered))));
}

// Writes `row` filtered by `filter` into `out` and returns the sum of the
// filtered bytes taken as signed, the usual measure of how well a filter
// did; `above` is the row above (zeros for the first row), `bpp` the bytes
// of one pixel. The first pixel, which has no left neighbour, apart, so
// that the loop over the others is vectorised.
template <TFilter filter>
[[gnu::always_inline]] inline std::uint32_t FilterRow(const std::uint8_t* row, const std::uint8_t* above,
                                                      std::size_t bytes, std::size_t bpp, std::uint8_t* out) {
  std::uint32_t cost = 0;
  const std::size_t first = std::min(bpp, bytes);
  for (std::size_t i = 0; i < first; ++i) cost += FilterByte<filter>(row[i], 0, above[i], 0, out[i]);
  for (std::size_t i = first; i < bytes; ++i)
    cost += FilterByte<filter>(row[i], row[i - bpp], above[i], above[i - bpp], out[i]);
  return cost;
}

// Filters one row with each filter into its part of `trial` (kFilterCount
// rows) and returns the filter whose bytes cost least, the first on ties.
QB_PNG_VECTOR_CLONES
TFilter ChooseFilter(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, std::size_t bpp,
                     std::uint8_t* trial) {
  const std::uint32_t costs[kFilterCount] = {
      FilterRow<kNone>(row, above, bytes, bpp, trial), FilterRow<kSub>(row, above, bytes, bpp, trial + bytes),
      FilterRow<kUp>(row, above, bytes, bpp, trial + 2 * bytes),
      FilterRow<kAverage>(row, above, bytes, bpp, trial + 3 * bytes),
      FilterRow<kPaeth>(row, above, bytes, bpp, trial + 4 * bytes)};
  return TFilter(std::min_element(std::begin(costs), std::end(costs)) - std::begin(costs));
}

// Rows [begin, end) as PNG's filtered data: each row its filter byte and its
// filtered bytes, the filter chosen per row (ChooseFilter), or None for
// every row when not `adaptive`.
std::vector<std::uint8_t> FilteredRows(const TRowSource& source, int begin, int end, bool adaptive) {
  const std::size_t bytes = source.RowBytes(), bpp = source.Channels();
  std::vector<std::uint8_t> above(bytes), row(bytes), trial(kFilterCount * bytes);
  std::vector<std::uint8_t> filtered((bytes + 1) * std::size_t(end - begin));
  if (begin > 0 && adaptive) source.Pack(begin - 1, above.data());
  std::uint8_t* out = filtered.data();
  for (int y = begin; y < end; ++y) {
    if (!adaptive) {
      *out++ = kNone;
      source.Pack(y, out);
      out += bytes;
      continue;
    }
    source.Pack(y, row.data());
    const TFilter filter = ChooseFilter(row.data(), above.data(), bytes, bpp, trial.data());
    *out++ = filter;
    out = std::copy_n(&trial[filter * bytes], bytes, out);
    std::swap(above, row);
  }
  return filtered;
}

// A raw deflate stream being written; deflateEnd on leaving.
struct TDeflater {
  TDeflater(int level, int strategy) {
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) throw std::bad_alloc();
  }
  ~TDeflater() { deflateEnd(&stream); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  z_stream stream{};
};

// `data` deflated after `dictionary` (raw deflate, no header), ending with
// the final block when `last`, else with a sync flush that ends on a byte
// boundary so that another stream's blocks may follow.
std::vector<std::uint8_t> Deflated(std::span<const std::uint8_t> dictionary, std::span<const std::uint8_t> data,
                                   int level, int strategy, bool last) {
  TDeflater deflater(level, strategy);
  z_stream& z = deflater.stream;
  if (!dictionary.empty() && deflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size())) != Z_OK)
    throw EPictureError("PNG: deflate refused the dictionary");
  std::vector<std::uint8_t> out(deflateBound(&z, uLong(data.size())) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    if (z.total_out == out.size()) out.resize(2 * out.size());
    z.next_out = out.data() + z.total_out;
    z.avail_out = uInt(out.size() - z.total_out);
    const int result = deflate(&z, flush);
    if (result == Z_STREAM_END || (!last && result == Z_OK && z.avail_out != 0)) break;
    if (result != Z_OK && result != Z_BUF_ERROR) throw EPictureError("PNG: deflate failed");
  }
  out.resize(z.total_out);
  return out;
}

// The ways a strip is deflated, fastest first: Huffman coding alone (zlib's
// Z_HUFFMAN_ONLY), which suits photographs, whose filtered rows hold few
// repeats, and is the fastest on them; run-length coding (Z_RLE), for runs
// of equal bytes; LZ77 at zlib's best level, for graphics and patterns,
// where it is fast.
enum TMethod { kHuffman, kRunLength, kLz77 };

std::vector<std::uint8_t> DeflatedBy(TMethod method, std::span<const std::uint8_t> dictionary,
                                     std::span<const std::uint8_t> data, bool last) {
  constexpr int kLevels[] = {Z_DEFAULT_COMPRESSION, Z_DEFAULT_COMPRESSION, Z_BEST_COMPRESSION};
  constexpr int kStrategies[] = {Z_HUFFMAN_ONLY, Z_RLE, Z_DEFAULT_STRATEGY};
  return Deflated(dictionary, data, kLevels[method], kStrategies[method], last);
}

// The method a strip starts with, chosen on kSampleBytes from its middle:
// LZ77 (its fastest level standing in) when it beats the others by a tenth,
// else run-length coding when it beats Huffman coding by a twentieth.
TMethod MethodFor(std::span<const std::uint8_t> data) {
  const std::size_t size = std::min(kSampleBytes, data.size());
  const std::span<const std::uint8_t> sample = data.subspan((data.size() - size) / 2, size);
  const std::size_t huffman = DeflatedBy(kHuffman, {}, sample, true).size();
  const std::size_t run_length = DeflatedBy(kRunLength, {}, sample, true).size();
  const std::size_t lz77 = Deflated({}, sample, Z_BEST_SPEED, Z_DEFAULT_STRATEGY, true).size();
  if (10 * lz77 < 9 * std::min(huffman, run_length)) return kLz77;
  return 20 * run_length < 19 * huffman ? kRunLength : kHuffman;
}

// One strip's share of the zlib stream.
struct TDeflatedStrip {
  std::vector<std::uint8_t> bytes;  // raw deflate blocks
  uLong adler = 0;                  // Adler-32 of the strip's filtered bytes
  std::size_t filtered_bytes = 0;
};

// Whether the rows are filtered per row (else all left unfiltered, as
// graphics of noise-like patterns compress best), decided once for the
// picture, so that every strip knows the bytes before it: bands of rows from
// a quarter, half and three quarters down are deflated both ways at zlib's
// fastest level, and the smaller total wins.
bool FilteredAdaptively(const TRowSource& source) {
  const int height = source.Height();
  const int band = int(std::clamp<std::size_t>(4 * kSampleBytes / (source.RowBytes() + 1), 1, std::size_t(height)));
  std::size_t adaptive = 0, unfiltered = 0;
  for (int quarter = 1; quarter <= 3; ++quarter) {
    const int begin = std::min(height - band, height * quarter / 4);
    for (bool filter : {true, false}) {
      const std::size_t size =
          Deflated({}, FilteredRows(source, begin, begin + band, filter), Z_BEST_SPEED, Z_DEFAULT_STRATEGY, true)
              .size();
      (filter ? adaptive : unfiltered) += size;
    }
  }
  return adaptive < unfiltered;
}

// Rows [begin, end) filtered and deflated, the last strip with the final
// block. The sample's method may miss what the rest of the strip holds: a
// strip that shrinks below a quarter holds runs, and is tried with
// run-length coding too; one that shrinks below a sixteenth is
// graphics-like, and is tried with LZ77. The smallest wins.
TDeflatedStrip DeflateStrip(const TRowSource& source, int begin, int end, bool adaptive) {
  const std::size_t filtered_row_bytes = source.RowBytes() + 1;
  const int dictionary_rows = int(std::min<std::size_t>(std::size_t(begin), kWindowBytes / filtered_row_bytes + 1));
  const std::vector<std::uint8_t> filtered = FilteredRows(source, begin - dictionary_rows, end, adaptive);
  const std::size_t before = std::size_t(dictionary_rows) * filtered_row_bytes;
  const std::size_t dictionary_bytes = std::min(before, kWindowBytes);
  const std::span<const std::uint8_t> dictionary(filtered.data() + before - dictionary_bytes, dictionary_bytes);
  const std::span<const std::uint8_t> data(filtered.data() + before, filtered.size() - before);
  const bool last = end == source.Height();
  TDeflatedStrip strip;
  strip.filtered_bytes = data.size();
  strip.adler = adler32(adler32(0, nullptr, 0), data.data(), uInt(data.size()));
  const TMethod first = MethodFor(data);
  strip.bytes = DeflatedBy(first, dictionary, data, last);
  const auto try_method = [&](TMethod method, std::size_t ratio) {
    if (first >= method || strip.bytes.size() * ratio >= data.size()) return;
    std::vector<std::uint8_t> bytes = DeflatedBy(method, dictionary, data, last);
    if (bytes.size() < strip.bytes.size()) strip.bytes = std::move(bytes);
  };
  try_method(kRunLength, 4);
  try_method(kLz77, kCompressibleRatio);
  return strip;
}

void AppendBigEndian(std::string& out, std::uint32_t value) {
  const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  out.append(bytes, 4);
}

// Writes the zlib stream into a sink as IDAT chunks of up to kIdatBytes,
// each held until it is full.
class TIdatChunks {
 public:
  explicit TIdatChunks(TByteSink& sink) : sink_(sink) { held_.reserve(kIdatBytes); }

  void Append(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const std::size_t take = std::min(size, kIdatBytes - held_.size());
      held_.insert(held_.end(), data, data + take);
      data += take, size -= take;
      if (held_.size() == kIdatBytes) Close();
    }
  }

  void Close() {
    if (held_.empty()) return;
    std::string head;
    AppendBigEndian(head, std::uint32_t(held_.size()));
    head.append(reinterpret_cast<const char*>(kIdat), 4);
    std::string crc;
    AppendBigEndian(crc, std::uint32_t(crc32(crc32(crc32(0, nullptr, 0), kIdat, 4), held_.data(), uInt(held_.size()))));
    sink_.Write(head);
    sink_.Write(held_);
    sink_.Write(crc);
    held_.clear();
  }

 private:
  TByteSink& sink_;
  std::vector<std::uint8_t> held_;
};

// Writes the image data, strips of `strip_rows` rows, into `sink` as IDAT
// chunks. Strips are deflated in parallel and written in order as they
// finish, so only the strips in flight are held.
void WriteImageData(const TRowSource& source, int strip_rows, TByteSink& sink) {
  const int height = source.Height();
  const int strips = (height + strip_rows - 1) / strip_rows;
  const std::size_t total = (source.RowBytes() + 1) * std::size_t(height);
  const int threads = std::min(ThreadsFor(std::int64_t(total)), strips);
  TIdatChunks chunks(sink);
  const std::uint8_t header[2] = {0x78, 0x01};  // deflate, 32 KiB window, fastest
  chunks.Append(header, 2);
  uLong adler = adler32(0, nullptr, 0);
  const bool adaptive = FilteredAdaptively(source);
  std::string failure;
  std::exception_ptr sink_failure;  // what the sink threw, passed on as it was
#pragma omp parallel for ordered schedule(dynamic, 1) num_threads(threads)
  for (int index = 0; index < strips; ++index) {
    TDeflatedStrip strip;
    std::string error;
    try {
      strip = DeflateStrip(source, index * strip_rows, std::min(height, (index + 1) * strip_rows), adaptive);
    } catch (const EPictureError& e) {
      error = e.what();
    } catch (const std::bad_alloc&) {
      error = "PNG: out of memory";
    }
#pragma omp ordered
    {
      if (failure.empty() && error.empty()) try {
          chunks.Append(strip.bytes.data(), strip.bytes.size());
          adler = adler32_combine(adler, strip.adler, z_off_t(strip.filtered_bytes));
        } catch (const std::bad_alloc&) {
          error = "PNG: out of memory";
        } catch (...) {
          sink_failure = std::current_exception();
          error = "PNG: the output failed";
        }
      if (failure.empty()) failure = error;
    }
  }
  if (sink_failure) std::rethrow_exception(sink_failure);
  if (!failure.empty()) throw EPictureError(failure);
  std::string check;
  AppendBigEndian(check, std::uint32_t(adler));
  chunks.Append(reinterpret_cast<const std::uint8_t*>(check.data()), 4);
  chunks.Close();
}

}  // namespace

bool LooksLikePng(std::span<const std::uint8_t> data) {
  return data.size() >= sizeof kSignature && std::memcmp(data.data(), kSignature, sizeof kSignature) == 0;
}

void DecodePng(std::span<const std::uint8_t> data, TPictureFile& picture) {
  DecodePngFromFile({data, -1, data.size()}, picture);
}

void DecodePngFromFile(const TFileSource& file, TPictureFile& picture) {
  CheckClaimedSize(file);
  CheckChunkLengths(file);
  TPngReader reader(file);
  if (!reader.info) throw EPictureError("PNG: out of memory");
  png_structp png = reader.png;
  png_infop info = reader.info;
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnusedChunks, 4);
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
  std::size_t raw_row_bytes = 0;
  bool alpha = false;
  Guarded(png, reader.errors, [&] {
    png_read_info(png, info);
    raw_row_bytes = png_get_rowbytes(png, info);
    alpha = HasAlpha(png, info);
    RequestBgr8(png, alpha);
    png_read_update_info(png, info);
  });
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const std::size_t channels = alpha ? 4 : 3;
  if (png_get_rowbytes(png, info) != std::size_t(width) * channels)
    throw EPictureError("PNG: libpng does not deliver this picture as 8-bit colour");
  ReadMetadata(png, info, picture);
  TBitmap& bitmap = picture.bitmap;
  bitmap.SetSizeForOverwrite(int(width), int(height));
  std::vector<std::uint8_t> bgra(alpha ? channels * width * height : 0);
  std::vector<std::uint8_t*> rows = RowPointers(bitmap);
  for (png_uint_32 y = 0; alpha && y < height; ++y) rows[y] = &bgra[channels * width * y];
  Guarded(png, reader.errors, [&] {
    ReadRows(reader, raw_row_bytes, rows);
    png_read_end(png, nullptr);
  });
  if (alpha) SplitBgra(bgra.data(), channels * width, picture);
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
}

std::string EncodePngReference(const TPictureFile& picture, const TSaveOptions& options) {
  TPngWriter writer;
  StartPng(writer, picture, options);
  png_structp png = writer.png;
  const TBitmap& bitmap = picture.bitmap;
  const std::size_t width = std::size_t(bitmap.Width());
  const std::vector<std::uint8_t> bgra = picture.HasAlpha() ? JoinBgra(picture) : std::vector<std::uint8_t>();
  std::vector<std::uint8_t*> rows = ReadOnlyRowPointers(bitmap);
  for (std::size_t y = 0; !bgra.empty() && y < rows.size(); ++y) rows[y] = const_cast<std::uint8_t*>(&bgra[4 * width * y]);
  Guarded(png, writer.errors, [&] {
    png_set_bgr(png);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
  });
  return std::move(writer.bytes);
}

namespace {

// Writes the PNG file into `sink`: libpng's header and metadata chunks, the
// image data in strips of `strip_rows` rows, the end chunk.
void WritePngStrips(const TPictureFile& picture, const TSaveOptions& options, int strip_rows, TByteSink& sink) {
  TPngWriter writer;
  StartPng(writer, picture, options);
  sink.Write(writer.bytes);
  writer.bytes.clear();
  const TRowSource source(picture);
  WriteImageData(source, std::max(strip_rows, 1), sink);
  Guarded(writer.png, writer.errors, [&] { png_write_chunk(writer.png, kIend, nullptr, 0); });
  sink.Write(writer.bytes);
}

}  // namespace

std::string EncodePngStrips(const TPictureFile& picture, const TSaveOptions& options, int strip_rows) {
  TStringSink sink;
  WritePngStrips(picture, options, strip_rows, sink);
  return sink.Take();
}

void EncodePng(const TPictureFile& picture, const TSaveOptions& options, TByteSink& sink) {
  const std::size_t filtered_row_bytes = TRowSource(picture).RowBytes() + 1;
  WritePngStrips(picture, options, int(std::max<std::size_t>(1, kStripBytes / filtered_row_bytes)), sink);
}

}  // namespace qb
