// The 3×3 convolution.
//
// Convolve3x3(bitmap, kernel, divisor, bias)
//   reads and writes bitmap, converted to 24 bits; no change notice.
//
// The plain reference loop and the fast path sit side by side; Convolve3x3
// chooses between them in one place.
#include "component/convolution.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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
// The narrow row's leading multiple of 16 bytes in WebAssembly's 128-bit
// lanes, the same operations as ConvolveRowNarrow on eight 16-bit lanes at a
// time: clang would widen the plain loop to 32-bit lanes there, as the
// instruction set has no 16-bit high multiply. Returns how many bytes it did.
int ConvolveRowNarrowSimd128(const Sample* __restrict top, const Sample* __restrict mid,
                             const Sample* __restrict bottom, Byte* __restrict out, int bytes, const FastArithmetic& a,
                             const std::int16_t* __restrict bias) {
  v128_t k[9];
  for (int j = 0; j < 9; ++j) k[j] = wasm_i16x8_splat(std::int16_t(a.weights[j]));
  const v128_t magic = wasm_i16x8_splat(std::int16_t(a.magic));
  const v128_t divisor_sign = wasm_i16x8_splat(std::int16_t(a.divisor < 0 ? -1 : 0));
  const auto load = [](const Sample* p) { return wasm_v128_load(p); };
  const auto eight = [&](int i) {
    v128_t s = wasm_i16x8_mul(k[0], load(top + i));
    s = wasm_i16x8_add(s, wasm_i16x8_mul(k[1], load(top + i + 3)));
    s = wasm_i16x8_add(s, wasm_i16x8_mul(k[2], load(top + i + 6)));
    s = wasm_i16x8_add(s, wasm_i16x8_mul(k[3], load(mid + i)));
    s = wasm_i16x8_add(s, wasm_i16x8_mul(k[4], load(mid + i + 3)));
    s = wasm_i16x8_add(s, wasm_i16x8_mul(k[5], load(mid + i + 6)));
    s = wasm_i16x8_add(s, wasm_i16x8_mul(k[6], load(bottom + i)));
    s = wasm_i16x8_add(s, wasm_i16x8_mul(k[7], load(bottom + i + 3)));
    s = wasm_i16x8_add(s, wasm_i16x8_mul(k[8], load(bottom + i + 6)));
    const v128_t sign = wasm_v128_xor(wasm_i16x8_shr(s, 15), divisor_sign);
    const v128_t twice_abs = wasm_i16x8_shl(wasm_i16x8_abs(s), 1);
    // The high halves of the 32-bit products.
    const v128_t high = wasm_i8x16_shuffle(wasm_u32x4_extmul_low_u16x8(twice_abs, magic),
                                           wasm_u32x4_extmul_high_u16x8(twice_abs, magic), 2, 3, 6, 7, 10, 11, 14,
                                           15, 18, 19, 22, 23, 26, 27, 30, 31);
    const v128_t q = wasm_u16x8_shr(high, std::uint32_t(a.post));
    return wasm_i16x8_add(wasm_i16x8_sub(wasm_v128_xor(q, sign), sign), load(bias + i));
  };
  int i = 0;
  // Narrowing with unsigned saturation is the clamp to 0…255.
  for (; i + 16 <= bytes; i += 16) wasm_v128_store(out + i, wasm_u8x16_narrow_i16x8(eight(i), eight(i + 8)));
  return i;
}
#endif

// One output row from the three rows of the working copy around it (each
// with its border pixels); `bytes` output bytes, bias per byte.
QB_VECTOR_CLONES void ConvolveRowNarrow(const Sample* __restrict top, const Sample* __restrict mid,
                                        const Sample* __restrict bottom, Byte* __restrict out, int bytes,
                                        const FastArithmetic& a, const std::int16_t* __restrict bias) {
#if defined(__wasm_simd128__)
  const int done = ConvolveRowNarrowSimd128(top, mid, bottom, out, bytes, a, bias);
#else
  const int done = 0;
#endif
  const std::int16_t k0 = std::int16_t(a.weights[0]), k1 = std::int16_t(a.weights[1]),
                     k2 = std::int16_t(a.weights[2]), k3 = std::int16_t(a.weights[3]),
                     k4 = std::int16_t(a.weights[4]), k5 = std::int16_t(a.weights[5]),
                     k6 = std::int16_t(a.weights[6]), k7 = std::int16_t(a.weights[7]),
                     k8 = std::int16_t(a.weights[8]);
  const std::uint16_t magic = a.magic;
  const int post = a.post;
  const std::int16_t divisor_sign = a.divisor < 0 ? -1 : 0;
  for (int i = done; i < bytes; ++i) {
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
  const std::size_t padded = 3 * (std::size_t(w) + 2);
  ParallelParts(h, parts, [&](std::int64_t begin, std::int64_t end) {
    std::vector<Sample> buffer(3 * padded);
    Sample* window[3] = {&buffer[0], &buffer[padded], &buffer[2 * padded]};
    copy.Load(int(begin), int(begin), int(end), window[0]);
    copy.Load(int(begin) + 1, int(begin), int(end), window[1]);
    for (int y = int(begin); y < int(end); ++y) {
      if (y + 2 < int(end)) Prefetch(rows[std::size_t(y) + 2], 3 * std::size_t(w));
      copy.Load(y + 2, int(begin), int(end), window[2]);
      if (a.narrow)
        ConvolveRowNarrow(window[0], window[1], window[2], rows[std::size_t(y)], 3 * w, a, narrow_bias.data());
      else
        ConvolveRowWide(window[0], window[1], window[2], rows[std::size_t(y)], 3 * w, a, wide_bias.data());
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
  ConvolveFast(bitmap, *fast, bias);
}

}  // namespace qb
