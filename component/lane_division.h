// Quotients by a constant inside loops that are vectorised.
#pragma once

#include <cstdint>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace qb {

// ⌊n / divisor⌋ as ⌊n × m / 2^k⌋ with m = ⌈2^k / divisor⌉, for every n up to
// `limit`: exact when limit × (m × divisor − 2^k) < 2^k, as then the excess
// n × (m × divisor − 2^k) / (divisor × 2^k) stays below 1 / divisor. The
// smallest such k whose products fit 32 bits.
struct LaneMagic {
  std::uint32_t multiplier = 0;
  int shift = 0;
};

template <std::uint32_t divisor, std::uint32_t limit>
consteval LaneMagic FindLaneMagic() {
  for (int shift = 0; shift < 32; ++shift) {
    const std::uint64_t two_k = std::uint64_t(1) << shift, m = (two_k + divisor - 1) / divisor;
    if (m * limit <= 0xFFFFFFFFu && limit * (m * divisor - two_k) < two_k) return {std::uint32_t(m), shift};
  }
  throw "no 32-bit multiplier divides exactly up to the limit";
}

// ⌊n / divisor⌋ for n <= limit. In WebAssembly as the multiplication above,
// since clang divides every vector lane on its own there; elsewhere the
// compilers make the division a multiplication themselves.
template <std::uint32_t divisor, std::uint32_t limit>
std::uint16_t DivideInLanes(std::uint16_t n) {
#if defined(__wasm__)
  constexpr LaneMagic magic = FindLaneMagic<divisor, limit>();
  return std::uint16_t((std::uint32_t(n) * magic.multiplier) >> magic.shift);
#else
  return std::uint16_t(n / divisor);
#endif
}

// n / 2^shift, rounded toward zero as C++ divides, for the same reason.
template <int shift>
std::int16_t DivideByPowerOfTwoInLanes(std::int16_t n) {
#if defined(__wasm__)
  return std::int16_t((n + ((n >> 15) & ((1 << shift) - 1))) >> shift);
#else
  return std::int16_t(n / (1 << shift));
#endif
}

#if defined(__wasm_simd128__)
// DivideInLanes on eight unsigned 16-bit lanes, the products in 32-bit ones.
template <std::uint32_t divisor, std::uint32_t limit>
v128_t DivideInLanes(v128_t n) {
  constexpr LaneMagic magic = FindLaneMagic<divisor, limit>();
  const v128_t multiplier = wasm_i32x4_splat(std::int32_t(magic.multiplier));
  const auto quotient = [&](v128_t wide) { return wasm_u32x4_shr(wasm_i32x4_mul(wide, multiplier), magic.shift); };
  return wasm_u16x8_narrow_i32x4(quotient(wasm_u32x4_extend_low_u16x8(n)), quotient(wasm_u32x4_extend_high_u16x8(n)));
}

// DivideByPowerOfTwoInLanes on eight signed 16-bit lanes.
template <int shift>
v128_t DivideByPowerOfTwoInLanes(v128_t n) {
  return wasm_i16x8_shr(wasm_i16x8_add(n, wasm_v128_and(wasm_i16x8_shr(n, 15), wasm_i16x8_splat((1 << shift) - 1))),
                        shift);
}
#endif

}  // namespace qb
