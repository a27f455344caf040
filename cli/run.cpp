#include "cli/run.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/quoted.h"
#include "quibrel/effects.h"
#include "component/fit.h"
#include "quibrel/picture_file.h"

namespace qb::cli {

namespace {

// A malformed command line; the tool exits with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr const char* kVersion = "quibrel 1.0.0";
constexpr const char* kUsage =
    "usage: quibrel [--fit] [--quality N] INPUT OUTPUT [EFFECT ...]\n"
    "       quibrel --list | --help | --version\n";

// A failure of the work itself (exit status 1).
class WorkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  bool fit = false;
  int quality = 90;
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

Options ParseCommandLine(const std::vector<std::string>& args) {
  Options o;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--fit") {
      o.fit = true;
    } else if (a == "--quality") {
      if (i + 1 == args.size()) throw UsageError("--quality needs a number from 1 to 100");
      o.quality = ParseQuality(args[++i]);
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

std::string Lowercase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// How a parameter is shown: its name, kind, range or names, and default.
std::string DescribeParam(const ParamDecl& p) {
  std::string text = std::string(p.name) + " (" + KindName(p.kind);
  switch (p.kind) {
    case ParamKind::Shape:
    case ParamKind::FrameType:
    case ParamKind::Direction: {
      text += ": ";
      for (std::size_t i = 0; i < p.value_names.size(); ++i) text += (i ? "|" : "") + std::string(p.value_names[i]);
      text += " or 0..255";
      break;
    }
    case ParamKind::Integer:
    case ParamKind::Byte:
      text += ", " + std::to_string(p.min) + ".." + std::to_string(p.max);
      break;
    case ParamKind::Colour: text += ": #RRGGBB or a decimal TColor"; break;
    case ParamKind::Switch: text += ": true or false"; break;
    case ParamKind::Bitmap: text += ": a picture file"; break;
    case ParamKind::Kernel: text += ", row by row from the top-left"; break;
  }
  return text + ")";
}

// The items a parameter takes in an effect call: its name, or K1,...,K9 for
// the nine weights of a kernel.
std::string ParamItems(const ParamDecl& p) {
  if (p.kind != ParamKind::Kernel) return p.name;
  std::string items;
  for (std::size_t k = 1; k <= p.TextWidth(); ++k) items += (k > 1 ? ",K" : "K") + std::to_string(k);
  return items;
}

void PrintList(std::ostream& out) {
  for (const EffectDecl& e : Effects()) {
    std::string call = Lowercase(e.name);
    for (std::size_t i = 0; i < e.params.size(); ++i) call += (i ? "," : ":") + ParamItems(e.params[i]);
    out << call << "\n    " << e.description << "\n";
    for (const ParamDecl& p : e.params) out << "    " << DescribeParam(p) << "\n";
    out << "    e.g. " << Lowercase(e.name) << (e.params.empty() ? "" : ":") << e.DefaultArgumentsText() << "\n";
  }
}

void PrintHelp(std::ostream& out) {
  out << kUsage
      << "\nLoads INPUT (BMP, JPEG or PNG; the content decides), applies the EFFECTs in order and\n"
         "writes OUTPUT in the format its extension names (.bmp, .png, .jpg, .jpeg).\n"
         "An EFFECT is NAME or NAME:ARG,ARG,... with NAME in any case.\n\n"
         "  --fit        first fit the picture into 204 x 153 as the demonstration window does\n"
         "  --quality N  JPEG quality 1..100 (default 90)\n"
         "  --list       list every effect with its parameters\n"
         "  --version    print the version\n\n"
         "Exit status: 0 done, 1 the work failed (input, effect or output), 2 usage error.\n"
         "OUTPUT is replaced only when everything succeeded.\n\nEffects:\n";
  PrintList(out);
}

// Refuses, before any work, a picture the output format cannot hold.
void CheckOutputSize(const Options& o, const TBitmap& bitmap) {
  try {
    CheckEncodable(OutputFormat(o.output), bitmap.Width(), bitmap.Height());
  } catch (const EPictureError& e) {
    throw WorkError("cannot write " + Quoted(o.output) + ": " + e.what());
  }
}

void Run(Options& o) {
  TQuibrel picture;
  try {
    LoadPicture(o.input, picture.Picture.Bitmap());
  } catch (const EPictureError& e) {
    throw WorkError("cannot read " + Quoted(o.input) + ": " + e.what());
  } catch (const std::bad_alloc&) {
    throw WorkError("cannot read " + Quoted(o.input) + ": out of memory");
  }
  if (o.fit) {
    try {
      TBitmap loaded;
      loaded.Assign(picture.Picture.Bitmap());
      FitPicture(picture, loaded);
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
    } catch (const std::bad_alloc&) {
      throw WorkError(std::string(call.effect->name) + " failed: out of memory");
    } catch (const std::exception& e) {
      throw WorkError(std::string(call.effect->name) + " failed: " + e.what());
    }
    pictures.Release(i);
  }
  try {
    SavePicture(o.output, picture.Picture.Bitmap(), o.quality);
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
  if (args.size() == 1 && args[0] == "--version") return (out << kVersion << "\n"), kExitOk;
  try {
    Options options = ParseCommandLine(args);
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
