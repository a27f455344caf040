#include <iostream>

#include "cli/run.h"

int main(int argc, char** argv) { return qb::cli::RunQuibrel(argc, argv, std::cout, std::cerr); }
