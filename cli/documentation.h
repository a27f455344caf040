// The tool's own documentation, made from the effect declaration and the
// table of options: --help and --list, the manual page and the shell
// completion all come from here.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "quibrel/effects.h"

namespace qb::cli {

struct OptionDoc {
  const char* name;      // "--quality"
  const char* argument;  // "N", or "" for a switch
  const char* help;      // one line
  // Whether it says how the tool runs (-o, -j, --quiet, --help, ...) rather
  // than how a file is read, changed and written. Every option of a file is
  // also a keyword of the Python module's process, save and dask.process,
  // named without its dashes ("no_auto_orient"), taking by its argument a
  // bool (a switch), an int (N), a size (N or (W, H)), a colour or a str.
  bool of_the_run = false;
};

// Every option of the tool, in the order --help shows them.
std::span<const OptionDoc> Options();

// The lines of the usage synopsis.
std::span<const char* const> UsageLines();

// What the tool does, in a few sentences (plain text); the metadata each
// format keeps comes from the table the loss notices use.
std::string Description();
// What the exit status means.
extern const char* const kExitStatus;

// The call's form: `name:PARAM,PARAM,...` (a kernel as K1,...,K9).
std::string EffectSynopsis(const EffectDecl& effect);
// One parameter: its name, the values it takes and what it sets.
std::string DescribeParam(const ParamDecl& param);
// The values a parameter takes: its kind, range and what the values outside
// the range do, or its value names.
std::string ParamValues(const ParamDecl& param);

// The short usage: synopsis, options, and where to read more.
void PrintHelp(std::ostream& out);
// Every effect with its parameters and an example.
void PrintList(std::ostream& out);
// One effect with its parameters and an example.
void PrintEffect(std::ostream& out, const EffectDecl& effect);

// The manual page quibrel(1), in roff.
void PrintManualPage(std::ostream& out);
// A bash completion script for options and effect names.
void PrintBashCompletion(std::ostream& out);

}  // namespace qb::cli
