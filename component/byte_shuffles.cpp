// Byte rearrangements.
//
// LookUpBytes(bytes, count, table)
//   reads table; rewrites bytes[0 … count) in place.
// ReversePixels(in, out, width)
//   reads `in`; writes `out`.
#include "component/byte_shuffles.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define QB_HAS_VBMI_PATHS 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define QB_HAS_SIMD128_PATHS 1
#endif

namespace qb {

namespace {

#ifdef QB_HAS_VBMI_PATHS
bool HasVbmi() {
  static const bool has = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  return has;
}

// 64 bytes at a time: each byte picks from the table's lower or upper half by
// its top bit, and within the half by a permutation across two registers.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int LookUpBytesVbmi(std::uint8_t* bytes, int count,
                                                                             const ByteTable& table) {
  const __m512i t0 = _mm512_loadu_si512(&table[0]), t1 = _mm512_loadu_si512(&table[64]);
  const __m512i t2 = _mm512_loadu_si512(&table[128]), t3 = _mm512_loadu_si512(&table[192]);
  int i = 0;
  for (; i + 64 <= count; i += 64) {
    const __m512i v = _mm512_loadu_si512(bytes + i);
    const __m512i lower = _mm512_permutex2var_epi8(t0, v, t1), upper = _mm512_permutex2var_epi8(t2, v, t3);
    _mm512_storeu_si512(bytes + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), lower, upper));
  }
  return i;
}

// 21 pixels (63 bytes) at a time, reversed by one byte permutation.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int ReversePixelsVbmi(const std::uint8_t* in,
                                                                               std::uint8_t* out, int width) {
  constexpr int kPixels = 21;
  alignas(64) std::uint8_t order[64] = {};
  for (int m = 0; m < kPixels; ++m)
    for (int c = 0; c < 3; ++c) order[3 * m + c] = std::uint8_t(3 * (kPixels - 1 - m) + c);
  const __m512i permutation = _mm512_load_si512(order);
  constexpr __mmask64 k63 = (__mmask64(1) << 63) - 1;
  int j = 0;
  for (; j + kPixels <= width; j += kPixels) {
    const __m512i v = _mm512_maskz_loadu_epi8(k63, in + 3 * std::size_t(width - j - kPixels));
    _mm512_mask_storeu_epi8(out + 3 * std::size_t(j), k63, _mm512_maskz_permutexvar_epi8(k63, permutation, v));
  }
  return j;
}
#endif

#ifdef QB_HAS_SIMD128_PATHS
// 16 pixels (48 bytes) at a time. Every 16 output bytes come from an 18-byte
// stretch of the input, read as two overlapping loads 2 bytes apart, and are
// picked from the pair by two swizzles ORed; no load leaves the 48 bytes.
// The swizzles' indices are read from memory once per row, through a pointer
// the compiler cannot see through: it would turn them back into a two-vector
// shuffle, whose index vectors V8 builds afresh at every pass.
struct ReversalIndices {
  std::uint8_t index[3][2][16];  // output vector k: its lanes from load 0 and load 1
};

consteval ReversalIndices MakeReversalIndices() {
  ReversalIndices r{};
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 16; ++j) {
      const int out = 16 * k + j, source = 3 * (15 - out / 3) + out % 3, at = source - 15 * (2 - k);
      r.index[k][0][j] = at <= 15 ? std::uint8_t(at) : 0x80;
      r.index[k][1][j] = at <= 15 ? 0x80 : std::uint8_t(at - 2);
    }
  return r;
}

inline constexpr ReversalIndices kReversalIndices = MakeReversalIndices();

int ReversePixelsSimd128(const std::uint8_t* in, std::uint8_t* out, int width) {
  constexpr int kPixels = 16;
  const std::uint8_t* indices = &kReversalIndices.index[0][0][0];
  __asm__ volatile("" : "+r"(indices));
  v128_t index[3][2];
  for (int k = 0; k < 3; ++k)
    for (int half = 0; half < 2; ++half) index[k][half] = wasm_v128_load(indices + 16 * (2 * k + half));
  int j = 0;
  for (; j + kPixels <= width; j += kPixels) {
    const std::uint8_t* from = in + 3 * std::size_t(width - j - kPixels);
    std::uint8_t* to = out + 3 * std::size_t(j);
    for (int k = 0; k < 3; ++k) {
      const std::uint8_t* stretch = from + 15 * (2 - k);
      wasm_v128_store(to + 16 * k, wasm_v128_or(wasm_i8x16_swizzle(wasm_v128_load(stretch), index[k][0]),
                                                wasm_i8x16_swizzle(wasm_v128_load(stretch + 2), index[k][1])));
    }
  }
  return j;
}
#endif

}  // namespace

void LookUpBytes(std::uint8_t* bytes, int count, const ByteTable& table) {
  int i = 0;
#ifdef QB_HAS_VBMI_PATHS
  if (HasVbmi()) i = LookUpBytesVbmi(bytes, count, table);
#endif
  for (; i < count; ++i) bytes[i] = table[bytes[i]];
}

void ReversePixels(const std::uint8_t* in, std::uint8_t* out, int width) {
  int j = 0;
#ifdef QB_HAS_VBMI_PATHS
  if (HasVbmi()) j = ReversePixelsVbmi(in, out, width);
#elif defined(QB_HAS_SIMD128_PATHS)
  j = ReversePixelsSimd128(in, out, width);
#endif
  for (; j < width; ++j) std::memcpy(out + 3 * std::size_t(j), in + 3 * std::size_t(width - 1 - j), 3);
}

}  // namespace qb
