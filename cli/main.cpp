#include <unistd.h>

#include <csignal>
#include <iostream>

#include "cli/run.h"
#include "quibrel/picture_file.h"

int main(int argc, char** argv) {
  // Past a file-size limit a write must fail with EFBIG, which the run
  // reports, removing its temporary file; by default SIGXFSZ would kill the
  // process halfway through writing instead.
  std::signal(SIGXFSZ, SIG_IGN);
  qb::RemoveTemporaryFilesOnSignals();
  std::ios::sync_with_stdio(false);
  return qb::cli::RunQuibrel(argc, argv,
                             {STDIN_FILENO, std::cout, std::cerr, isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1,
                              isatty(STDERR_FILENO) == 1});
}
