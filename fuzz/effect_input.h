// The input format of fuzz_effects, read by the target and written by
// fuzz_seeds, so that the seeds are typical calls the fuzzer starts from.
//
// One input, read byte by byte from the start; missing bytes read as 0:
//   effect     1 byte, its index in the tool's table (modulo the table's size)
//   picture    a small picture (below)
//   arguments  one per parameter, in order: Int and Color 4 bytes
//              little-endian, Byte, Bool and Enum 1 byte (Bool: lowest bit),
//              Bitmap a small picture
// A small picture is a width byte and a height byte (each modulo
// kMaxFuzzSide + 1), then 3 × width × height pixel bytes, row by row from the
// top, each pixel blue, green, red.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quibrel/effects.h"

namespace qb::fuzz {

// The largest side of a fuzzed picture: small enough that every effect on it
// is quick, large enough for borders, blocks and frames to matter.
constexpr int kMaxFuzzSide = 24;

// Reads an effect input from the start; past the end every byte is 0.
class TEffectInputReader {
 public:
  explicit TEffectInputReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::uint8_t Byte() { return at_ < data_.size() ? data_[at_++] : 0; }

  std::uint32_t Word() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(Byte()) << (8 * i);
    return v;
  }

  void Picture(TBitmap& bitmap) {
    const int width = Byte() % (kMaxFuzzSide + 1), height = Byte() % (kMaxFuzzSide + 1);
    bitmap.SetSize(width, height);
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = bitmap.ScanLine(y);
      for (int i = 0; i < 3 * width; ++i) row[i] = Byte();
    }
  }

  // The effect's arguments, pictures included, in parameter order.
  std::vector<EffectArg> Arguments(const EffectDecl& effect) {
    std::vector<EffectArg> args(effect.params.size());
    for (std::size_t i = 0; i < effect.params.size(); ++i) {
      EffectArg& arg = args[i];
      switch (effect.params[i].kind) {
        case ParamKind::Integer: arg.value = std::int32_t(Word()); break;
        case ParamKind::Colour: arg.value = Word(); break;
        case ParamKind::Byte:
        case ParamKind::Shape:
        case ParamKind::FrameType:
        case ParamKind::Direction: arg.value = Byte(); break;
        case ParamKind::Switch: arg.value = Byte() & 1; break;
        case ParamKind::Kernel:
          for (std::int32_t& w : arg.kernel) w = std::int32_t(Word());
          break;
        case ParamKind::Bitmap:
          arg.bitmap = std::make_shared<TBitmap>();
          Picture(*arg.bitmap);
          break;
      }
    }
    return args;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

// Writes effect inputs in the same format.
class TEffectInputWriter {
 public:
  void Byte(std::uint8_t v) { bytes_.push_back(char(v)); }

  void Word(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) Byte(std::uint8_t(v >> (8 * i)));
  }

  // The picture's top-left part of at most kMaxFuzzSide on a side.
  void Picture(const TBitmap& bitmap) {
    const int width = std::min(bitmap.Width(), kMaxFuzzSide), height = std::min(bitmap.Height(), kMaxFuzzSide);
    Byte(std::uint8_t(width));
    Byte(std::uint8_t(height));
    for (int y = 0; y < height; ++y) bytes_.append(reinterpret_cast<const char*>(bitmap.ScanLine(y)), 3 * width);
  }

  // The parsed arguments of `effect`, with `tile` standing for every Bitmap
  // parameter.
  void Arguments(const EffectDecl& effect, std::span<const EffectArg> args, const TBitmap& tile) {
    for (std::size_t i = 0; i < effect.params.size(); ++i) {
      const EffectArg& arg = args[i];
      switch (effect.params[i].kind) {
        case ParamKind::Integer:
        case ParamKind::Colour: Word(std::uint32_t(arg.value)); break;
        case ParamKind::Byte:
        case ParamKind::Shape:
        case ParamKind::FrameType:
        case ParamKind::Direction: Byte(std::uint8_t(arg.value)); break;
        case ParamKind::Switch: Byte(arg.value ? 1 : 0); break;
        case ParamKind::Kernel:
          for (const std::int32_t w : arg.kernel) Word(std::uint32_t(w));
          break;
        case ParamKind::Bitmap: Picture(tile); break;
      }
    }
  }

  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace qb::fuzz
