/*
 * Turns the tool's arguments into a CommandLine, refusing contradictions before any picture is
 * processed. ParseCommandLine first answers the help, version and list requests, then sorts the
 * remaining arguments into options, positional arguments and effect texts in one pass. What the
 * arguments mean together is settled only after that pass, because an option such as -o may come
 * last and changes how the positional arguments are read. CheckPictures then fixes the inputs and
 * outputs, and ParseEffects parses the effects. Errors from the library calls wrapped here are
 * rethrown as UsageError, worded for the command line.
 */
#include "cli/command_line.h"

#include <charconv>
#include <filesystem>

#include "graphics/quoted.h"
#include "quibrel/pipeline.h"

namespace qb::cli {

namespace {

// A whole number from `lo` to `hi` for an option; throws UsageError.
int ParseWholeNumber(const std::string& option, const std::string& text, int lo, int hi) {
  int v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be used up, so "90%" is refused although from_chars reads the 90.
  if (error != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
    throw UsageError(option + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                     ", not " + Quoted(text));
  return v;
}

// A size for `option`: WxH, or N for N x N where `square` allows it; each
// side a whole number from 1 to the largest picture side. Throws UsageError.
TResizeOptions ParseSize(const std::string& option, const std::string& text, TResizeOptions::TMode mode, bool square) {
  // "640x480" splits at index 3 into 640 and 480. Only the first x splits, so in "1x2x3" the
  // second side is "2x3", which is refused.
  const std::size_t x = text.find_first_of("xX");
  const auto side = [&](const std::string& part) {
    int v = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (error != std::errc() || end != part.data() + part.size() || v < 1 || v > kMaxPictureSide)
      throw UsageError(option + " must be " + (square ? "N or " : "") + "WxH with whole numbers from 1 to " +
                       std::to_string(kMaxPictureSide) + ", not " + Quoted(text));
    return v;
  };
  if (x == std::string::npos) {
    // Where a single number is not allowed, side("") is certain to throw, and its message still
    // quotes the whole of `text`.
    const int n = square ? side(text) : side("");
    return {mode, n, n};
  }
  return {mode, side(text.substr(0, x)), side(text.substr(x + 1))};
}

TColor ParseBackground(const std::string& text) {
  try {
    // A made-up parameter declaration lets the option go through the same colour parsing as an
    // effect's argument.
    return TColor(ParseArgument(ParamDecl{"--background", ParamKind::Colour}, text).value);
  } catch (const EArgumentError&) {
    throw UsageError("--background must be a colour (#RRGGBB, #RGB, rgb(R,G,B), a CSS name or a decimal TColor), not " +
                     Quoted(text));
  }
}

TTiffCompression ParseCompression(const std::string& text) {
  if (text == "none") return TTiffCompression::None;
  if (text == "deflate") return TTiffCompression::Deflate;
  if (text == "lzw") return TTiffCompression::Lzw;
  throw UsageError("--compression must be none, deflate or lzw, not " + Quoted(text));
}

// A lone "-" is not an option, because it stands for standard input or output among the positional
// arguments.
bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

void ParseEffects(const std::vector<std::string>& texts, CommandLine& line) {
  for (const std::string& text : texts) {
    try {
      line.effects.push_back(ParseEffectCall(text));
    } catch (const EArgumentError& e) {
      throw UsageError(e.what());
    }
  }
}

// Whether `arg`, which names no file, calls an effect (NAME or NAME:ARGS):
// effects written where a file was meant.
bool IsEffectCall(const std::string& arg) {
  // The error_code overload keeps a failed lookup from throwing; the argument then counts as
  // naming no file. An existing file wins over an effect of the same name.
  std::error_code error;
  return !std::filesystem::exists(arg, error) && FindEffect(std::string_view(arg).substr(0, arg.find(':')));
}

// The format an output file's name asks for; throws UsageError, which says
// so when the name is an effect's (the effects being put where `where`
// says they go).
TPictureFormat OutputFormatOfPath(const std::string& path, const std::string& name, const char* where) {
  // The effect check runs only once the format lookup has failed, so an output name with a known
  // format is never questioned. In a batch, `path` is the planned output while `name` is the input
  // the user typed.
  try {
    return PictureFormatOfName(path);
  } catch (const EPictureError& e) {
    if (IsEffectCall(name)) throw UsageError(Quoted(name) + " is an effect: " + where);
    throw UsageError(e.what());
  }
}

// Where each of many inputs is written, those that are not pictures left
// alone. Refuses, before any work, an effect among the inputs, an output
// whose format its name does not tell and two inputs that would be written
// to the same output.
std::vector<TBatchFile> PlanBatch(const CommandLine& line) {
  for (const std::string& input : line.inputs)
    if (IsEffectCall(input)) throw UsageError(Quoted(input) + " is an effect: put -- before the effects");
  try {
    std::vector<TBatchFile> batch = PlanOutputsIn(line.output_dir, line.inputs, line.format);
    // Called only for its exception; an empty output marks an input that is left alone.
    for (const TBatchFile& file : batch)
      if (!file.output.empty()) OutputFormatOfPath(file.output, file.input, "put -- before the effects");
    return batch;
  } catch (const EArgumentError& e) {
    throw UsageError(e.what());
  }
}

// Checks what the positional arguments and options say together.
void CheckPictures(const std::vector<std::string>& positional, CommandLine& line) {
  // A batch takes all positional arguments as inputs and fills `batch` instead of `outputs`. It
  // reads output_dir and format, so all options must have been parsed by now.
  if (line.Batch()) {
    line.inputs = positional;
    if (line.inputs.empty()) throw UsageError("-o DIR needs at least one INPUT");
    for (const std::string& input : line.inputs)
      if (input == kStandardStream) throw UsageError("standard input (-) cannot be one of many inputs");
    line.batch = PlanBatch(line);
    return;
  }
  if (positional.size() < 2) throw UsageError(positional.empty() ? "missing INPUT and OUTPUT" : "missing OUTPUT");
  line.inputs = {positional[0]};
  line.outputs = {positional[1]};
  const std::string& output = positional[1];
  // Standard output has no file name to tell the format, so --format must.
  if (output == kStandardStream) {
    if (line.format.empty()) throw UsageError("writing to standard output (-) needs --format");
    return;
  }
  // Looked up even without --format, so that an output name with no known format is refused here.
  const TPictureFormat named = OutputFormatOfPath(output, output, "name OUTPUT before the effects");
  // Formats are compared, not spellings, so a different extension for the same format is no
  // conflict.
  if (!line.format.empty() && FormatOfName(line.format) != named)
    throw UsageError("--format " + line.format + " disagrees with the name of " + Quoted(output));
}

}  // namespace

// Gathers the settings that apply to each file; the effects, the job count and `quiet` are not
// part of them.
TRunOptions CommandLine::FileOptions() const {
  TRunOptions options;
  options.load = load;
  options.resize = resize;
  options.fit = fit;
  options.save = save;
  return options;
}

TPictureFormat FormatOfName(const std::string& name) {
  try {
    // Builds a file name such as "picture.png" so that the lookup by extension serves for bare
    // format names too.
    return PictureFormatOfName("picture." + name);
  } catch (const EPictureError&) {
    throw UsageError("--format must name a picture format such as png, jpg or bmp, not " + Quoted(name));
  }
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  // Help, version and list count only as the first argument; further along, the loop below refuses
  // them as unknown options.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    line.request = Request::Help;
    return line;
  }
  if (!args.empty() && args[0] == "--version") {
    line.request = Request::Version;
    return line;
  }
  if (!args.empty() && args[0] == "--list") {
    if (args.size() > 2) throw UsageError("--list takes at most one effect name");
    line.request = Request::List;
    if (args.size() == 2) line.list_effect = args[1];
    return line;
  }
  std::vector<std::string> positional, effect_texts;
  bool after_separator = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves `i` on to the option's value, so the loop does not visit it again. The value is taken
    // as it stands, even if it starts with a dash. `a` still refers to the option itself, which
    // the messages name.
    const auto value = [&](const char* what) -> const std::string& {
      if (i + 1 == args.size()) throw UsageError(a + " needs " + what);
      return args[++i];
    };
    // Tested first, so everything after the first `--` is an effect text, even if it looks like an
    // option.
    if (after_separator) {
      effect_texts.push_back(a);
    } else if (a == "--") {
      after_separator = true;
    } else if (!IsOption(a)) {
      positional.push_back(a);
    } else if (a == "--fit") {
      line.fit = true;
    } else if (a == "--resize") {
      line.resize = ParseSize(a, value("a size WxH"), TResizeOptions::TMode::Exact, false);
    } else if (a == "--max-size") {
      // Shares line.resize with --resize, so the later of the two options wins.
      line.resize = ParseSize(a, value("a size N or WxH"), TResizeOptions::TMode::MaxSize, true);
    } else if (a == "--quality") {
      line.save.quality = ParseWholeNumber(a, value("a number from 1 to 100"), 1, 100);
    } else if (a == "--lossless") {
      line.save.lossless = true;
    } else if (a == "--compression") {
      line.save.tiff_compression = ParseCompression(value("none, deflate or lzw"));
    } else if (a == "--background") {
      line.save.background = ParseBackground(value("a colour"));
    } else if (a == "--strip") {
      line.save.keep_metadata = false;
    } else if (a == "--srgb") {
      line.load.to_srgb = true;
    } else if (a == "--no-auto-orient") {
      line.load.auto_orient = false;
    } else if (a == "--format") {
      line.format = value("a format such as png");
      for (char& c : line.format) c = char(std::tolower(static_cast<unsigned char>(c)));
      // Only checks the name, so that a bad format is reported here; the text is what is kept.
      FormatOfName(line.format);
    } else if (a == "-o") {
      line.output_dir = value("a folder");
    } else if (a == "-j") {
      line.jobs = ParseWholeNumber(a, value("a number of files at once"), 1, 1024);
    } else if (a == "--quiet" || a == "-q") {
      line.quiet = true;
    } else {
      throw UsageError("unknown option " + Quoted(a));
    }
  }
  // Without -o the effects follow INPUT and OUTPUT; `--` may stand before them.
  if (!line.Batch() && positional.size() > 2) {
    // The positional effects go in front of those after `--`, keeping the order written: "in.png
    // out.png A -- B" runs A, then B. With -o they would count as inputs, so there effects need
    // the `--`.
    effect_texts.insert(effect_texts.begin(), positional.begin() + 2, positional.end());
    positional.resize(2);
  }
  // Runs before ParseEffects, so a mistake in the pictures is reported ahead of one in an effect.
  CheckPictures(positional, line);
  ParseEffects(effect_texts, line);
  return line;
}

}  // namespace qb::cli
