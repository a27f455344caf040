// The whole `quibrel` command: parses the command line, loads each input,
// applies the effects and writes each output safely.
#pragma once

#include <iosfwd>

namespace qb::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the work failed: input, effect or output
constexpr int kExitUsage = 2;    // the command line is wrong

// The process's standard streams, and which of them are terminals.
struct Streams {
  int in_fd;  // standard input, read as pictures are read from files
  std::ostream& out;
  std::ostream& err;
  bool in_is_terminal = false;
  bool out_is_terminal = false;
  bool err_is_terminal = false;
};

int RunQuibrel(int argc, const char* const* argv, Streams streams);

}  // namespace qb::cli
