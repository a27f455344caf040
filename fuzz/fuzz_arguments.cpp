// libFuzzer target: any text given as an effect call either parses into a
// call of a declared effect with one argument per parameter, a path for each
// picture parameter and none for the others, or is refused with an
// EArgumentError whose message is one line. Nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quibrel/effects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const qb::EffectCall call = qb::ParseEffectCall(text);
    if (!call.effect || call.args.size() != call.effect->params.size()) std::abort();
    for (std::size_t i = 0; i < call.args.size(); ++i) {
      const bool is_picture = call.effect->params[i].kind == qb::ParamKind::Bitmap;
      if (is_picture == call.args[i].path.empty()) std::abort();
    }
  } catch (const qb::EArgumentError& error) {
    const std::string_view message = error.what();
    if (message.empty() || message.find('\n') != std::string_view::npos) std::abort();
  }
  return 0;
}
