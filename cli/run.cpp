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
    "usage: quibrel [--fit] [--quality N] [--lossless] [--compression none|deflate|lzw]\n"
    "               [--background COLOUR] [--strip] [--no-auto-orient] INPUT OUTPUT [EFFECT ...]\n"
    "       quibrel --list | --help | --version\n";

// A failure of the work itself (exit status 1).
class WorkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  bool fit = false;
  TLoadOptions load;
  TSaveOptions save;
  std::string input, output;
  std::vector<EffectCall> effects;
};

std::string Lowercase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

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
  const std::string name = Lowercase(text);
  if (name == "none") return TTiffCompression::None;
  if (name == "deflate") return TTiffCompression::Deflate;
  if (name == "lzw") return TTiffCompression::Lzw;
  throw UsageError("--compression must be none, deflate or lzw, not " + Quoted(text));
}

Options ParseCommandLine(const std::vector<std::string>& args) {
  Options o;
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
      << "\nLoads INPUT (BMP, JPEG, PNG, WebP, TIFF or GIF; the content decides), turns it upright\n"
         "by its EXIF orientation, applies the EFFECTs in order and writes OUTPUT in the format\n"
         "its extension names (.bmp, .png, .jpg, .jpeg, .webp, .tif, .tiff).\n"
         "An EFFECT is NAME or NAME:ARG,ARG,... with NAME in any case.\n\n"
         "16-bit PNG and TIFF samples are reduced to 8 bits (their high byte); grey, palette and\n"
         "CMYK pictures become RGB; GIF gives its first frame. The effects change the colour;\n"
         "transparency (alpha) follows the mirrors and --fit and is written to PNG, WebP, TIFF and\n"
         "BMP (32 bits); JPEG gets the picture laid over the background colour. A JPEG's EXIF data\n"
         "and ICC profile and a PNG's ICC profile are written to JPEG and PNG (TIFF: the profile).\n\n"
         "  --fit                first fit the picture into 204 x 153 as the demonstration window does\n"
         "  --quality N          JPEG and lossy WebP quality 1..100 (default 90)\n"
         "  --lossless           write WebP losslessly\n"
         "  --compression NAME   TIFF compression: none, deflate (default) or lzw\n"
         "  --background COLOUR  #RRGGBB or a decimal TColor under transparent pixels in JPEG\n"
         "                       (default #FFFFFF)\n"
         "  --strip              write no EXIF data and no ICC profile\n"
         "  --no-auto-orient     keep the stored orientation (pixels and EXIF tag)\n"
         "  --list               list every effect with its parameters\n"
         "  --version            print the version\n\n"
         "Exit status: 0 done, 1 the work failed (input, effect or output), 2 usage error.\n"
         "OUTPUT is replaced only when everything succeeded.\n\nEffects:\n";
  PrintList(out);
}

void Run(Options& o) {
  TPictureFile file;
  try {
    LoadPicture(o.input, file, o.load);
  } catch (const EPictureError& e) {
    throw WorkError("cannot read " + Quoted(o.input) + ": " + e.what());
  }
  TQuibrel picture;
  picture.Picture.Bitmap() = std::move(file.bitmap);
  for (EffectCall& call : o.effects) {
    try {
      call.LoadBitmaps();
    } catch (const EPictureError& e) {
      throw WorkError(std::string(call.effect->name) + ": cannot read " + e.what());
    }
  }
  if (o.fit) {
    TBitmap loaded;
    loaded.Assign(picture.Picture.Bitmap());
    const FittedSize fitted = FitPicture(picture, loaded);
    if (file.HasAlpha()) FitPlane(file.alpha, loaded.Width(), loaded.Height(), fitted);
  }
  for (const EffectCall& call : o.effects) {
    try {
      call.Apply(picture);
      const TBitmap& bitmap = picture.Picture.Bitmap();
      if (file.HasAlpha()) MovePlane(call.effect->moves, file.alpha, bitmap.Width(), bitmap.Height());
    } catch (const std::bad_alloc&) {
      throw WorkError(std::string(call.effect->name) + " failed: out of memory");
    } catch (const std::exception& e) {
      throw WorkError(std::string(call.effect->name) + " failed: " + e.what());
    }
  }
  file.bitmap = std::move(picture.Picture.Bitmap());
  try {
    SavePicture(o.output, file, o.save);
  } catch (const EPictureError& e) {
    throw WorkError(e.what());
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
