// Lanczos-3 resampling of interleaved 8-bit rows, in whole numbers so that
// every platform gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qb {

// Rows of `width` pixels of `channels` bytes each, `stride` bytes apart.
struct TPlaneView {
  const std::uint8_t* pixels = nullptr;
  int width = 0, height = 0, channels = 0;
  std::size_t stride = 0;
};
struct TPlaneTarget {
  std::uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  std::size_t stride = 0;
};

// The weights one output sample takes from `count` inputs starting at
// `first`, in units of 1/2^14 summing to exactly 2^14.
struct TTaps {
  int first = 0, count = 0;
  std::vector<std::int32_t> weights;
};
constexpr int kWeightBits = 14;

// The taps of every output position when `in_size` samples become
// `out_size`: a Lanczos-3 filter widened by the reduction factor when
// shrinking, centred on the output sample's centre, cut at the edges and
// renormalised.
std::vector<TTaps> LanczosTaps(int in_size, int out_size);

// Resamples `in` into `out` (same channels), horizontally then vertically.
// The fast path works on rows in parallel; the reference computes each
// output sample on its own with the same whole-number steps, and both give
// the same bytes.
void ResamplePlane(const TPlaneView& in, const TPlaneTarget& out);
void ResamplePlaneReference(const TPlaneView& in, const TPlaneTarget& out);

}  // namespace qb
