// The 3×3 convolution.
//
// Convolve3x3(bitmap, kernel, divisor, bias)
//   reads and writes bitmap, converted to 24 bits; no change notice.
//
// The plain reference loop and the fast path sit side by side; Convolve3x3
// chooses between them in one place, and sends the identity kernel's fast
// path to OffsetChannels.
#include "component/convolution.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "component/channel_offsets.h"
#include "component/filters.h"
#include "component/schedule.h"
#include "component/surface.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace qb {

namespace {

using Byte = std::uint8_t;
// A byte of the working copy, widened once so that the nine products of
// every output byte read it without converting it again.
using Sample = std::int16_t;

// The plain loop: builds the working copy with the canvas, then forms every
// byte's sum in 64 bits.
void ConvolveReference(TBitmap& bitmap, std::span<const std::int32_t> kernel, std::int32_t divisor,
                       std::span<const std::int32_t> bias) {
  const int w = bitmap.Width(), h = bitmap.Height();
  // The working copy: the picture stretched over a frame two pixels larger,
  // then copied unscaled into its interior, which leaves a one-pixel border.
  TBitmap t;
  t.SetWidth(w + 2);
  t.SetHeight(h + 2);
  t.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  if (divisor == 0) throw EQuibrelError("division by zero: the convolution divisor is 0");
  t.Canvas().CopyRect(Rect(0, 0, w + 2, h + 2), bitmap.Canvas(), Rect(0, 0, w, h));
  t.Canvas().CopyRect(Rect(1, 1, w + 1, h + 1), bitmap.Canvas(), Rect(0, 0, w, h));
  const std::int64_t channel_bias[3] = {bias[2], bias[1], bias[0]};  // blue, green, red
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* rows[3] = {t.ScanLine(y), t.ScanLine(y + 1), t.ScanLine(y + 2)};
    std::uint8_t* out = bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        std::int64_t s = 0;
        for (int k = 0; k < 9; ++k) s += std::int64_t(kernel[k]) * rows[k / 3][3 * (x + k % 3) + c];
        out[3 * x + c] = ClampByte(s / divisor + channel_bias[c]);
      }
    }
  }
}

// ---------------------------------------------------------------- fast path

// Exact arithmetic for one kernel and divisor in narrower lanes. Every sum S
// lies within ±sum_limit = 255 × Σ|weight|, every quotient within
// ±quotient_limit.
//
// Wide (32-bit lanes) needs sum_limit < 2^23: S is then exact as a float, and
// so is the truncation of the float quotient S / divisor: when the quotient
// is not an integer it lies at least 1/|divisor| from the nearest one, more
// than half its unit in the last place (|S / divisor| · 2^-24 < 1/(2|divisor|)),
// so the rounding never reaches that integer.
//
// Narrow (16-bit lanes) needs sum_limit <= 32767 and quotient_limit <= 16255
// and computes ⌊|S| / |divisor|⌋ as ⌊|S| × magic / 2^(15 + post)⌋ (one
// unsigned high multiply of 2|S| and a shift). With 2^K = 2^(15 + post),
// magic = ⌈2^K / |divisor|⌉ and e = magic × |divisor| − 2^K, that equals the
// quotient for every |S| <= sum_limit when sum_limit × e < 2^K; or magic = 0
// when |divisor| exceeds sum_limit and every quotient is 0.
//
// In both, a bias beyond [−(quotient_limit + 1), quotient_limit + 256] gives
// 0 or 255 for every quotient, so it is cut to that range, where the sum of
// quotient and bias cannot overflow the lanes.
struct FastArithmetic {
  bool narrow = false;
  std::int32_t weights[9] = {};
  std::int32_t divisor = 1;
  std::int64_t quotient_limit = 0;
  std::uint16_t magic = 0;
  int post = 0;
};

bool FindNarrowMagic(std::int64_t divisor, std::int64_t sum_limit, FastArithmetic& a) {
  if (divisor > sum_limit) {
    a.magic = 0;
    a.post = 0;
    return true;
  }
  for (int post = 15; post >= 0; --post) {
    const std::int64_t two_k = std::int64_t(1) << (15 + post);
    const std::int64_t magic = (two_k + divisor - 1) / divisor;
    if (magic > 0xFFFF || sum_limit * (magic * divisor - two_k) >= two_k) continue;
    a.magic = std::uint16_t(magic);
    a.post = post;
    return true;
  }
  return false;
}

std::optional<FastArithmetic> PlanFastArithmetic(std::span<const std::int32_t> kernel, std::int32_t divisor) {
  if (divisor == 0) return std::nullopt;
  FastArithmetic a;
  std::int64_t weight_sum = 0;
  for (int k = 0; k < 9; ++k) {
    a.weights[k] = kernel[k];
    weight_sum += std::abs(std::int64_t(kernel[k]));
  }
  const std::int64_t sum_limit = 255 * weight_sum;
  if (sum_limit >= (std::int64_t(1) << 23)) return std::nullopt;
  const std::int64_t abs_divisor = std::abs(std::int64_t(divisor));
  a.divisor = divisor;
  a.quotient_limit = sum_limit / abs_divisor;
  a.narrow = sum_limit <= 32767 && a.quotient_limit <= 16255 && FindNarrowMagic(abs_divisor, sum_limit, a);
  return a;
}

#if defined(__wasm_simd128__)
// ------------------------------------------------------ WebAssembly's rows
//
// The narrow row's leading multiple of 16 bytes in WebAssembly's 128-bit
// lanes, eight 16-bit lanes at a time (clang would widen the plain loop to
// 32-bit lanes, as the instruction set has no 16-bit high multiply), in a
// form chosen once per call for the kernel, the divisor and the bias:
//
// - The sum. The lanes add and multiply modulo 2^16, where every order and
//   grouping of the nine products gives the same residue; as |S| <=
//   sum_limit <= 32767, that residue is S. So a tap of weight 0 is skipped,
//   one of weight ±1 is an addition or a subtraction, and clang may gather
//   equal weights under one multiplication: the declared filters and compass
//   kernels have rows with their weights fixed at compile time. The emboss
//   kernel (w and −w on opposite neighbours, the centre 0 or 1, one bias for
//   every channel) is one multiplication of a difference. Any other kernel
//   takes nine multiply-adds and a bias per byte.
// - The quotient, truncated toward zero. Divisor 1: S itself. |divisor| =
//   2^p, p <= 15: ⌊S / 2^p⌋ is the arithmetic shift S >> p, and for S < 0 the
//   truncation ⌈S / 2^p⌉ = ⌊(S + 2^p − 1) / 2^p⌋, so 2^p − 1 is added to the
//   negative sums before the shift (no overflow: for S < 0, S <= S + 2^p − 1
//   <= 2^p − 2 <= 32766); for a negative divisor the quotient is negated,
//   as truncation toward zero is odd (|quotient| <= 32767). Any other
//   divisor: the magic multiply-high of FastArithmetic on |S|, as two
//   widening multiplications and a shuffle, then the sign of S / divisor.
// Quotient and bias stay inside ±32767 as FastArithmetic describes, and
// narrowing with unsigned saturation is the clamp to 0…255.
enum class Quotient { kOne, kShift, kMagic };

constexpr std::uint32_t Magnitude(std::int32_t divisor) {
  return divisor < 0 ? 0u - std::uint32_t(divisor) : std::uint32_t(divisor);
}

constexpr Quotient QuotientOf(std::int32_t divisor) {
  if (divisor == 1) return Quotient::kOne;
  const std::uint32_t d = Magnitude(divisor);
  return d <= (1u << 15) && (d & (d - 1)) == 0 ? Quotient::kShift : Quotient::kMagic;
}

// The quotient's constants in lanes; known at compile time where the
// divisor is.
struct LaneQuotient {
  LaneQuotient(std::int32_t divisor, const FastArithmetic& a)
      : shift(std::countr_zero(Magnitude(divisor))),
        post(a.post),
        magic(wasm_i16x8_splat(std::int16_t(a.magic))),
        round(wasm_i16x8_splat(std::int16_t((std::uint32_t(1) << shift) - 1))),
        divisor_sign(wasm_i16x8_splat(std::int16_t(divisor < 0 ? -1 : 0))) {}
  int shift, post;
  v128_t magic, round, divisor_sign;
};

// A shift count for a shift of all lanes, unchanged. Where the count is not
// known at compile time, clang hoists its splat out of the row's loop and
// then no longer sees one count for every lane, so it shifts lane by lane;
// the empty statement keeps the count a plain number inside the loop.
inline int LaneShift(int count) {
  if (__builtin_constant_p(count)) return count;
  __asm__ volatile("" : "+r"(count));
  return count;
}

template <Quotient kind>
v128_t QuotientInLanes(v128_t s, const LaneQuotient& d) {
  if constexpr (kind == Quotient::kOne) {
    return s;
  } else if constexpr (kind == Quotient::kShift) {
    const v128_t q = wasm_i16x8_shr(wasm_i16x8_add(s, wasm_v128_and(wasm_i16x8_shr(s, 15), d.round)), LaneShift(d.shift));
    return wasm_i16x8_sub(wasm_v128_xor(q, d.divisor_sign), d.divisor_sign);
  } else {
    const v128_t sign = wasm_v128_xor(wasm_i16x8_shr(s, 15), d.divisor_sign);
    const v128_t twice_abs = wasm_i16x8_shl(wasm_i16x8_abs(s), 1);
    // The high halves of the 32-bit products.
    const v128_t high = wasm_i8x16_shuffle(wasm_u32x4_extmul_low_u16x8(twice_abs, d.magic),
                                           wasm_u32x4_extmul_high_u16x8(twice_abs, d.magic), 2, 3, 6, 7, 10, 11, 14,
                                           15, 18, 19, 22, 23, 26, 27, 30, 31);
    const v128_t q = wasm_u16x8_shr(high, std::uint32_t(LaneShift(d.post)));
    return wasm_i16x8_sub(wasm_v128_xor(q, sign), sign);
  }
}

// The row from `sum(i)` (the sums of bytes i … i+7) and `add_bias(i, q)`.
// Returns how many bytes it did.
template <Quotient kind, class Sum, class AddBias>
int ConvolveRowSimd128(Byte* __restrict out, int bytes, const LaneQuotient& d, const Sum& sum,
                       const AddBias& add_bias) {
  const auto eight = [&](int i) { return add_bias(i, QuotientInLanes<kind>(sum(i), d)); };
  int i = 0;
  for (; i + 16 <= bytes; i += 16) wasm_v128_store(out + i, wasm_u8x16_narrow_i16x8(eight(i), eight(i + 8)));
  return i;
}

// The three rows of the working copy around an output row; tap k (row by
// row from the top-left) of byte i is rows[k / 3][i + 3 (k % 3)].
struct Window {
  const Sample* rows[3];
  const Sample* Tap(int k, int i) const { return rows[k / 3] + 3 * (k % 3) + i; }
};

using RowSimd128 = int (*)(const Window& window, Byte* out, int bytes, const FastArithmetic& a,
                           const std::int16_t* bias);

template <std::int32_t weight>
v128_t AddTap(v128_t s, const Sample* tap) {
  if constexpr (weight == 0) return s;
  else if constexpr (weight == 1) return wasm_i16x8_add(s, wasm_v128_load(tap));
  else if constexpr (weight == -1) return wasm_i16x8_sub(s, wasm_v128_load(tap));
  else return wasm_i16x8_add(s, wasm_i16x8_mul(wasm_i16x8_const_splat(weight), wasm_v128_load(tap)));
}

// A kernel and divisor fixed at compile time, no bias.
template <Filter filter>
int FixedRowSimd128(const Window& window, Byte* out, int bytes, const FastArithmetic& a, const std::int16_t*) {
  const auto sum = [&](int i) {
    return [&]<int... k>(std::integer_sequence<int, k...>) {
      v128_t s = wasm_i16x8_const_splat(0);
      ((s = AddTap<filter.kernel[k]>(s, window.Tap(k, i))), ...);
      return s;
    }(std::make_integer_sequence<int, 9>());
  };
  return ConvolveRowSimd128<QuotientOf(filter.divisor)>(out, bytes, LaneQuotient(filter.divisor, a), sum,
                                                        [](int, v128_t q) { return q; });
}

// The emboss kernel, divisor 1, one bias for every byte.
template <bool centre>
int EmbossRowSimd128(const Window& window, Byte* out, int bytes, const FastArithmetic& a,
                     const std::int16_t* bias) {
  int lighter = 0;
  while (a.weights[lighter] == 0) ++lighter;
  const int darker = 8 - lighter;
  const v128_t weight = wasm_i16x8_splat(std::int16_t(a.weights[lighter]));
  const v128_t base = wasm_i16x8_splat(bias[0]);
  const auto sum = [&](int i) {
    const v128_t relief = wasm_i16x8_mul(
        weight, wasm_i16x8_sub(wasm_v128_load(window.Tap(lighter, i)), wasm_v128_load(window.Tap(darker, i))));
    return centre ? wasm_i16x8_add(relief, wasm_v128_load(window.Tap(4, i))) : relief;
  };
  return ConvolveRowSimd128<Quotient::kOne>(out, bytes, LaneQuotient(1, a), sum,
                                            [&](int, v128_t q) { return wasm_i16x8_add(q, base); });
}

// Any kernel and bias.
template <Quotient kind>
int AnyRowSimd128(const Window& window, Byte* out, int bytes, const FastArithmetic& a, const std::int16_t* bias) {
  v128_t k[9];
  for (int j = 0; j < 9; ++j) k[j] = wasm_i16x8_splat(std::int16_t(a.weights[j]));
  const auto sum = [&](int i) {
    v128_t s = wasm_i16x8_mul(k[0], wasm_v128_load(window.Tap(0, i)));
    for (int j = 1; j < 9; ++j) s = wasm_i16x8_add(s, wasm_i16x8_mul(k[j], wasm_v128_load(window.Tap(j, i))));
    return s;
  };
  return ConvolveRowSimd128<kind>(out, bytes, LaneQuotient(a.divisor, a), sum,
                                  [&](int i, v128_t q) { return wasm_i16x8_add(q, wasm_v128_load(bias + i)); });
}

// The kernels of the declared filters and of the compass edges.
constexpr std::array<Filter, 17> kFixedFilters = {
    kAntiAlias, kHiPass, kLaplace, kSharpen, kSoften, kSoftenLess, kBlurFilter, kEdgeEnhance, kDraftOutlines,
    Filter{kEdgeKernels[0], 1}, Filter{kEdgeKernels[1], 1}, Filter{kEdgeKernels[2], 1}, Filter{kEdgeKernels[3], 1},
    Filter{kEdgeKernels[4], 1}, Filter{kEdgeKernels[5], 1}, Filter{kEdgeKernels[6], 1}, Filter{kEdgeKernels[7], 1},
};

bool IsFilter(const FastArithmetic& a, const Filter& filter) {
  return a.divisor == filter.divisor && std::equal(filter.kernel.begin(), filter.kernel.end(), a.weights);
}

template <int... n>
RowSimd128 FixedRowFor(const FastArithmetic& a, std::integer_sequence<int, n...>) {
  RowSimd128 row = nullptr;
  ((row = row == nullptr && IsFilter(a, kFixedFilters[n]) ? &FixedRowSimd128<kFixedFilters[n]> : row), ...);
  return row;
}

// Weights w and −w on two opposite neighbours, 0 on the others, the centre's
// 0 or 1.
bool IsEmboss(const FastArithmetic& a) {
  int pairs = 0;
  for (int k = 0; k < 4; ++k) {
    if (a.weights[k] != -a.weights[8 - k]) return false;
    pairs += a.weights[k] != 0;
  }
  return pairs == 1 && (a.weights[4] == 0 || a.weights[4] == 1);
}

// The row for a narrow plan, chosen once per call.
RowSimd128 ChooseRowSimd128(const FastArithmetic& a, std::span<const std::int32_t> bias) {
  const bool unbiased = bias[0] == 0 && bias[1] == 0 && bias[2] == 0;
  if (unbiased)
    if (const RowSimd128 fixed = FixedRowFor(a, std::make_integer_sequence<int, kFixedFilters.size()>())) return fixed;
  if (a.divisor == 1 && bias[0] == bias[1] && bias[1] == bias[2] && IsEmboss(a))
    return a.weights[4] == 1 ? &EmbossRowSimd128<true> : &EmbossRowSimd128<false>;
  switch (QuotientOf(a.divisor)) {
    case Quotient::kOne: return &AnyRowSimd128<Quotient::kOne>;
    case Quotient::kShift: return &AnyRowSimd128<Quotient::kShift>;
    case Quotient::kMagic: break;
  }
  return &AnyRowSimd128<Quotient::kMagic>;
}
#endif

// One output row from the three rows of the working copy around it (each
// with its border pixels); output bytes `first` … `bytes` − 1, bias per byte.
QB_VECTOR_CLONES void ConvolveRowNarrow(const Sample* __restrict top, const Sample* __restrict mid,
                                        const Sample* __restrict bottom, Byte* __restrict out, int first, int bytes,
                                        const FastArithmetic& a, const std::int16_t* __restrict bias) {
  const std::int16_t k0 = std::int16_t(a.weights[0]), k1 = std::int16_t(a.weights[1]),
                     k2 = std::int16_t(a.weights[2]), k3 = std::int16_t(a.weights[3]),
                     k4 = std::int16_t(a.weights[4]), k5 = std::int16_t(a.weights[5]),
                     k6 = std::int16_t(a.weights[6]), k7 = std::int16_t(a.weights[7]),
                     k8 = std::int16_t(a.weights[8]);
  const std::uint16_t magic = a.magic;
  const int post = a.post;
  const std::int16_t divisor_sign = a.divisor < 0 ? -1 : 0;
  for (int i = first; i < bytes; ++i) {
    const auto s = std::int16_t(k0 * top[i] + k1 * top[i + 3] + k2 * top[i + 6] + k3 * mid[i] + k4 * mid[i + 3] +
                                k5 * mid[i + 6] + k6 * bottom[i] + k7 * bottom[i + 3] + k8 * bottom[i + 6]);
    const auto sign = std::int16_t((s >> 15) ^ divisor_sign);
    const auto twice_abs = std::uint16_t((s < 0 ? -s : s) << 1);
    const auto q = std::int16_t(std::uint16_t((std::uint32_t(twice_abs) * magic) >> 16) >> post);
    const auto v = std::int16_t(((q ^ sign) - sign) + bias[i]);
    out[i] = Byte(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

QB_VECTOR_CLONES void ConvolveRowWide(const Sample* __restrict top, const Sample* __restrict mid,
                                      const Sample* __restrict bottom, Byte* __restrict out, int bytes,
                                      const FastArithmetic& a, const std::int32_t* __restrict bias) {
  const std::int32_t k0 = a.weights[0], k1 = a.weights[1], k2 = a.weights[2], k3 = a.weights[3], k4 = a.weights[4],
                     k5 = a.weights[5], k6 = a.weights[6], k7 = a.weights[7], k8 = a.weights[8];
  const auto divisor = float(a.divisor);
  for (int i = 0; i < bytes; ++i) {
    const std::int32_t s = k0 * top[i] + k1 * top[i + 3] + k2 * top[i + 6] + k3 * mid[i] + k4 * mid[i + 3] +
                           k5 * mid[i + 6] + k6 * bottom[i] + k7 * bottom[i + 3] + k8 * bottom[i + 6];
    const std::int32_t v = std::int32_t(float(s) / divisor) + bias[i];
    out[i] = Byte(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

// The bias of every output byte of a row, cut as FastArithmetic describes.
template <class Lane>
std::vector<Lane> BiasRow(const FastArithmetic& a, std::span<const std::int32_t> bias, int width) {
  const std::int64_t lo = -(a.quotient_limit + 1), hi = a.quotient_limit + 256;
  const Lane channel[3] = {Lane(std::clamp<std::int64_t>(bias[2], lo, hi)),
                           Lane(std::clamp<std::int64_t>(bias[1], lo, hi)),
                           Lane(std::clamp<std::int64_t>(bias[0], lo, hi))};
  std::vector<Lane> row(3 * std::size_t(width));
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = channel[i % 3];
  return row;
}

// The working copy without building it. Its row j (0 … h+1) is the original
// row j − 1 between two border pixels; rows 0 and h+1 are border throughout.
// A border pixel at (i, j) is the original's (⌊i·w / (w+2)⌋, ⌊j·h / (h+2)⌋),
// as the canvas stretches the picture over the working copy. All of it is
// taken before any row changes.
class WorkingCopy {
 public:
  WorkingCopy(const std::vector<Byte*>& rows, int width, int height)
      : rows_(rows), w_(width), h_(height), left_(3 * std::size_t(h_ + 2)), right_(left_.size()) {
    top_ = BorderRow(0);
    bottom_ = BorderRow(h_ + 1);
    for (int j = 0; j < h_ + 2; ++j) {
      const Byte* source = rows_[std::size_t(Stretch(j, h_))];
      std::memcpy(&left_[3 * std::size_t(j)], source + 3 * Stretch(0, w_), 3);
      std::memcpy(&right_[3 * std::size_t(j)], source + 3 * Stretch(w_ + 1, w_), 3);
    }
  }

  // Keeps a copy of original row y, for the part of the rows that reads it
  // after another part has overwritten it.
  void Keep(int y) {
    if (y < 0 || y >= h_) return;
    kept_.emplace_back(y, std::vector<Byte>(rows_[std::size_t(y)], rows_[std::size_t(y)] + 3 * std::size_t(w_)));
  }

  // Row j into `out` (3·(w+2) samples). Original rows inside [own_begin,
  // own_end) come from the bitmap, which must not have changed there yet.
  void Load(int j, int own_begin, int own_end, Sample* out) const {
    if (j == 0 || j == h_ + 1) return Widen((j == 0 ? top_ : bottom_).data(), top_.size(), out);
    const int y = j - 1;
    const Byte* source = y >= own_begin && y < own_end ? rows_[std::size_t(y)] : KeptRow(y);
    Widen(&left_[3 * std::size_t(j)], 3, out);
    Widen(source, 3 * std::size_t(w_), out + 3);
    Widen(&right_[3 * std::size_t(j)], 3, out + 3 * (std::size_t(w_) + 1));
  }

 private:
  static int Stretch(int i, int size) { return int(std::int64_t(i) * size / (size + 2)); }

  static void Widen(const Byte* __restrict bytes, std::size_t count, Sample* __restrict out) {
    for (std::size_t i = 0; i < count; ++i) out[i] = bytes[i];
  }

  std::vector<Byte> BorderRow(int j) const {
    std::vector<Byte> row(3 * (std::size_t(w_) + 2));
    const Byte* source = rows_[std::size_t(Stretch(j, h_))];
    for (int i = 0; i < w_ + 2; ++i) std::memcpy(&row[3 * std::size_t(i)], source + 3 * Stretch(i, w_), 3);
    return row;
  }

  const Byte* KeptRow(int y) const {
    for (const auto& [row, bytes] : kept_)
      if (row == y) return bytes.data();
    std::abort();  // every part keeps the rows its neighbours need
  }

  const std::vector<Byte*>& rows_;
  int w_, h_;
  std::vector<Byte> top_, bottom_, left_, right_;
  std::vector<std::pair<int, std::vector<Byte>>> kept_;
};

// Asks for a row ahead of its use, so that reading it overlaps the work on
// the rows before.
void Prefetch(const Byte* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; i += 64) __builtin_prefetch(bytes + i);
}

// Rows are cut into one part per thread. A part overwrites its rows in
// order, keeping the two rows of the working copy above the current one; the
// original rows just outside it are kept before any part starts.
void ConvolveFast(TBitmap& bitmap, const FastArithmetic& a, std::span<const std::int32_t> bias) {
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w == 0 || h == 0) return;
  const std::vector<Byte*> rows = RowAddresses(bitmap);
  WorkingCopy copy(rows, w, h);
  const int parts = ThreadsFor(3 * std::int64_t(w) * h);
  for (int p = 1; p < parts; ++p) {
    const int start = int(PartStart(h, parts, p));
    copy.Keep(start - 1);
    copy.Keep(start);
  }
  const std::vector<std::int16_t> narrow_bias =
      a.narrow ? BiasRow<std::int16_t>(a, bias, w) : std::vector<std::int16_t>();
  const std::vector<std::int32_t> wide_bias =
      a.narrow ? std::vector<std::int32_t>() : BiasRow<std::int32_t>(a, bias, w);
#if defined(__wasm_simd128__)
  const RowSimd128 simd128_row = a.narrow ? ChooseRowSimd128(a, bias) : nullptr;
#endif
  const std::size_t padded = 3 * (std::size_t(w) + 2);
  ParallelParts(h, parts, [&](std::int64_t begin, std::int64_t end) {
    std::vector<Sample> buffer(3 * padded);
    Sample* window[3] = {&buffer[0], &buffer[padded], &buffer[2 * padded]};
    copy.Load(int(begin), int(begin), int(end), window[0]);
    copy.Load(int(begin) + 1, int(begin), int(end), window[1]);
    for (int y = int(begin); y < int(end); ++y) {
      if (y + 2 < int(end)) Prefetch(rows[std::size_t(y) + 2], 3 * std::size_t(w));
      copy.Load(y + 2, int(begin), int(end), window[2]);
      if (a.narrow) {
#if defined(__wasm_simd128__)
        const int done = simd128_row(Window{{window[0], window[1], window[2]}}, rows[std::size_t(y)], 3 * w, a,
                                     narrow_bias.data());
#else
        const int done = 0;
#endif
        ConvolveRowNarrow(window[0], window[1], window[2], rows[std::size_t(y)], done, 3 * w, a, narrow_bias.data());
      } else {
        ConvolveRowWide(window[0], window[1], window[2], rows[std::size_t(y)], 3 * w, a, wide_bias.data());
      }
      std::rotate(window, window + 1, window + 3);
    }
  });
}

}  // namespace

void Convolve3x3(TBitmap& bitmap, std::span<const std::int32_t> kernel, std::int32_t divisor,
                 std::span<const std::int32_t> bias) {
  if (kernel.size() < 9)
    throw EQuibrelError("a 3x3 kernel needs nine weights, got " + std::to_string(kernel.size()));
  if (bias.size() < 3) throw EQuibrelError("a convolution needs three bias values, got " + std::to_string(bias.size()));
  const std::optional<FastArithmetic> fast = FastPaths() ? PlanFastArithmetic(kernel, divisor) : std::nullopt;
  if (!fast) return ConvolveReference(bitmap, kernel, divisor, bias);
  // The reference's working copy is refused for the same sizes.
  TBitmap::CheckSize(bitmap.Width() + 2, 0);
  TBitmap::CheckSize(bitmap.Width() + 2, bitmap.Height() + 2);
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  // The identity kernel over 1 (the colour shift) adds the bias alone.
  if (divisor == 1 && std::equal(kIdentityKernel.begin(), kIdentityKernel.end(), kernel.begin()))
    return OffsetChannels(bitmap, bias);
  ConvolveFast(bitmap, *fast, bias);
}

}  // namespace qb
