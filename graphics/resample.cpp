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
// - A picture with alpha has its colour filtered premultiplied by the alpha
//   and divided back after each pass, with halves rounded up (the exact
//   steps in graphics/resample.h), so transparent pixels lend no colour to
//   their neighbours; where the alpha under the taps is all one value, the
//   division cancels and the bytes are those of the colour filtered alone.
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

// n / d rounded to the nearest whole number, a half up; d is not 0.
std::int64_t RoundedQuotient(std::int64_t n, std::int64_t d) {
  if (d < 0) n = -n, d = -d;
  const std::int64_t num = 2 * n + d, den = 2 * d;
  return num >= 0 ? num / den : -((den - 1 - num) / den);
}

// The premultiplied sums of one colour sample over its taps: Σ w·c (the
// plain sum), Σ w·c·a and the alpha's Σ w·a.
struct TPremultiplied {
  std::int64_t plain = 0, colour = 0, alpha = 0;
};

// A row pass colour in 16ths of a level, divided back by its alpha, kept
// within ±8 × 255 levels (the reach of the division where the alpha's sum
// is near 0; plain filtering never comes near).
constexpr std::int64_t kRatioLimit = 8 * 255 << kFractionBits;
std::int16_t RowColour(const TPremultiplied& s) {
  if (s.alpha == 0) return RowResult(std::int32_t(s.plain));
  return std::int16_t(std::clamp(RoundedQuotient(s.colour << kFractionBits, s.alpha), -kRatioLimit,
                                 kRatioLimit));
}
// A column pass colour byte, divided back by its alpha.
std::uint8_t ColumnColour(const TPremultiplied& s) {
  if (s.alpha == 0) return ColumnResult(std::int32_t(s.plain));
  return ClampToByte(std::int32_t(RoundedQuotient(s.colour, s.alpha << kFractionBits)));
}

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

// The row pass of a picture with alpha: the colour divided back into
// `rows`, the alpha's plain result into `alpha_rows`.
template <int Channels>
void FilterRowsWithAlpha(const TPlaneView& in, const TPlaneView& alpha, const std::vector<TTaps>& taps,
                         std::vector<std::int16_t>& rows, std::vector<std::int16_t>& alpha_rows) {
#pragma omp parallel for num_threads(ThreadsFor(std::int64_t(in.stride) * in.height * 2)) schedule(static)
  for (int y = 0; y < in.height; ++y) {
    const std::uint8_t* src = in.pixels + std::size_t(y) * in.stride;
    const std::uint8_t* src_alpha = alpha.pixels + std::size_t(y) * alpha.stride;
    std::int16_t* dst = rows.data() + std::size_t(y) * taps.size() * Channels;
    std::int16_t* dst_alpha = alpha_rows.data() + std::size_t(y) * taps.size();
    for (const TTaps& t : taps) {
      TPremultiplied sum[Channels] = {};
      std::int32_t alpha_sum = 0;
      for (int k = 0; k < t.count; ++k) {
        const std::int32_t w = t.weights[std::size_t(k)], wa = w * src_alpha[t.first + k];
        const std::uint8_t* p = src + std::size_t(t.first + k) * Channels;
        alpha_sum += wa;
        for (int c = 0; c < Channels; ++c) {
          sum[c].plain += w * p[c];
          sum[c].colour += std::int64_t(wa) * p[c];
        }
      }
      for (int c = 0; c < Channels; ++c) {
        sum[c].alpha = alpha_sum;
        *dst++ = RowColour(sum[c]);
      }
      *dst_alpha++ = RowResult(alpha_sum);
    }
  }
}

// The column pass of a picture with alpha.
template <int Channels>
void FilterColumnsWithAlpha(const std::vector<std::int16_t>& rows, const std::vector<std::int16_t>& alpha_rows,
                            const std::vector<TTaps>& taps, const TPlaneTarget& out, const TPlaneTarget& alpha_out) {
  const std::size_t width = std::size_t(alpha_out.width), row_size = width * Channels;
#pragma omp parallel num_threads(ThreadsFor(std::int64_t(row_size) * std::int64_t(taps.size()) * 4))
  {
    std::vector<TPremultiplied> sum(row_size);
    std::vector<std::int32_t> alpha_sum(width);
#pragma omp for schedule(static)
    for (int y = 0; y < out.height; ++y) {
      const TTaps& t = taps[std::size_t(y)];
      std::fill(sum.begin(), sum.end(), TPremultiplied{});
      std::fill(alpha_sum.begin(), alpha_sum.end(), 0);
      for (int k = 0; k < t.count; ++k) {
        const std::int32_t w = t.weights[std::size_t(k)];
        const std::int16_t* src = rows.data() + std::size_t(t.first + k) * row_size;
        const std::int16_t* src_alpha = alpha_rows.data() + std::size_t(t.first + k) * width;
        for (std::size_t x = 0; x < width; ++x) {
          const std::int32_t wa = w * src_alpha[x];
          alpha_sum[x] += wa;
          for (std::size_t c = 0; c < Channels; ++c) {
            TPremultiplied& s = sum[x * Channels + c];
            s.plain += w * src[x * Channels + c];
            s.colour += std::int64_t(wa) * src[x * Channels + c];
          }
        }
      }
      std::uint8_t* dst = out.pixels + std::size_t(y) * out.stride;
      std::uint8_t* dst_alpha = alpha_out.pixels + std::size_t(y) * alpha_out.stride;
      for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t c = 0; c < Channels; ++c) {
          sum[x * Channels + c].alpha = alpha_sum[x];
          dst[x * Channels + c] = ColumnColour(sum[x * Channels + c]);
        }
        dst_alpha[x] = ColumnResult(alpha_sum[x]);
      }
    }
  }
}

template <int Channels>
void ResampleWithAlphaFast(const TPlaneView& in, const TPlaneView& alpha, const TPlaneTarget& out,
                           const TPlaneTarget& alpha_out) {
  const std::vector<TTaps> across = LanczosTaps(in.width, out.width), down = LanczosTaps(in.height, out.height);
  std::vector<std::int16_t> rows(std::size_t(out.width) * Channels * std::size_t(in.height)),
      alpha_rows(std::size_t(out.width) * std::size_t(in.height));
  FilterRowsWithAlpha<Channels>(in, alpha, across, rows, alpha_rows);
  FilterColumnsWithAlpha<Channels>(rows, alpha_rows, down, out, alpha_out);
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

void ResampleWithAlpha(const TPlaneView& colour, const TPlaneView& alpha, const TPlaneTarget& colour_out,
                       const TPlaneTarget& alpha_out) {
  if (colour.channels == 3) return ResampleWithAlphaFast<3>(colour, alpha, colour_out, alpha_out);
  ResampleWithAlphaReference(colour, alpha, colour_out, alpha_out);
}

void ResampleWithAlphaReference(const TPlaneView& colour, const TPlaneView& alpha, const TPlaneTarget& colour_out,
                                const TPlaneTarget& alpha_out) {
  const std::vector<TTaps> across = LanczosTaps(colour.width, colour_out.width),
                           down = LanczosTaps(colour.height, colour_out.height);
  const auto alpha_at = [&](int sx, int sy) { return alpha.pixels[std::size_t(sy) * alpha.stride + std::size_t(sx)]; };
  const auto row_alpha = [&](int x, int sy) {
    return WeightedSum(across[std::size_t(x)], [&](int sx) { return alpha_at(sx, sy); });
  };
  for (int y = 0; y < colour_out.height; ++y)
    for (int x = 0; x < colour_out.width; ++x) {
      const TTaps& down_taps = down[std::size_t(y)];
      const std::int32_t alpha_sum = WeightedSum(down_taps, [&](int sy) { return RowResult(row_alpha(x, sy)); });
      alpha_out.pixels[std::size_t(y) * alpha_out.stride + std::size_t(x)] = ColumnResult(alpha_sum);
      for (int c = 0; c < colour.channels; ++c) {
        const auto row_colour = [&](int sy) {
          const std::uint8_t* row = colour.pixels + std::size_t(sy) * colour.stride;
          const TTaps& t = across[std::size_t(x)];
          TPremultiplied s;
          for (int k = 0; k < t.count; ++k) {
            const std::int64_t w = t.weights[std::size_t(k)], sample = row[(t.first + k) * colour.channels + c];
            s.plain += w * sample;
            s.colour += w * alpha_at(t.first + k, sy) * sample;
          }
          s.alpha = row_alpha(x, sy);
          return RowColour(s);
        };
        TPremultiplied s;
        for (int k = 0; k < down_taps.count; ++k) {
          const std::int64_t w = down_taps.weights[std::size_t(k)], sy = down_taps.first + k;
          const std::int64_t sample = row_colour(int(sy));
          s.plain += w * sample;
          s.colour += w * RowResult(row_alpha(x, int(sy))) * sample;
        }
        s.alpha = alpha_sum;
        colour_out.pixels[std::size_t(y) * colour_out.stride + std::size_t(x * colour.channels + c)] =
            ColumnColour(s);
      }
    }
}

}  // namespace qb
