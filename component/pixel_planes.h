// Sixteen 3-byte pixels split into three planes of 16 bytes and joined
// back, with WebAssembly SIMD byte lookups. clang for WebAssembly moves every
// byte of a loop over pixel[3x + c] in a lane of its own; loops that split
// their pixels with these run on whole vectors.
//
// V8 builds the two 16-byte index vectors of every two-vector
// i8x16.shuffle from immediates each time it runs (about a dozen x86
// instructions for a shuffle); an i8x16.swizzle by an index vector that is
// a value, not a constant, is two. So each plane is three swizzles of the
// three vectors ORed, by indices read once from memory through a pointer the
// compiler cannot see through (it would turn constant indices back into
// shuffles), lanes of the other vectors at index 0x80, which swizzles to 0.
#pragma once

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include <array>
#include <cstdint>

namespace qb {

// Byte c of each of 16 pixels, in plane c.
struct PixelPlanes {
  v128_t plane[3];
};

namespace plane_indices {

// index[p][v]: for plane p, the lanes it takes from vector v of the 48 bytes.
consteval std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3> Split() {
  std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3> index{};
  for (int p = 0; p < 3; ++p)
    for (int v = 0; v < 3; ++v)
      for (int k = 0; k < 16; ++k) index[p][v][k] = (3 * k + p) / 16 == v ? std::uint8_t((3 * k + p) % 16) : 0x80;
  return index;
}

// index[v][p]: for vector v of the 48 bytes, the lanes it takes from plane p.
consteval std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3> Join() {
  std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3> index{};
  for (int v = 0; v < 3; ++v)
    for (int p = 0; p < 3; ++p)
      for (int j = 0; j < 16; ++j) index[v][p][j] = (16 * v + j) % 3 == p ? std::uint8_t((16 * v + j) / 3) : 0x80;
  return index;
}

// index[v]: for vector v of 48 bytes of grey pixels, the lanes it takes from
// their 16 greys.
consteval std::array<std::array<std::uint8_t, 16>, 3> Spread() {
  std::array<std::array<std::uint8_t, 16>, 3> index{};
  for (int v = 0; v < 3; ++v)
    for (int j = 0; j < 16; ++j) index[v][j] = std::uint8_t((16 * v + j) / 3);
  return index;
}

inline constexpr auto kSplit = Split();
inline constexpr auto kJoin = Join();
inline constexpr auto kSpread = Spread();

}  // namespace plane_indices

// The index vectors, read once before a loop.
struct PlaneLookups {
  v128_t split[3][3], join[3][3], spread[3];
};

inline PlaneLookups ReadPlaneLookups() {
  const std::uint8_t* split = &plane_indices::kSplit[0][0][0];
  const std::uint8_t* join = &plane_indices::kJoin[0][0][0];
  const std::uint8_t* spread = &plane_indices::kSpread[0][0];
  __asm__ volatile("" : "+r"(split));
  __asm__ volatile("" : "+r"(join));
  __asm__ volatile("" : "+r"(spread));
  PlaneLookups lookups;
  for (int v = 0; v < 3; ++v) lookups.spread[v] = wasm_v128_load(spread + 16 * v);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      lookups.split[i][j] = wasm_v128_load(split + 16 * (3 * i + j));
      lookups.join[i][j] = wasm_v128_load(join + 16 * (3 * i + j));
    }
  return lookups;
}

// The 48 bytes at `pixels`.
inline PixelPlanes LoadPixelPlanes(const std::uint8_t* pixels, const PlaneLookups& l) {
  const v128_t v[3] = {wasm_v128_load(pixels), wasm_v128_load(pixels + 16), wasm_v128_load(pixels + 32)};
  PixelPlanes planes;
  for (int p = 0; p < 3; ++p)
    planes.plane[p] = wasm_v128_or(
        wasm_v128_or(wasm_i8x16_swizzle(v[0], l.split[p][0]), wasm_i8x16_swizzle(v[1], l.split[p][1])),
        wasm_i8x16_swizzle(v[2], l.split[p][2]));
  return planes;
}

// Writes the 48 bytes at `pixels`.
inline void StorePixelPlanes(std::uint8_t* pixels, const PixelPlanes& planes, const PlaneLookups& l) {
  for (int v = 0; v < 3; ++v)
    wasm_v128_store(pixels + 16 * v,
                    wasm_v128_or(wasm_v128_or(wasm_i8x16_swizzle(planes.plane[0], l.join[v][0]),
                                              wasm_i8x16_swizzle(planes.plane[1], l.join[v][1])),
                                 wasm_i8x16_swizzle(planes.plane[2], l.join[v][2])));
}

// Writes 16 grey pixels, each byte of `gray` three times, at `pixels`.
inline void StoreGrayPixels(std::uint8_t* pixels, v128_t gray, const PlaneLookups& l) {
  for (int v = 0; v < 3; ++v) wasm_v128_store(pixels + 16 * v, wasm_i8x16_swizzle(gray, l.spread[v]));
}

}  // namespace qb
#endif
