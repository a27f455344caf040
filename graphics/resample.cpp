// Lanczos-3 resampling: the picture is filtered in its stored (gamma-encoded)
// values, as vips' thumbnail, Pillow's LANCZOS and ImageMagick's -resize do
// by default, so that a resized copy keeps the tones a viewer sees in the
// original and matches what other tools make of it.
//
// Choices:
// - Separable: rows first into an intermediate of 16ths of a level (signed,
//   so the filter's overshoot is kept, not clipped between the passes),
//   then columns, rounded to the nearest level and clamped to 0..255. The
//   intermediate is a ring of rows: the output rows are made band by band,
//   each from the input rows its taps reach, so it holds a band's reach
//   (some 32 MB) rather than every input row at the output's width; where
//   one output row reaches over so many rows that they would not fit, the
//   output is made in strips of columns narrow enough that they do.
// - When shrinking, the filter widens by the reduction factor (a true
//   low-pass filter, no aliasing from skipped pixels); when enlarging it
//   keeps its width of 3 input pixels on each side.
// - Output pixel i's centre lies at (i + ½) × in / out in the input, so
//   the picture's edges map onto each other; taps beyond an edge are cut
//   and the rest renormalised. Positions are whole numbers, so the taps of
//   mirrored outputs mirror exactly.
// - Weights are whole numbers in units of 1/2^14 summing to exactly 2^14
//   (finer units for reductions beyond 8, so that the weights of a wide
//   filter do not round away), computed with IEEE double arithmetic only
//   (a series for the sine, no library functions; the file is compiled
//   without fused multiply-add), so they, and every output byte, are the
//   same on every platform.
// - A picture with alpha has its colour filtered premultiplied by the alpha
//   and divided back after each pass, with halves rounded up (the exact
//   steps in graphics/resample.h), so transparent pixels lend no colour to
//   their neighbours; where the alpha under the taps is all one value, the
//   division cancels and the bytes are those of the colour filtered alone.
#include "graphics/resample.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "graphics/threads.h"

namespace qb {
namespace {

// The intermediate keeps 4 bits below a level.
constexpr int kFractionBits = 4;
constexpr double kPi = 3.14159265358979323846;
// The row pass results kept at once, beyond the rows one output row needs.
constexpr std::size_t kWindowBytes = 32 << 20;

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

// The real weights rounded to units of 1/2^bits whose sum is exactly 2^bits:
// what rounding leaves over goes to the largest weight. Mirrored taps, whose
// weights are the same in reverse, get the same result in reverse: the sum
// adds the weights in pairs from both ends inwards, so that it is the same
// to the last bit; of equal largest weights the one nearest the middle
// takes the rest, and two as near (a symmetric pair) share it.
std::vector<std::int32_t> WholeWeights(const std::vector<double>& weights, int bits) {
  const std::size_t n = weights.size();
  double sum = 0;
  for (std::size_t k = 0; k < (n + 1) / 2; ++k) sum += n - 1 - k == k ? weights[k] : weights[k] + weights[n - 1 - k];
  std::vector<std::int32_t> whole(n);
  std::int64_t total = 0;
  for (std::size_t k = 0; k < n; ++k) {
    whole[k] = std::int32_t(std::floor(weights[k] / sum * double(std::int64_t(1) << bits) + 0.5));
    total += whole[k];
  }
  const auto off_middle = [&](std::size_t k) { return k + k > n - 1 ? k + k - (n - 1) : n - 1 - k - k; };
  std::size_t largest = 0;
  for (std::size_t k = 1; k < n; ++k)
    if (weights[k] > weights[largest] || (weights[k] == weights[largest] && off_middle(k) < off_middle(largest)))
      largest = k;
  const std::int32_t rest = std::int32_t((std::int64_t(1) << bits) - total);
  const std::size_t partner = n - 1 - largest;
  if (partner != largest && weights[partner] == weights[largest]) {
    whole[largest] += rest / 2;
    whole[partner] += rest - rest / 2;
  } else {
    whole[largest] += rest;
  }
  return whole;
}

// The weights' unit for `in` samples becoming `out`: 1/2^14 while a
// reduction is at most 8, so that the largest tap (about 1/reduction of the
// whole) keeps 11 bits; a bit finer for each doubling beyond, so that it
// keeps them at any reduction (at 8 × 2^k taps of 1/2^14 would all round
// to 0 and leave the largest one the whole sum).
int WeightBits(std::int64_t in, std::int64_t out) {
  int bits = kWeightBits;
  while (in > 8 * out << (bits - kWeightBits)) ++bits;
  return bits;
}

std::uint8_t ClampToByte(std::int64_t v) { return std::uint8_t(std::clamp<std::int64_t>(v, 0, 255)); }

// One row pass sample and one column pass sample, from their taps.
template <class Sample>
std::int64_t WeightedSum(const TTaps& taps, Sample sample) {
  std::int64_t sum = 0;
  for (int k = 0; k < taps.count; ++k) sum += std::int64_t(taps.weights[std::size_t(k)]) * sample(taps.first + k);
  return sum;
}
// A sum of weights of 1/2^bits times levels, as 16ths of a level and as a
// byte, rounded to the nearest (halves up).
template <class Sum>
std::int16_t RowResult(Sum sum, int bits) {
  const int shift = bits - kFractionBits;
  return std::int16_t((sum + (Sum(1) << (shift - 1))) >> shift);
}
template <class Sum>
std::uint8_t ColumnResult(Sum sum, int bits) {
  const int shift = bits + kFractionBits;
  return ClampToByte((sum + (Sum(1) << (shift - 1))) >> shift);
}

// The sum type of a pass: weights of 1/2^14 keep every sum within 32 bits,
// finer ones need 64.
template <class Pass>
void WithSumFor(std::span<const TTaps> taps, Pass pass) {
  if (taps.front().bits == kWeightBits)
    pass(std::int32_t());
  else
    pass(std::int64_t());
}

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
std::int16_t RowColour(const TPremultiplied& s, int bits) {
  if (s.alpha == 0) return RowResult(s.plain, bits);
  return std::int16_t(std::clamp(RoundedQuotient(s.colour << kFractionBits, s.alpha), -kRatioLimit,
                                 kRatioLimit));
}
// A column pass colour byte, divided back by its alpha.
std::uint8_t ColumnColour(const TPremultiplied& s, int bits) {
  if (s.alpha == 0) return ColumnResult(s.plain, bits);
  return ClampToByte(RoundedQuotient(s.colour, s.alpha << kFractionBits));
}

// The row pass results live in a ring of `rows` rows of `size` samples per
// plane: input row j in slot j mod rows.
struct TRing {
  int rows = 0;
  std::size_t size = 0;
  std::size_t Offset(int row) const { return std::size_t(row % rows) * size; }
};

// The most input rows one output row reaches.
int Reach(const std::vector<TTaps>& down) {
  int reach = 1;
  for (const TTaps& t : down) reach = std::max(reach, t.count);
  return reach;
}

// The ring for `down`'s taps over rows of `size` samples taking `bytes`
// bytes each: room for the rows any one output row reaches, and for more up
// to kWindowBytes, but never more than the input has.
TRing RingFor(const std::vector<TTaps>& down, int in_height, std::size_t size, std::size_t bytes) {
  const std::int64_t fits = std::int64_t(kWindowBytes / std::max<std::size_t>(bytes, 1));
  return {int(std::min<std::int64_t>(in_height, std::max<std::int64_t>(Reach(down), fits))), size};
}

// Makes the output in strips of columns, `make_strip(first, count)` for
// each, as narrow as keeps one output row's reach of rows of the strip, at
// `column_bytes` bytes per column, within kWindowBytes: the whole width
// unless the filter reaches over very many rows (a tall column shrunk to a
// wide row reaches over all of them).
template <class MakeStrip>
void InStrips(const std::vector<TTaps>& down, int out_width, std::size_t column_bytes, MakeStrip make_strip) {
  const std::size_t reach_bytes = std::size_t(Reach(down)) * column_bytes;
  const int strip = int(std::clamp<std::size_t>(kWindowBytes / reach_bytes, 1, std::size_t(out_width)));
  for (int x = 0; x < out_width; x += strip) make_strip(x, std::min(strip, out_width - x));
}

// Makes the output rows in bands: each band is as many output rows as the
// ring holds the reach of, and the row pass fills in only the input rows
// the band reaches that no earlier band did (the taps move down the input
// as the output rows do), so the intermediate never holds more than the
// ring's rows. `filter_rows(from, to)` fills input rows [from, to),
// `filter_columns(from, to)` makes output rows [from, to).
template <class FilterRows, class FilterColumns>
void InBands(const std::vector<TTaps>& down, const TRing& ring, FilterRows filter_rows,
             FilterColumns filter_columns) {
  int filtered = 0;
  for (std::size_t y = 0; y < down.size();) {
    const int first = down[y].first;
    int last = first;
    std::size_t end = y;
    for (; end < down.size() && down[end].first + down[end].count - first <= ring.rows; ++end)
      last = std::max(last, down[end].first + down[end].count);
    filter_rows(std::max(first, filtered), last);
    filtered = std::max(filtered, last);
    filter_columns(int(y), int(end));
    y = end;
  }
}

// Filters input rows [from, to) into their slots of the ring.
template <int Channels, class Sum>
void FilterRows(const TPlaneView& in, std::span<const TTaps> taps, const TRing& ring,
                std::vector<std::int16_t>& rows, int from, int to) {
  const int bits = taps.front().bits;
#pragma omp parallel for num_threads(ThreadsFor(std::int64_t(in.stride) * (to - from))) schedule(static)
  for (int y = from; y < to; ++y) {
    const std::uint8_t* src = in.pixels + std::size_t(y) * in.stride;
    std::int16_t* dst = rows.data() + ring.Offset(y);
    for (const TTaps& t : taps) {
      Sum sum[Channels] = {};
      const std::uint8_t* p = src + std::size_t(t.first) * Channels;
      for (int k = 0; k < t.count; ++k, p += Channels)
        for (int c = 0; c < Channels; ++c) sum[c] += Sum(t.weights[std::size_t(k)]) * p[c];
      for (int c = 0; c < Channels; ++c) *dst++ = RowResult(sum[c], bits);
    }
  }
}

// Filters the ring's columns into output rows [from, to).
template <class Sum>
void FilterColumns(const std::vector<std::int16_t>& rows, const TRing& ring, const std::vector<TTaps>& taps,
                   const TPlaneTarget& out, int from, int to) {
  const int bits = taps.front().bits;
#pragma omp parallel num_threads(ThreadsFor(std::int64_t(ring.size) * (to - from) * 2))
  {
    std::vector<Sum> sum(ring.size);
#pragma omp for schedule(static)
    for (int y = from; y < to; ++y) {
      const TTaps& t = taps[std::size_t(y)];
      std::fill(sum.begin(), sum.end(), 0);
      for (int k = 0; k < t.count; ++k) {
        const Sum w = t.weights[std::size_t(k)];
        const std::int16_t* src = rows.data() + ring.Offset(t.first + k);
        for (std::size_t i = 0; i < ring.size; ++i) sum[i] += w * src[i];
      }
      std::uint8_t* dst = out.pixels + std::size_t(y) * out.stride;
      for (std::size_t i = 0; i < ring.size; ++i) dst[i] = ColumnResult(sum[i], bits);
    }
  }
}

template <int Channels>
void Resample(const TPlaneView& in, const TPlaneTarget& out) {
  const std::vector<TTaps> across = LanczosTaps(in.width, out.width), down = LanczosTaps(in.height, out.height);
  InStrips(down, out.width, Channels * sizeof(std::int16_t), [&](int first, int width) {
    const std::span<const TTaps> strip(across.data() + first, std::size_t(width));
    const TPlaneTarget strip_out{out.pixels + std::size_t(first) * Channels, width, out.height, out.stride};
    const std::size_t row_size = std::size_t(width) * Channels;
    const TRing ring = RingFor(down, in.height, row_size, row_size * sizeof(std::int16_t));
    std::vector<std::int16_t> rows(row_size * std::size_t(ring.rows));
    InBands(
        down, ring,
        [&](int from, int to) {
          WithSumFor(strip, [&](auto sum) { FilterRows<Channels, decltype(sum)>(in, strip, ring, rows, from, to); });
        },
        [&](int from, int to) {
          WithSumFor(down, [&](auto sum) { FilterColumns<decltype(sum)>(rows, ring, down, strip_out, from, to); });
        });
  });
}

// The row pass of a picture with alpha over input rows [from, to): the
// colour divided back into `rows`, the alpha's plain result into
// `alpha_rows`, both in the ring's slots.
template <int Channels>
void FilterRowsWithAlpha(const TPlaneView& in, const TPlaneView& alpha, std::span<const TTaps> taps,
                         const TRing& ring, const TRing& alpha_ring, std::vector<std::int16_t>& rows,
                         std::vector<std::int16_t>& alpha_rows, int from, int to) {
  const int bits = taps.front().bits;
#pragma omp parallel for num_threads(ThreadsFor(std::int64_t(in.stride) * (to - from) * 2)) schedule(static)
  for (int y = from; y < to; ++y) {
    const std::uint8_t* src = in.pixels + std::size_t(y) * in.stride;
    const std::uint8_t* src_alpha = alpha.pixels + std::size_t(y) * alpha.stride;
    std::int16_t* dst = rows.data() + ring.Offset(y);
    std::int16_t* dst_alpha = alpha_rows.data() + alpha_ring.Offset(y);
    for (const TTaps& t : taps) {
      TPremultiplied sum[Channels] = {};
      std::int64_t alpha_sum = 0;
      for (int k = 0; k < t.count; ++k) {
        const std::int64_t w = t.weights[std::size_t(k)], wa = w * src_alpha[t.first + k];
        const std::uint8_t* p = src + std::size_t(t.first + k) * Channels;
        alpha_sum += wa;
        for (int c = 0; c < Channels; ++c) {
          sum[c].plain += w * p[c];
          sum[c].colour += wa * p[c];
        }
      }
      for (int c = 0; c < Channels; ++c) {
        sum[c].alpha = alpha_sum;
        *dst++ = RowColour(sum[c], bits);
      }
      *dst_alpha++ = RowResult(alpha_sum, bits);
    }
  }
}

// The column pass of a picture with alpha into output rows [from, to).
template <int Channels>
void FilterColumnsWithAlpha(const std::vector<std::int16_t>& rows, const std::vector<std::int16_t>& alpha_rows,
                            const TRing& ring, const TRing& alpha_ring, const std::vector<TTaps>& taps,
                            const TPlaneTarget& out, const TPlaneTarget& alpha_out, int from, int to) {
  const int bits = taps.front().bits;
  const std::size_t width = alpha_ring.size, row_size = ring.size;
#pragma omp parallel num_threads(ThreadsFor(std::int64_t(row_size) * (to - from) * 4))
  {
    std::vector<TPremultiplied> sum(row_size);
    std::vector<std::int64_t> alpha_sum(width);
#pragma omp for schedule(static)
    for (int y = from; y < to; ++y) {
      const TTaps& t = taps[std::size_t(y)];
      std::fill(sum.begin(), sum.end(), TPremultiplied{});
      std::fill(alpha_sum.begin(), alpha_sum.end(), 0);
      for (int k = 0; k < t.count; ++k) {
        const std::int64_t w = t.weights[std::size_t(k)];
        const std::int16_t* src = rows.data() + ring.Offset(t.first + k);
        const std::int16_t* src_alpha = alpha_rows.data() + alpha_ring.Offset(t.first + k);
        for (std::size_t x = 0; x < width; ++x) {
          const std::int64_t wa = w * src_alpha[x];
          alpha_sum[x] += wa;
          for (std::size_t c = 0; c < Channels; ++c) {
            TPremultiplied& s = sum[x * Channels + c];
            s.plain += w * src[x * Channels + c];
            s.colour += wa * src[x * Channels + c];
          }
        }
      }
      std::uint8_t* dst = out.pixels + std::size_t(y) * out.stride;
      std::uint8_t* dst_alpha = alpha_out.pixels + std::size_t(y) * alpha_out.stride;
      for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t c = 0; c < Channels; ++c) {
          sum[x * Channels + c].alpha = alpha_sum[x];
          dst[x * Channels + c] = ColumnColour(sum[x * Channels + c], bits);
        }
        dst_alpha[x] = ColumnResult(alpha_sum[x], bits);
      }
    }
  }
}

template <int Channels>
void ResampleWithAlphaFast(const TPlaneView& in, const TPlaneView& alpha, const TPlaneTarget& out,
                           const TPlaneTarget& alpha_out) {
  const std::vector<TTaps> across = LanczosTaps(in.width, out.width), down = LanczosTaps(in.height, out.height);
  InStrips(down, out.width, (Channels + 1) * sizeof(std::int16_t), [&](int first, int strip_width) {
    const std::span<const TTaps> strip(across.data() + first, std::size_t(strip_width));
    const TPlaneTarget strip_out{out.pixels + std::size_t(first) * Channels, strip_width, out.height, out.stride},
        strip_alpha_out{alpha_out.pixels + first, strip_width, out.height, alpha_out.stride};
    const std::size_t width = std::size_t(strip_width);
    const TRing ring = RingFor(down, in.height, width * Channels, width * (Channels + 1) * sizeof(std::int16_t));
    const TRing alpha_ring{ring.rows, width};
    std::vector<std::int16_t> rows(ring.size * std::size_t(ring.rows)), alpha_rows(width * std::size_t(ring.rows));
    InBands(
        down, ring,
        [&](int from, int to) {
          FilterRowsWithAlpha<Channels>(in, alpha, strip, ring, alpha_ring, rows, alpha_rows, from, to);
        },
        [&](int from, int to) {
          FilterColumnsWithAlpha<Channels>(rows, alpha_rows, ring, alpha_ring, down, strip_out, strip_alpha_out, from,
                                           to);
        });
  });
}

}  // namespace

std::vector<TTaps> LanczosTaps(int in_size, int out_size) {
  // Positions are counted in whole units of 1/(2 × out_size) input pixels:
  // output pixel i's centre lies at (2i + 1) × in_size, input pixel j's at
  // (2j + 1) × out_size. The filter's unit, one input pixel or one output
  // pixel when shrinking, is 2 × max(in_size, out_size) of them.
  const std::int64_t in = in_size, out = out_size, unit = 2 * std::max(in, out);
  const int bits = WeightBits(in, out);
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
    t.bits = bits;
    t.weights = WholeWeights(weights, bits);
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
          return RowResult(WeightedSum(across[std::size_t(x)], [&](int sx) { return row[sx * in.channels + c]; }),
                           across[std::size_t(x)].bits);
        };
        out.pixels[std::size_t(y) * out.stride + std::size_t(x * in.channels + c)] =
            ColumnResult(WeightedSum(down[std::size_t(y)], row_sample), down[std::size_t(y)].bits);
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
  const int across_bits = across.front().bits, down_bits = down.front().bits;
  for (int y = 0; y < colour_out.height; ++y)
    for (int x = 0; x < colour_out.width; ++x) {
      const TTaps& down_taps = down[std::size_t(y)];
      const std::int64_t alpha_sum =
          WeightedSum(down_taps, [&](int sy) { return RowResult(row_alpha(x, sy), across_bits); });
      alpha_out.pixels[std::size_t(y) * alpha_out.stride + std::size_t(x)] = ColumnResult(alpha_sum, down_bits);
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
          return RowColour(s, across_bits);
        };
        TPremultiplied s;
        for (int k = 0; k < down_taps.count; ++k) {
          const std::int64_t w = down_taps.weights[std::size_t(k)], sy = down_taps.first + k;
          const std::int64_t sample = row_colour(int(sy));
          s.plain += w * sample;
          s.colour += w * RowResult(row_alpha(x, int(sy)), across_bits) * sample;
        }
        s.alpha = alpha_sum;
        colour_out.pixels[std::size_t(y) * colour_out.stride + std::size_t(x * colour.channels + c)] =
            ColumnColour(s, down_bits);
      }
    }
}

}  // namespace qb
