// Per-channel offsets.
//
// OffsetChannels(bitmap, offsets)
//   reads and writes bitmap's 24-bit rows; no change notice.
//
// Offsets beyond ±255 are cut to ±255: they clamp every byte alike. Each byte
// then takes a saturating add of the offset's positive part and a saturating
// subtraction of its negative part, one of which is 0. Sixteen pixels (48
// bytes) hold every channel at every position in a vector, so one 48-byte
// pattern of the parts serves a whole row.
#include "component/channel_offsets.h"

#include <algorithm>
#include <array>

#include "component/schedule.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace qb {

namespace {

constexpr int kPatternBytes = 48;

struct OffsetPattern {
  std::array<std::uint8_t, kPatternBytes> up{}, down{};
};

OffsetPattern PatternOf(std::span<const std::int32_t> offsets) {
  const std::int32_t channel[3] = {offsets[2], offsets[1], offsets[0]};  // blue, green, red
  OffsetPattern p;
  for (int i = 0; i < kPatternBytes; ++i) {
    const std::int32_t o = std::clamp(channel[i % 3], -255, 255);
    p.up[std::size_t(i)] = std::uint8_t(std::max(o, 0));
    p.down[std::size_t(i)] = std::uint8_t(std::max(-o, 0));
  }
  return p;
}

// The first `count` (at most 48) bytes of a stretch that starts a pattern.
inline void OffsetStretch(std::uint8_t* __restrict bytes, int count, const OffsetPattern& p) {
  // In bytes, wrapping, with the wrap caught: the vectoriser keeps 8-bit lanes.
  for (int j = 0; j < count; ++j) {
    const std::uint8_t v = bytes[j], raised = std::uint8_t(v + p.up[std::size_t(j)]);
    const std::uint8_t up = raised < v ? 255 : raised, lowered = std::uint8_t(up - p.down[std::size_t(j)]);
    bytes[j] = lowered > up ? 0 : lowered;
  }
}

#if defined(__wasm_simd128__)
// The row's leading multiple of 48 bytes; returns how many bytes it did.
int OffsetRowSimd128(std::uint8_t* row, int bytes, const OffsetPattern& p) {
  v128_t up[3], down[3];
  for (int k = 0; k < 3; ++k) {
    up[k] = wasm_v128_load(&p.up[16 * std::size_t(k)]);
    down[k] = wasm_v128_load(&p.down[16 * std::size_t(k)]);
  }
  int i = 0;
  for (; i + kPatternBytes <= bytes; i += kPatternBytes)
    for (int k = 0; k < 3; ++k) {
      std::uint8_t* at = row + i + 16 * k;
      wasm_v128_store(at, wasm_u8x16_sub_sat(wasm_u8x16_add_sat(wasm_v128_load(at), up[k]), down[k]));
    }
  return i;
}
#endif

QB_VECTOR_CLONES void OffsetRow(std::uint8_t* __restrict row, int bytes, const OffsetPattern& p) {
#if defined(__wasm_simd128__)
  int i = OffsetRowSimd128(row, bytes, p);
#else
  int i = 0;
#endif
  for (; i + kPatternBytes <= bytes; i += kPatternBytes) OffsetStretch(row + i, kPatternBytes, p);
  OffsetStretch(row + i, bytes - i, p);
}

}  // namespace

void OffsetChannels(TBitmap& bitmap, std::span<const std::int32_t> offsets) {
  const OffsetPattern pattern = PatternOf(offsets);
  ForEachRowInParallel(bitmap, [&](std::uint8_t* row, int) { OffsetRow(row, 3 * bitmap.Width(), pattern); });
}

}  // namespace qb
