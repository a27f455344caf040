// Sixteen 3-byte pixels split into three planes of 16 bytes and joined
// back, with WebAssembly SIMD byte shuffles (two for each 16 bytes). clang
// for WebAssembly moves every byte of a loop over pixel[3x + c] in a lane of
// its own; loops that split their pixels with these run on whole vectors.
#pragma once

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include <cstdint>

namespace qb {

// Byte c of each of 16 pixels, in plane c.
struct PixelPlanes {
  v128_t plane[3];
};

// The 48 bytes at `pixels`.
inline PixelPlanes LoadPixelPlanes(const std::uint8_t* pixels) {
  const v128_t a = wasm_v128_load(pixels), b = wasm_v128_load(pixels + 16), c = wasm_v128_load(pixels + 32);
  // Bytes 0 … 31 come from a and b, 32 … 47 from c (as 16 … 31 of the second shuffle).
  const v128_t f = wasm_i8x16_shuffle(a, b, 0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 0, 0, 0, 0, 0);
  const v128_t s = wasm_i8x16_shuffle(a, b, 1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 0, 0, 0, 0, 0);
  const v128_t t = wasm_i8x16_shuffle(a, b, 2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 0, 0, 0, 0, 0, 0);
  return {{wasm_i8x16_shuffle(f, c, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 20, 23, 26, 29),
           wasm_i8x16_shuffle(s, c, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 18, 21, 24, 27, 30),
           wasm_i8x16_shuffle(t, c, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 19, 22, 25, 28, 31)}};
}

// Writes the 48 bytes at `pixels`.
inline void StorePixelPlanes(std::uint8_t* pixels, const PixelPlanes& planes) {
  const v128_t f = planes.plane[0], s = planes.plane[1], t = planes.plane[2];
  // Each 16 bytes: their first and second bytes from f and s, then the third bytes from t.
  const v128_t a = wasm_i8x16_shuffle(f, s, 0, 16, 0, 1, 17, 0, 2, 18, 0, 3, 19, 0, 4, 20, 0, 5);
  const v128_t b = wasm_i8x16_shuffle(f, s, 21, 0, 6, 22, 0, 7, 23, 0, 8, 24, 0, 9, 25, 0, 10, 26);
  const v128_t c = wasm_i8x16_shuffle(f, s, 0, 11, 27, 0, 12, 28, 0, 13, 29, 0, 14, 30, 0, 15, 31, 0);
  wasm_v128_store(pixels, wasm_i8x16_shuffle(a, t, 0, 1, 16, 3, 4, 17, 6, 7, 18, 9, 10, 19, 12, 13, 20, 15));
  wasm_v128_store(pixels + 16, wasm_i8x16_shuffle(b, t, 0, 21, 2, 3, 22, 5, 6, 23, 8, 9, 24, 11, 12, 25, 14, 15));
  wasm_v128_store(pixels + 32, wasm_i8x16_shuffle(c, t, 26, 1, 2, 27, 4, 5, 28, 7, 8, 29, 10, 11, 30, 13, 14, 31));
}

}  // namespace qb
#endif
