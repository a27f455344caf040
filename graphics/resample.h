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
// `first`, in units of 1/2^bits summing to exactly 2^bits: bits is 14
// (kWeightBits) up to a reduction by 8, and one more for each doubling
// beyond, so that no weight of a large reduction rounds away.
struct TTaps {
  int first = 0, count = 0, bits = 0;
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

// Resamples `colour` premultiplied by `alpha` (one byte per pixel, of the
// same size) and divides the result back, so that colour under transparent
// pixels does not bleed into opaque ones; the alpha comes out as
// ResamplePlane makes it. Each pass divides back on its own, in whole
// numbers:
//  - rows: with P = Σ w·c·a and A = Σ w·a over the taps (w in 1/2^14),
//    the colour in 16ths of a level is floor(16·P / A + ½), exactly (a
//    half rounded up), kept within ±8 × 255 levels; where A is 0 it is the
//    plain row result; the alpha is the plain row result of a;
//  - columns: with P = Σ w·c·a and A = Σ w·a over the rows' colour c and
//    alpha a (both in 16ths), the colour byte is floor(P / (16·A) +
//    ½), exactly, clamped to 0..255; where A is 0 it is the plain column result.
// Where the alpha under a filter's taps is all one value the division
// cancels exactly: an opaque picture, or any of uniform alpha, gets the
// bytes ResamplePlane gives its colour alone.
void ResampleWithAlpha(const TPlaneView& colour, const TPlaneView& alpha, const TPlaneTarget& colour_out,
                       const TPlaneTarget& alpha_out);
void ResampleWithAlphaReference(const TPlaneView& colour, const TPlaneView& alpha, const TPlaneTarget& colour_out,
                                const TPlaneTarget& alpha_out);

}  // namespace qb
