// libFuzzer target: a declared effect, chosen by the fuzzer, with
// fuzzer-chosen arguments on a small fuzzer-made picture (effect_input.h).
// The effect runs twice, from the generator's state 0 each time: with the
// plain reference loops, and with the fast paths, split among threads even
// for the smallest picture when the input's last byte is odd. An effect may
// refuse with a qb::Exception, with a one-line message;
// anything else, a picture that changes its size, the two runs disagreeing
// in their pixels, their draws or their refusal, and whatever the sanitizers
// catch is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <vector>

#include "quibrel/component.h"
#include "component/schedule.h"
#include "fuzz/effect_input.h"

namespace {

// A refusal's message must be one line saying something.
void CheckMessage(const std::exception& error) {
  const char* message = error.what();
  if (message[0] == '\0' || std::strchr(message, '\n')) std::abort();
}

// What one run left behind.
struct TOutcome {
  std::vector<std::uint8_t> pixels;
  std::uint32_t seed;
  bool refused;
};

// Reads the input and applies its effect; aborts when the picture's size
// changes.
TOutcome Run(std::span<const std::uint8_t> data) {
  const auto& effects = qb::Effects();
  qb::fuzz::TEffectInputReader in(data);
  const qb::EffectDecl& effect = effects[in.Byte() % effects.size()];
  qb::TQuibrel control;
  in.Picture(control.Picture.Bitmap());
  const std::vector<qb::EffectArg> args = in.Arguments(effect);
  const qb::TBitmap& picture = control.Picture.Bitmap();
  const int width = picture.Width(), height = picture.Height();
  qb::RandSeed = 0;
  bool refused = false;
  try {
    effect.apply(control, args);
  } catch (const qb::Exception& error) {
    CheckMessage(error);
    refused = true;
  }
  if (picture.Width() != width || picture.Height() != height) std::abort();
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y) pixels.insert(pixels.end(), picture.ScanLine(y), picture.ScanLine(y) + 3 * width);
  return {pixels, qb::RandSeed, refused};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  qb::SetEngineMode(qb::EngineMode::Reference);
  const TOutcome reference = Run(input);
  qb::SetEngineMode(qb::EngineMode::Fast);
  qb::SetParallelThreshold(size > 0 && data[size - 1] % 2 ? 0 : -1);
  const TOutcome fast = Run(input);
  qb::SetParallelThreshold(-1);
  if (fast.pixels != reference.pixels || fast.seed != reference.seed || fast.refused != reference.refused)
    std::abort();
  return 0;
}
