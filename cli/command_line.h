// The tool's command line: which pictures, which effects, which options.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "quibrel/effects.h"
#include "quibrel/pipeline.h"
#include "quibrel/picture_file.h"
#include "quibrel/resize.h"

namespace qb::cli {

// A malformed command line; the tool exits with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `-` as INPUT or OUTPUT: standard input or output.
constexpr const char* kStandardStream = "-";

// What the tool is asked to do besides processing pictures.
enum class Request { Process, Help, List, Version };

struct CommandLine {
  Request request = Request::Process;
  std::string list_effect;  // --list NAME

  bool fit = false;
  TResizeOptions resize;  // --resize, --max-size
  TLoadOptions load;
  TSaveOptions save;
  bool quiet = false;
  int jobs = 0;  // files processed at once; 0: one per core
  // --format: the output format's extension without its dot ("png").
  std::string format;

  // One picture: INPUT OUTPUT. Many: -o DIR INPUT... (output_dir set).
  // Each input is written to the output of the same place.
  std::vector<std::string> inputs, outputs;
  std::string output_dir;
  // -o DIR: each input's output, or why it is left alone.
  std::vector<TBatchFile> batch;

  std::vector<EffectCall> effects;

  bool Batch() const { return !output_dir.empty(); }
  // How each file is read, resized, fitted and written, as the options say.
  TRunOptions FileOptions() const;
};

// Parses the arguments after the program's name. Throws UsageError. With
// -o DIR it looks at the first bytes of every input, to leave alone those
// that are not pictures.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The format `--format NAME` names ("png", "jpg", ...). Throws UsageError.
TPictureFormat FormatOfName(const std::string& name);

}  // namespace qb::cli
