#include "cli/run.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "cli/documentation.h"
#include "graphics/quoted.h"
#include "quibrel/effects.h"
#include "component/fit.h"
#include "quibrel/picture_file.h"
#include "quibrel/version.h"

namespace qb::cli {

namespace {

// A malformed command line; the tool exits with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};


// A failure of the work itself (exit status 1).
class WorkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandLine {
  bool fit = false;
  TLoadOptions load;
  TSaveOptions save;
  std::string input, output;
  std::vector<EffectCall> effects;
};

TPictureFormat OutputFormat(const std::string& path) {
  try {
    return PictureFormatOfName(path);
  } catch (const EPictureError& e) {
    throw UsageError(e.what());
  }
}

int ParseQuality(const std::string& text) {
  int q = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), q);
  if (error != std::errc() || end != text.data() + text.size() || q < 1 || q > 100)
    throw UsageError("--quality must be from 1 to 100, not " + Quoted(text));
  return q;
}

TColor ParseBackground(const std::string& text) {
  try {
    return TColor(ParseArgument(ParamDecl{"--background", ParamKind::Colour}, text).value);
  } catch (const EArgumentError&) {
    throw UsageError("--background must be #RRGGBB or a decimal TColor, not " + Quoted(text));
  }
}

TTiffCompression ParseCompression(const std::string& text) {
  if (text == "none") return TTiffCompression::None;
  if (text == "deflate") return TTiffCompression::Deflate;
  if (text == "lzw") return TTiffCompression::Lzw;
  throw UsageError("--compression must be none, deflate or lzw, not " + Quoted(text));
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine o;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The value after an option that takes one.
    const auto value = [&](const char* what) -> const std::string& {
      if (i + 1 == args.size()) throw UsageError(a + " needs " + what);
      return args[++i];
    };
    if (a == "--fit") {
      o.fit = true;
    } else if (a == "--quality") {
      o.save.quality = ParseQuality(value("a number from 1 to 100"));
    } else if (a == "--lossless") {
      o.save.lossless = true;
    } else if (a == "--compression") {
      o.save.tiff_compression = ParseCompression(value("none, deflate or lzw"));
    } else if (a == "--background") {
      o.save.background = ParseBackground(value("a colour"));
    } else if (a == "--strip") {
      o.save.keep_metadata = false;
    } else if (a == "--no-auto-orient") {
      o.load.auto_orient = false;
    } else if (a.size() > 1 && a[0] == '-' && positional.size() < 2) {
      throw UsageError("unknown option " + Quoted(a));
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() < 2) throw UsageError(positional.empty() ? "missing INPUT and OUTPUT" : "missing OUTPUT");
  o.input = positional[0];
  o.output = positional[1];
  OutputFormat(o.output);
  for (std::size_t i = 2; i < positional.size(); ++i) {
    try {
      o.effects.push_back(ParseEffectCall(positional[i]));
    } catch (const EArgumentError& e) {
      throw UsageError(e.what());
    }
  }
  return o;
}


// Refuses, before any work, a picture the output format cannot hold.
void CheckOutputSize(const CommandLine& o, const TBitmap& bitmap) {
  try {
    CheckEncodable(OutputFormat(o.output), bitmap.Width(), bitmap.Height());
  } catch (const EPictureError& e) {
    throw WorkError("cannot write " + Quoted(o.output) + ": " + e.what());
  }
}

void Run(CommandLine& o) {
  TPictureFile file;
  try {
    LoadPicture(o.input, file, o.load);
  } catch (const EPictureError& e) {
    throw WorkError("cannot read " + Quoted(o.input) + ": " + e.what());
  } catch (const std::bad_alloc&) {
    throw WorkError("cannot read " + Quoted(o.input) + ": out of memory");
  }
  TQuibrel picture;
  picture.Picture.Bitmap() = std::move(file.bitmap);
  if (o.fit) {
    try {
      TBitmap loaded;
      loaded.Assign(picture.Picture.Bitmap());
      const FittedSize fitted = FitPicture(picture, loaded);
      if (file.HasAlpha()) FitPlane(file.alpha, loaded.Width(), loaded.Height(), fitted);
    } catch (const std::bad_alloc&) {
      throw WorkError("--fit failed: out of memory");
    }
  }
  CheckOutputSize(o, picture.Picture.Bitmap());
  TPictureArguments pictures(o.effects);
  for (std::size_t i = 0; i < o.effects.size(); ++i) {
    const EffectCall& call = o.effects[i];
    try {
      pictures.Load(i);
    } catch (const EPictureError& e) {
      throw WorkError(std::string(call.effect->name) + ": cannot read " + e.what());
    }
    try {
      call.Apply(picture);
      const TBitmap& bitmap = picture.Picture.Bitmap();
      if (file.HasAlpha()) MovePlane(call.effect->moves, file.alpha, bitmap.Width(), bitmap.Height());
    } catch (const std::bad_alloc&) {
      throw WorkError(std::string(call.effect->name) + " failed: out of memory");
    } catch (const std::exception& e) {
      throw WorkError(std::string(call.effect->name) + " failed: " + e.what());
    }
    pictures.Release(i);
  }
  file.bitmap = std::move(picture.Picture.Bitmap());
  try {
    SavePicture(o.output, file, o.save);
  } catch (const EPictureError& e) {
    throw WorkError(e.what());
  } catch (const std::bad_alloc&) {
    throw WorkError("cannot write " + Quoted(o.output) + ": out of memory");
  }
}

}  // namespace

int RunQuibrel(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  if (args.size() == 1 && args[0] == "--help") return PrintHelp(out), kExitOk;
  if (args.size() == 1 && args[0] == "--list") return PrintList(out), kExitOk;
  if (args.size() == 1 && args[0] == "--version") return (out << "quibrel " QUIBREL_VERSION_STRING "\n"), kExitOk;
  try {
    CommandLine options = ParseCommandLine(args);
    Run(options);
    return kExitOk;
  } catch (const UsageError& e) {
    err << "quibrel: " << e.what() << " (quibrel --help shows the usage)\n";
    return kExitUsage;
  } catch (const WorkError& e) {
    err << "quibrel: " << e.what() << "\n";
    return kExitFailure;
  } catch (const std::bad_alloc&) {
    err << "quibrel: out of memory\n";
    return kExitFailure;
  } catch (const std::exception& e) {
    err << "quibrel: " << e.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace qb::cli
