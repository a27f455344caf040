// The whole `quibrel` command: parses the command line, loads the input,
// applies the effects and writes the output safely.
#pragma once

#include <iosfwd>

namespace qb::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the work failed: input, effect or output
constexpr int kExitUsage = 2;    // the command line is wrong

int RunQuibrel(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace qb::cli
