// Quotients by a constant inside loops that are vectorised.
#pragma once

#include <cstdint>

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

}  // namespace qb
