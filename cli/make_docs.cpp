// Writes the tool's manual page or its bash completion, both made from the
// effect declaration; the build runs it to make the installed files.
//   quibrel-make-docs man|bash-completion > FILE
#include <iostream>
#include <string_view>

#include "cli/documentation.h"

int main(int argc, char** argv) {
  const std::string_view what = argc == 2 ? argv[1] : "";
  if (what == "man") {
    qb::cli::PrintManualPage(std::cout);
  } else if (what == "bash-completion") {
    qb::cli::PrintBashCompletion(std::cout);
  } else {
    std::cerr << "usage: quibrel-make-docs man|bash-completion\n";
    return 2;
  }
  return std::cout ? 0 : 1;
}
