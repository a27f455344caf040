// libFuzzer target: any text given as an effect call to the `quibrel` tool
// either parses into a call of a table effect with one argument per parameter,
// or is refused with a UsageError whose message is one line. Nothing else may
// happen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cli/arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const qb::cli::EffectCall call = qb::cli::ParseEffectCall(text);
    if (!call.effect || call.bitmap_paths.size() != call.effect->params.size()) std::abort();
    for (std::size_t i = 0; i < call.bitmap_paths.size(); ++i) {
      const bool is_picture = call.effect->params[i].type == qb::cli::ParamType::Bitmap;
      if (is_picture == call.bitmap_paths[i].empty()) std::abort();
    }
  } catch (const qb::cli::UsageError& error) {
    const std::string_view message = error.what();
    if (message.empty() || message.find('\n') != std::string_view::npos) std::abort();
  }
  return 0;
}
