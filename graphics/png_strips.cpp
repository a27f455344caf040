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
// - Each strip is deflated with Huffman coding alone, run-length coding or
//   LZ77, chosen on a sample from its middle and retried with the others
//   where it shrinks far.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iterator>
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
// Deflated to less than 1/kCompressibleRatio of its bytes, a strip is
// graphics-like (see DeflateStrip).
constexpr std::size_t kCompressibleRatio = 16;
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
