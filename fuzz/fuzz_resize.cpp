// libFuzzer target: the resampler on fuzzer-chosen sizes, from shrinking a
// 65535-pixel line to one pixel to enlarging one pixel to a 65535-pixel
// line, on a small fuzzer-made picture tiled to the input size.
//
// One input, read byte by byte from the start; missing bytes read as 0:
//   sizes     input width and height, output width and height, 2 bytes each
//             little-endian (each taken modulo 65535, plus 1; the height
//             of each is then cut so that it holds at most 2^16 samples, or
//             one row)
//   channels  1 byte: 1, 3 or 4 (modulo 3), and its bit 2: with alpha (3)
//   tile      a width byte and a height byte (each modulo 8, plus 1), then
//             the tile's pixels, each its channels' samples and an alpha;
//             missing bytes are 0
// The claims:
//  - the fast path gives the bytes of the reference, split among threads
//    even for the smallest picture when the input's last byte is odd;
//  - without alpha, every sample is within one level of the same filter in
//    double precision (tests/graphics/resample_in_doubles.h);
//  - a flat picture stays exactly flat;
//  - ResizedSize's MaxSize (of the sizes before they are cut) fits the box,
//    keeps the proportions to within half a pixel and never enlarges.
// Anything else the sanitizers catch is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "graphics/resample.h"
#include "graphics/threads.h"
#include "quibrel/resize.h"
#include "tests/graphics/resample_in_doubles.h"

namespace {

constexpr int kMaxSamples = 1 << 16;

class TReader {
 public:
  explicit TReader(std::span<const std::uint8_t> data) : data_(data) {}
  std::uint8_t Byte() { return at_ < data_.size() ? data_[at_++] : 0; }
  int Side() {
    const int low = Byte();
    return (low | Byte() << 8) % 65535 + 1;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

// Cuts `height` so that width × height × channels stays within kMaxSamples,
// or to one row.
void Bound(int width, int& height, int channels) {
  height = std::min(height, std::max(1, kMaxSamples / (width * channels)));
}

// About how many taps one output sample takes when `in` samples become
// `out`, and so the work of the two checks that filter each output sample
// on its own: the reference (every row's taps for every sample) and the
// filter in doubles (every input row across, then the columns). Inputs for
// which either would take more than kMaxWork multiplications skip it: the
// fast path still runs, under the sanitizers, and a flat picture must
// still stay flat.
constexpr double kMaxWork = 1 << 24;
double Taps(int in, int out) { return std::min(double(in), 6.0 * std::max(1.0, double(in) / out) + 1); }
double ReferenceWork(int in_w, int in_h, int out_w, int out_h, int channels) {
  return double(out_w) * out_h * channels * Taps(in_w, out_w) * Taps(in_h, out_h);
}
double WorkInDoubles(int in_w, int in_h, int out_w, int out_h, int channels) {
  return channels * (double(in_h) * out_w * Taps(in_w, out_w) + double(out_w) * out_h * Taps(in_h, out_h));
}

// Aborts, saying which claim failed, when it does.
void Check(bool claim, const char* what) {
  if (claim) return;
  std::fprintf(stderr, "fuzz_resize: %s\n", what);
  std::abort();
}

void CheckMaxSize(int in_w, int in_h, int box_w, int box_h) {
  const qb::TPictureSize size = qb::ResizedSize(in_w, in_h, {qb::TResizeOptions::TMode::MaxSize, box_w, box_h});
  Check(size.width >= 1 && size.height >= 1 && size.width <= in_w && size.height <= in_h, "MaxSize enlarges");
  Check(size.width <= box_w || size.width == in_w, "MaxSize is wider than the box");
  Check(size.height <= box_h || size.height == in_h, "MaxSize is taller than the box");
  if (size.width == in_w && size.height == in_h) return;
  Check(size.width == box_w || size.height == box_h, "MaxSize fills neither side of the box");
  // The other side is the proportional one rounded: within half a pixel, so
  // w × in_h and h × in_w differ by at most max(in_w, in_h) / 2.
  const std::int64_t cross = std::int64_t(size.width) * in_h - std::int64_t(size.height) * in_w;
  Check(2 * std::abs(cross) <= std::max(in_w, in_h) || size.width == 1 || size.height == 1,
        "MaxSize loses the proportions");
}

// Restores the threads' threshold once an input is through.
int Done() {
  qb::SetParallelThreshold(-1);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TReader in({data, size});
  int in_w = in.Side(), in_h = in.Side(), out_w = in.Side(), out_h = in.Side();
  const std::uint8_t mode = in.Byte();
  const int channels = mode % 3 == 0 ? 1 : mode % 3 == 1 ? 3 : 4;
  const bool with_alpha = channels == 3 && (mode & 4);
  CheckMaxSize(in_w, in_h, out_w, out_h);
  Bound(in_w, in_h, channels);
  Bound(out_w, out_h, channels);
  const int tile_w = in.Byte() % 8 + 1, tile_h = in.Byte() % 8 + 1;
  std::vector<std::uint8_t> tile(std::size_t(tile_w * tile_h * (channels + 1)));
  for (std::uint8_t& sample : tile) sample = in.Byte();
  if (size > 0 && (data[size - 1] & 1)) qb::SetParallelThreshold(0);

  const std::size_t in_stride = std::size_t(in_w) * std::size_t(channels),
                    out_stride = std::size_t(out_w) * std::size_t(channels);
  std::vector<std::uint8_t> pixels(in_stride * std::size_t(in_h)), alpha(std::size_t(in_w) * std::size_t(in_h));
  for (int y = 0; y < in_h; ++y)
    for (int x = 0; x < in_w; ++x) {
      const std::uint8_t* t = &tile[std::size_t(((y % tile_h) * tile_w + x % tile_w) * (channels + 1))];
      std::copy_n(t, channels, &pixels[std::size_t(y) * in_stride + std::size_t(x * channels)]);
      alpha[std::size_t(y) * std::size_t(in_w) + std::size_t(x)] = t[channels];
    }
  const qb::TPlaneView plane{pixels.data(), in_w, in_h, channels, in_stride};
  std::vector<std::uint8_t> fast(out_stride * std::size_t(out_h)), reference(fast.size());
  const qb::TPlaneTarget fast_out{fast.data(), out_w, out_h, out_stride},
      reference_out{reference.data(), out_w, out_h, out_stride};

  const bool compare = ReferenceWork(in_w, in_h, out_w, out_h, channels) <= kMaxWork,
             in_doubles = WorkInDoubles(in_w, in_h, out_w, out_h, channels) <= kMaxWork;
  if (with_alpha) {
    const qb::TPlaneView alpha_plane{alpha.data(), in_w, in_h, 1, std::size_t(in_w)};
    std::vector<std::uint8_t> fast_alpha(std::size_t(out_w) * std::size_t(out_h)), reference_alpha(fast_alpha.size());
    qb::ResampleWithAlpha(plane, alpha_plane, fast_out, {fast_alpha.data(), out_w, out_h, std::size_t(out_w)});
    if (!compare) return Done();
    qb::ResampleWithAlphaReference(plane, alpha_plane, reference_out,
                                   {reference_alpha.data(), out_w, out_h, std::size_t(out_w)});
    Check(fast == reference && fast_alpha == reference_alpha, "alpha: the fast path differs from the reference");
  } else {
    qb::ResamplePlane(plane, fast_out);
    if (compare) {
      qb::ResamplePlaneReference(plane, reference_out);
      Check(fast == reference, "the fast path differs from the reference");
    }
    for (int c = 0; c < channels; ++c) {
      std::vector<std::uint8_t> one(std::size_t(in_w) * std::size_t(in_h));
      for (std::size_t i = 0; i < one.size(); ++i) one[i] = pixels[i * std::size_t(channels) + std::size_t(c)];
      const std::vector<std::uint8_t> expected =
          in_doubles ? qb::test::PlaneInDoubles(one, in_w, in_h, out_w, out_h) : std::vector<std::uint8_t>{};
      for (std::size_t i = 0; i < expected.size(); ++i)
        Check(std::abs(int(fast[i * std::size_t(channels) + std::size_t(c)]) - int(expected[i])) <= 1,
              "more than one level from the filter in doubles");
      if (std::all_of(one.begin(), one.end(), [&](std::uint8_t v) { return v == one[0]; }))
        for (std::size_t i = 0; i < std::size_t(out_w) * std::size_t(out_h); ++i)
          Check(fast[i * std::size_t(channels) + std::size_t(c)] == one[0], "a flat picture is not flat");
    }
  }
  return Done();
}
