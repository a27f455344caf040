// Parsing of `NAME` and `NAME:ARG,ARG,...` effect calls against the effect table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/effect_table.h"

namespace qb::cli {

// One effect call as written on the command line. Bitmap arguments are
// kept as paths until LoadBitmaps.
struct EffectCall {
  const EffectInfo* effect = nullptr;
  EffectArgs args;
  std::vector<std::string> bitmap_paths;  // by parameter index, empty for others
};

// Parses and range-checks one effect call. Throws UsageError naming the
// effect and the argument at fault.
EffectCall ParseEffectCall(std::string_view text);

// Parses one argument of the given parameter; throws UsageError.
std::int64_t ParseValue(std::string_view text, const Param& param);

// Reads the picture files named by the call's bitmap arguments. Throws
// EPictureError naming the file.
void LoadBitmaps(EffectCall& call);

// `text` in single quotes for a message, with control characters written as
// escapes (\n, \r, \t, \xHH) so that the message stays on one line.
std::string Quoted(std::string_view text);

}  // namespace qb::cli
