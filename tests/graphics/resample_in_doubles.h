// Lanczos-3 resampling in double precision, rounded only at the end: what
// graphics/resample.cpp's whole-number steps are checked against, by the
// tests and by fuzz_resize.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qb::test {

// The kernel; LineInDoubles widens it by the reduction, cuts it at the
// edges and renormalises it.
inline double Lanczos3InDoubles(double x) {
  if (x == 0) return 1;
  if (std::fabs(x) >= 3) return 0;
  return 3 * std::sin(M_PI * x) * std::sin(M_PI * x / 3) / (M_PI * M_PI * x * x);
}
// One line resampled to `out_size` samples.
inline std::vector<double> LineInDoubles(const std::vector<double>& in, int out_size) {
  const int in_size = int(in.size());
  const double scale = std::max(1.0, double(in_size) / out_size);
  std::vector<double> out(static_cast<std::size_t>(out_size));
  for (int i = 0; i < out_size; ++i) {
    const double centre = (i + 0.5) * in_size / out_size;
    double sum = 0, weights = 0;
    for (int j = std::max(0, int(centre - 3 * scale) - 1); j < std::min(in_size, int(centre + 3 * scale) + 1); ++j) {
      const double w = Lanczos3InDoubles((j + 0.5 - centre) / scale);
      sum += w * in[std::size_t(j)];
      weights += w;
    }
    out[std::size_t(i)] = sum / weights;
  }
  return out;
}

// A one-byte plane of in_w × in_h resampled to out_w × out_h, rows then columns, rounded and
// clamped to bytes.
inline std::vector<std::uint8_t> PlaneInDoubles(const std::vector<std::uint8_t>& in, int in_w, int in_h, int out_w,
                                                int out_h) {
  std::vector<std::vector<double>> rows;
  for (int y = 0; y < in_h; ++y)
    rows.push_back(LineInDoubles({in.begin() + y * in_w, in.begin() + (y + 1) * in_w}, out_w));
  std::vector<std::uint8_t> out(std::size_t(out_w * out_h));
  for (int x = 0; x < out_w; ++x) {
    std::vector<double> column;
    for (const auto& row : rows) column.push_back(row[std::size_t(x)]);
    const std::vector<double> resampled = LineInDoubles(column, out_h);
    for (int y = 0; y < out_h; ++y)
      out[std::size_t(y * out_w + x)] =
          std::uint8_t(std::clamp(std::floor(resampled[std::size_t(y)] + 0.5), 0.0, 255.0));
  }
  return out;
}

}  // namespace qb::test
