// Two byte rearrangements the compiler cannot vectorise by itself: looking
// bytes up in a 256-entry table, and reversing the order of 3-byte pixels.
// Both use AVX-512 VBMI where the processor has it and a plain loop
// elsewhere, with the same results; in WebAssembly the reversal uses SIMD
// byte shuffles. The lookup stays the plain loop there: sixteen 16-entry
// swizzles a vector measured no faster than it in V8 (the tone effects give
// their tables' entries another way there, in component/tone.cpp).
#pragma once

#include <array>
#include <cstdint>

namespace qb {

using ByteTable = std::array<std::uint8_t, 256>;

// Every byte v of bytes[0 … count) becomes table[v], in place.
void LookUpBytes(std::uint8_t* bytes, int count, const ByteTable& table);

// Pixel j of `out` becomes pixel width − 1 − j of `in`; the two must not
// overlap.
void ReversePixels(const std::uint8_t* in, std::uint8_t* out, int width);

}  // namespace qb
