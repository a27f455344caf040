// libFuzzer target: an effect of the tool's table, chosen by the fuzzer, with
// fuzzer-chosen arguments on a small fuzzer-made picture (effect_input.h).
// The generator starts from 0 for every input, so every finding replays.
// An effect may refuse with EQuibrelError or EGraphicError, with a one-line
// message; anything else, a picture that changes its size, and whatever the
// sanitizers catch is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "component/quibrel.h"
#include "fuzz/effect_input.h"

namespace {

// A refusal's message must be one line saying something.
void CheckMessage(const std::exception& error) {
  const char* message = error.what();
  if (message[0] == '\0' || std::strchr(message, '\n')) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& effects = qb::cli::Effects();
  qb::fuzz::TEffectInputReader in({data, size});
  const qb::cli::EffectInfo& effect = effects[in.Byte() % effects.size()];
  qb::TQuibrel control;
  in.Picture(control.Picture.Bitmap());
  qb::cli::EffectArgs args;
  in.Arguments(effect, args);
  const int width = control.Picture.Bitmap().Width(), height = control.Picture.Bitmap().Height();
  qb::RandSeed = 0;
  try {
    effect.apply(control, args);
  } catch (const qb::EQuibrelError& error) {
    CheckMessage(error);
  } catch (const qb::EGraphicError& error) {
    CheckMessage(error);
  }
  if (control.Picture.Bitmap().Width() != width || control.Picture.Bitmap().Height() != height) std::abort();
  return 0;
}
