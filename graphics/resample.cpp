// Lanczos-3 resampling: the picture is filtered in its stored (gamma-encoded)
// values, as vips' thumbnail, Pillow's LANCZOS and ImageMagick's -resize do
// by default, so that a resized copy keeps the tones a viewer sees in the
// original and matches what other tools make of it.
//
// Choices:
// - Separable: rows first into an intermediate of 16ths of a level (signed,
//   so the filter's overshoot is kept, not clipped between the passes),
//   then columns, rounded to the nearest level and clamped to 0..255.
// - When shrinking, the filter widens by the reduction factor (a true
//   low-pass filter, no aliasing from skipped pixels); when enlarging it
//   keeps its width of 3 input pixels on each side.
// - Output pixel i's centre lies at (i + ½) × in / out in the input, so
//   the picture's edges map onto each other; taps beyond an edge are cut
//   and the rest renormalised. Positions are whole numbers, so the taps of
//   mirrored outputs mirror exactly.
// - Weights are whole numbers in units of 1/2^14 summing to exactly 2^14,
//   computed with IEEE double arithmetic only (a series for the sine, no
//   library functions; the file is compiled without fused multiply-add),
//   so they, and every output byte, are the same on every platform.
#include "graphics/resample.h"

#include <algorithm>
#include <cmath>

#include "graphics/threads.h"

namespace qb {
namespace {

// The intermediate keeps 4 bits below a level.
constexpr int kFractionBits = 4;
constexpr int kRowShift = kWeightBits - kFractionBits;
constexpr int kColumnShift = kWeightBits + kFractionBits;
constexpr double kPi = 3.14159265358979323846;

// sin(π u) by reduction to [0, ½] and a series to the 17th power, whose
// error is far below what the weights' rounding to 1/2^14 can see.
double SinPi(double u) {
  double sign = u < 0 ? -1 : 1;
  u = std::fabs(u);
  u -= 2 * std::floor(u / 2);
  if (u > 1) {
    u -= 1;
    sign = -sign;
  }
  if (u > 0.5) u = 1 - u;
  const double x = kPi * u, x2 = x * x;
  double sum = 0, term = x;
  for (int n = 1; n <= 17; n += 2) {
    sum += term;
    term = -term * x2 / double((n + 1) * (n + 2));
  }
  return sign * sum;
}

double Lanczos3(double x) {
  if (x == 0) return 1;
  if (x <= -3 || x >= 3) return 0;
  return 3 * SinPi(x) * SinPi(x / 3) / (kPi * kPi * x * x);
}

// The real weights rounded to units of 1/2^14 whose sum is exactly 2^14:
// what rounding leaves over goes to the largest weight.
std::vector<std::int32_t> WholeWeights(const std::vector<double>& weights) {
  double sum = 0;
  for (const double w : weights) sum += w;
  std::vector<std::int32_t> whole(weights.size());
  std::int32_t total = 0;
  for (std::size_t k = 0; k < weights.size(); ++k) {
    whole[k] = std::int32_t(std::floor(weights[k] / sum * (1 << kWeightBits) + 0.5));
    total += whole[k];
  }
  const auto largest = std::max_element(whole.begin(), whole.end());
  *largest += (1 << kWeightBits) - total;
  return whole;
}

std::uint8_t ClampToByte(std::int32_t v) { return std::uint8_t(std::clamp(v, 0, 255)); }

// One row pass sample and one column pass sample, from their taps.
template <class Sample>
std::int32_t WeightedSum(const TTaps& taps, Sample sample) {
  std::int32_t sum = 0;
  for (int k = 0; k < taps.count; ++k) sum += taps.weights[std::size_t(k)] * sample(taps.first + k);
  return sum;
}
std::int16_t RowResult(std::int32_t sum) { return std::int16_t((sum + (1 << (kRowShift - 1))) >> kRowShift); }
std::uint8_t ColumnResult(std::int32_t sum) { return ClampToByte((sum + (1 << (kColumnShift - 1))) >> kColumnShift); }

// Filters every input row into the intermediate, `out_width` pixels wide.
template <int Channels>
void FilterRows(const TPlaneView& in, const std::vector<TTaps>& taps, std::vector<std::int16_t>& rows) {
  const std::size_t out_row = taps.size() * Channels;
#pragma omp parallel for num_threads(ThreadsFor(std::int64_t(in.stride) * in.height)) schedule(static)
  for (int y = 0; y < in.height; ++y) {
    const std::uint8_t* src = in.pixels + std::size_t(y) * in.stride;
    std::int16_t* dst = rows.data() + std::size_t(y) * out_row;
    for (const TTaps& t : taps) {
      std::int32_t sum[Channels] = {};
      const std::uint8_t* p = src + std::size_t(t.first) * Channels;
      for (int k = 0; k < t.count; ++k, p += Channels)
        for (int c = 0; c < Channels; ++c) sum[c] += t.weights[std::size_t(k)] * p[c];
      for (int c = 0; c < Channels; ++c) *dst++ = RowResult(sum[c]);
    }
  }
}

// Filters the intermediate's columns into the output rows.
void FilterColumns(const std::vector<std::int16_t>& rows, std::size_t row_size, const std::vector<TTaps>& taps,
                   const TPlaneTarget& out) {
#pragma omp parallel num_threads(ThreadsFor(std::int64_t(row_size) * std::int64_t(taps.size()) * 2))
  {
    std::vector<std::int32_t> sum(row_size);
#pragma omp for schedule(static)
    for (int y = 0; y < out.height; ++y) {
      const TTaps& t = taps[std::size_t(y)];
      std::fill(sum.begin(), sum.end(), 0);
      for (int k = 0; k < t.count; ++k) {
        const std::int32_t w = t.weights[std::size_t(k)];
        const std::int16_t* src = rows.data() + std::size_t(t.first + k) * row_size;
        for (std::size_t i = 0; i < row_size; ++i) sum[i] += w * src[i];
      }
      std::uint8_t* dst = out.pixels + std::size_t(y) * out.stride;
      for (std::size_t i = 0; i < row_size; ++i) dst[i] = ColumnResult(sum[i]);
    }
  }
}

template <int Channels>
void Resample(const TPlaneView& in, const TPlaneTarget& out) {
  const std::vector<TTaps> across = LanczosTaps(in.width, out.width), down = LanczosTaps(in.height, out.height);
  const std::size_t row_size = std::size_t(out.width) * Channels;
  std::vector<std::int16_t> rows(row_size * std::size_t(in.height));
  FilterRows<Channels>(in, across, rows);
  FilterColumns(rows, row_size, down, out);
}

}  // namespace

std::vector<TTaps> LanczosTaps(int in_size, int out_size) {
  // Positions are counted in whole units of 1/(2 × out_size) input pixels:
  // output pixel i's centre lies at (2i + 1) × in_size, input pixel j's at
  // (2j + 1) × out_size. The filter's unit, one input pixel or one output
  // pixel when shrinking, is 2 × max(in_size, out_size) of them.
  const std::int64_t in = in_size, out = out_size, unit = 2 * std::max(in, out);
  std::vector<TTaps> taps(static_cast<std::size_t>(out_size));
  for (std::int64_t i = 0; i < out; ++i) {
    const std::int64_t centre = (2 * i + 1) * in, nearest = centre / (2 * out), reach = 3 * unit / (2 * out) + 2;
    TTaps& t = taps[std::size_t(i)];
    std::vector<double> weights;
    for (std::int64_t j = std::max<std::int64_t>(0, nearest - reach); j < std::min(in, nearest + reach + 1); ++j) {
      const std::int64_t distance = (2 * j + 1) * out - centre;
      if (distance <= -3 * unit || distance >= 3 * unit) continue;
      if (weights.empty()) t.first = int(j);
      weights.push_back(Lanczos3(double(distance) / double(unit)));
    }
    t.count = int(weights.size());
    t.weights = WholeWeights(weights);
  }
  return taps;
}

void ResamplePlane(const TPlaneView& in, const TPlaneTarget& out) {
  switch (in.channels) {
    case 1: return Resample<1>(in, out);
    case 3: return Resample<3>(in, out);
    case 4: return Resample<4>(in, out);
    default: return ResamplePlaneReference(in, out);
  }
}

void ResamplePlaneReference(const TPlaneView& in, const TPlaneTarget& out) {
  const std::vector<TTaps> across = LanczosTaps(in.width, out.width), down = LanczosTaps(in.height, out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < in.channels; ++c) {
        const auto row_sample = [&](int sy) {
          const std::uint8_t* row = in.pixels + std::size_t(sy) * in.stride;
          return RowResult(WeightedSum(across[std::size_t(x)], [&](int sx) { return row[sx * in.channels + c]; }));
        };
        out.pixels[std::size_t(y) * out.stride + std::size_t(x * in.channels + c)] =
            ColumnResult(WeightedSum(down[std::size_t(y)], row_sample));
      }
}

}  // namespace qb
