// The PNG image data made in strips on as many threads as there are strips
// to share: the rows split into strips of whole rows, each strip filtered
// and deflated on its own, the strips joined into one zlib stream.
//
// Choices:
// - Each strip after the first starts from the last 32 KiB of the filtered
//   bytes before it as its dictionary, so the split costs almost nothing in
//   size; the strips depend on the picture alone, never on the threads, so
//   the bytes written do too.
// - Rows are filtered per row by the least sum of signed filtered bytes, or
//   all left unfiltered, decided once for the picture on three sample
//   bands.
// - Each strip is deflated once, with Huffman coding alone, run-length
//   coding or LZ77, chosen on 16 KiB from its middle, so that the time per
//   byte depends little on what the picture shows. LZ77 runs at zlib's
//   level 6 where the sample shrinks to under a quarter (graphics, whose
//   long matches end the search early), else at its fastest level: on
//   smooth photographs decoded from JPEG, whose filtered rows hold many
//   short matches, level 6 searches five times as long for 8 % less.
// - Each thread keeps its deflate streams and buffers from strip to strip.
// - The check sums come from libdeflate, whose loops are vectorised;
//   zlib joins them.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <span>
#include <new>
#include <string>
#include <vector>

#include "graphics/codecs.h"
#include "graphics/png_codec.h"
#include "graphics/threads.h"

namespace qb {
namespace {

// Filtered bytes per strip in EncodePng (whole rows, at least one).
constexpr std::size_t kStripBytes = 1u << 20;
// The deflate window: the most a dictionary can be.
constexpr std::size_t kWindowBytes = 32u << 10;
// The bytes from the middle of a strip on which the ways of deflating it are
// compared (MethodFor).
constexpr std::size_t kSampleBytes = 16u << 10;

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

// Compiles the marked function for AVX2 and for plain x86-64 and lets the
// loader pick what the processor runs, so that the filter loops, written
// plainly, are vectorised for both.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define QB_PNG_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QB_PNG_VECTOR_CLONES
#endif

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

// Bytes kept from strip to strip, left uninitialised when they grow.
class TScratch {
 public:
  std::span<std::uint8_t> Get(std::size_t size) {
    if (size > size_) {
      bytes_.reset(new std::uint8_t[size]);
      size_ = size;
    }
    return {bytes_.get(), size};
  }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

// Rows [begin, end) as PNG's filtered data, written into `filtered`: each
// row its filter byte and its filtered bytes, the filter chosen per row
// (ChooseFilter), or None for every row when not `adaptive`. `rows` holds
// the working rows.
std::span<const std::uint8_t> FilteredRows(const TRowSource& source, int begin, int end, bool adaptive,
                                           TScratch& filtered, TScratch& rows) {
  const std::size_t bytes = source.RowBytes(), bpp = source.Channels();
  const std::span<std::uint8_t> out_bytes = filtered.Get((bytes + 1) * std::size_t(end - begin));
  const std::span<std::uint8_t> work = rows.Get((kFilterCount + 2) * bytes);
  std::uint8_t *above = work.data(), *row = above + bytes, *trial = row + bytes;
  if (begin > 0 && adaptive)
    source.Pack(begin - 1, above);
  else
    std::fill_n(above, bytes, 0);
  std::uint8_t* out = out_bytes.data();
  for (int y = begin; y < end; ++y) {
    if (!adaptive) {
      *out++ = kNone;
      source.Pack(y, out);
      out += bytes;
      continue;
    }
    source.Pack(y, row);
    const TFilter filter = ChooseFilter(row, above, bytes, bpp, trial);
    *out++ = filter;
    out = std::copy_n(&trial[filter * bytes], bytes, out);
    std::swap(above, row);
  }
  return out_bytes;
}

// A raw deflate stream (no header) of one level and strategy, reset for
// each use.
class TDeflater {
 public:
  TDeflater(int level, int strategy) {
    if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) throw std::bad_alloc();
  }
  ~TDeflater() { deflateEnd(&stream_); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  // `data` deflated after `dictionary` into `out`, ending with the final
  // block when `last`, else with a sync flush that ends on a byte boundary
  // so that another stream's blocks may follow.
  std::span<const std::uint8_t> Deflate(std::span<const std::uint8_t> dictionary, std::span<const std::uint8_t> data,
                                        bool last, TScratch& out) {
    z_stream& z = stream_;
    if (deflateReset(&z) != Z_OK) throw EPictureError("PNG: deflate failed");
    if (!dictionary.empty() && deflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size())) != Z_OK)
      throw EPictureError("PNG: deflate refused the dictionary");
    // The bound holds a sync flush's few bytes too.
    const std::span<std::uint8_t> room = out.Get(deflateBound(&z, uLong(data.size())) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = room.data();
    z.avail_out = uInt(room.size());
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0 || z.avail_out == 0)
      throw EPictureError("PNG: deflate failed");
    return room.first(z.total_out);
  }

 private:
  z_stream stream_{};
};

// The ways a strip is deflated: Huffman coding alone (zlib's
// Z_HUFFMAN_ONLY), which suits photographs, whose filtered rows hold few
// repeats, and is the fastest on them; run-length coding (Z_RLE), for runs
// of equal bytes; LZ77 at zlib's fastest level, for short repeats; LZ77 at
// kLz77Level, for graphics and patterns.
enum TMethod { kHuffman, kRunLength, kLz77Fastest, kLz77, kMethodCount };

// The zlib level of LZ77 strips that compress well.
constexpr int kLz77Level = 6;

// A thread's deflate streams and buffers, kept from strip to strip.
struct TStripWorkspace {
  TDeflater deflaters[kMethodCount] = {{Z_DEFAULT_COMPRESSION, Z_HUFFMAN_ONLY},
                                       {Z_DEFAULT_COMPRESSION, Z_RLE},
                                       {Z_BEST_SPEED, Z_DEFAULT_STRATEGY},
                                       {kLz77Level, Z_DEFAULT_STRATEGY}};
  TScratch filtered, rows, deflated, sample;
};

// The method a strip is deflated with, chosen on kSampleBytes from its
// middle: LZ77 (its fastest level standing in) when it beats the others by
// a tenth, at kLz77Level when it shrinks the sample to under a quarter;
// else run-length coding when it beats Huffman coding by a twentieth.
TMethod MethodFor(std::span<const std::uint8_t> data, TStripWorkspace& work) {
  const std::size_t size = std::min(kSampleBytes, data.size());
  const std::span<const std::uint8_t> sample = data.subspan((data.size() - size) / 2, size);
  const std::size_t huffman = work.deflaters[kHuffman].Deflate({}, sample, true, work.sample).size();
  const std::size_t run_length = work.deflaters[kRunLength].Deflate({}, sample, true, work.sample).size();
  const std::size_t lz77 = work.deflaters[kLz77Fastest].Deflate({}, sample, true, work.sample).size();
  if (10 * lz77 < 9 * std::min(huffman, run_length)) return 4 * lz77 < size ? kLz77 : kLz77Fastest;
  return 20 * run_length < 19 * huffman ? kRunLength : kHuffman;
}

// One strip's share of the zlib stream.
struct TDeflatedStrip {
  std::span<const std::uint8_t> bytes;  // raw deflate blocks, in the workspace
  uLong adler = 0;                      // Adler-32 of the strip's filtered bytes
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
  TDeflater fastest(Z_BEST_SPEED, Z_DEFAULT_STRATEGY);
  TScratch filtered, rows, deflated;
  std::size_t adaptive = 0, unfiltered = 0;
  for (int quarter = 1; quarter <= 3; ++quarter) {
    const int begin = std::min(height - band, height * quarter / 4);
    for (bool filter : {true, false}) {
      const std::span<const std::uint8_t> data = FilteredRows(source, begin, begin + band, filter, filtered, rows);
      (filter ? adaptive : unfiltered) += fastest.Deflate({}, data, true, deflated).size();
    }
  }
  return adaptive < unfiltered;
}

// Rows [begin, end) filtered and deflated once, by the method their sample
// suggests, the last strip with the final block.
TDeflatedStrip DeflateStrip(const TRowSource& source, int begin, int end, bool adaptive, TStripWorkspace& work) {
  const std::size_t filtered_row_bytes = source.RowBytes() + 1;
  const int dictionary_rows = int(std::min<std::size_t>(std::size_t(begin), kWindowBytes / filtered_row_bytes + 1));
  const std::span<const std::uint8_t> filtered =
      FilteredRows(source, begin - dictionary_rows, end, adaptive, work.filtered, work.rows);
  const std::size_t before = std::size_t(dictionary_rows) * filtered_row_bytes;
  const std::size_t dictionary_bytes = std::min(before, kWindowBytes);
  const std::span<const std::uint8_t> dictionary = filtered.subspan(before - dictionary_bytes, dictionary_bytes);
  const std::span<const std::uint8_t> data = filtered.subspan(before);
  TDeflatedStrip strip;
  strip.filtered_bytes = data.size();
  strip.adler = libdeflate_adler32(1, data.data(), data.size());
  strip.bytes = work.deflaters[MethodFor(data, work)].Deflate(dictionary, data, end == source.Height(), work.deflated);
  return strip;
}

}  // namespace

void WritePngImageData(const TPictureFile& picture, int strip_rows, TByteSink& stream) {
  const TRowSource source(picture);
  const int height = source.Height();
  const int strips = (height + strip_rows - 1) / strip_rows;
  const std::size_t total = (source.RowBytes() + 1) * std::size_t(height);
  const int threads = std::min(ThreadsFor(std::int64_t(total)), strips);
  const std::uint8_t header[2] = {0x78, 0x01};  // deflate, 32 KiB window, fastest
  stream.Write(header);
  uLong adler = adler32(0, nullptr, 0);
  const bool adaptive = FilteredAdaptively(source);
  std::string failure;
  std::exception_ptr sink_failure;  // what the sink threw, passed on as it was
#pragma omp parallel num_threads(threads)
  {
    std::unique_ptr<TStripWorkspace> work;
    std::string start_error;
    try {
      work = std::make_unique<TStripWorkspace>();
    } catch (const std::bad_alloc&) {
      start_error = "PNG: out of memory";
    }
#pragma omp for ordered schedule(dynamic, 1)
    for (int index = 0; index < strips; ++index) {
      TDeflatedStrip strip;
      std::string error = start_error;
      if (error.empty()) try {
          strip = DeflateStrip(source, index * strip_rows, std::min(height, (index + 1) * strip_rows), adaptive, *work);
        } catch (const EPictureError& e) {
          error = e.what();
        } catch (const std::bad_alloc&) {
          error = "PNG: out of memory";
        }
#pragma omp ordered
      {
        if (failure.empty() && error.empty()) try {
            stream.Write(strip.bytes);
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
  }
  if (sink_failure) std::rethrow_exception(sink_failure);
  if (!failure.empty()) throw EPictureError(failure);
  const std::uint8_t check[4] = {std::uint8_t(adler >> 24), std::uint8_t(adler >> 16), std::uint8_t(adler >> 8),
                                 std::uint8_t(adler)};
  stream.Write(check);
}

int PngStripRows(const TPictureFile& picture) {
  const std::size_t filtered_row_bytes = TRowSource(picture).RowBytes() + 1;
  return int(std::max<std::size_t>(1, kStripBytes / filtered_row_bytes));
}

}  // namespace qb
