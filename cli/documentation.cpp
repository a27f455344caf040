/*
 * Builds the help, the effect list, the manual page and the bash completion from the option table
 * and usage lines kept here and the declarations Effects() returns. EffectSynopsis and
 * DescribeParam word an effect once for both --list and the manual. Longer texts take a different
 * last step for each reader: Wrapped breaks them for the terminal, Roff escapes them for the
 * manual page. No state is kept between calls, and checking the stream afterwards is left to the
 * caller.
 */
#include "cli/documentation.h"

#include "graphics/codecs.h"
#include "quibrel/version.h"

namespace qb::cli {

namespace {

// The order here is also the order in the manual page and the completion. A switch must have "" as
// its argument, not null, because the readers test its first character. A row without a fourth
// value has of_the_run false and so counts as an option of a file. -q and -h stand only in help
// texts, so the completion does not offer them.
constexpr OptionDoc kOptions[] = {
    {"-o", "DIR", "write each INPUT's result into DIR under the input's name", true},
    {"--format", "NAME", "output format (png, jpg, bmp, webp, tif, avif, heic) for OUTPUT - and the files in DIR"},
    {"-j", "N", "with -o: files processed at once (default: one per core)", true},
    {"--resize", "WxH", "first resize the picture to exactly W x H pixels (Lanczos-3)"},
    {"--max-size", "N|WxH", "first shrink the picture to fit N x N (or W x H), never enlarging"},
    {"--fit", "", "first fit the picture into 204 x 153 as the window does"},
    {"--quality", "N", "JPEG, lossy WebP, AVIF and HEIC quality 1..100 (default 90; AVIF 70, HEIC 60)"},
    {"--lossless", "", "write WebP, AVIF and HEIC losslessly"},
    {"--compression", "NAME", "TIFF compression: none, deflate (default) or lzw"},
    {"--background", "COLOUR", "under transparent pixels in JPEG (default white)"},
    {"--strip", "", "write no metadata (ICC profile, EXIF, XMP, IPTC, comments, keyword texts)"},
    {"--srgb", "", "convert the colour of an RGB ICC profile to sRGB (LittleCMS); no profile written"},
    {"--no-auto-orient", "", "keep the stored orientation (pixels and EXIF tag)"},
    {"--quiet", "", "no progress line and no notices of what an output loses (-q)", true},
    {"--list", "[EFFECT]", "every effect with its parameters, or one effect with an example", true},
    {"--help", "", "show this help (-h)", true},
    {"--version", "", "print the version", true},
};

constexpr const char* kUsageLines[] = {
    "quibrel [OPTIONS] INPUT OUTPUT [EFFECT ...]",
    "quibrel [OPTIONS] -o DIR INPUT ... [-- EFFECT ...]",
    "quibrel --list [EFFECT] | --help | --version",
};

// The items a parameter takes in an effect call: its name, or K1,...,K9 for
// the nine weights of a kernel.
std::string ParamItems(const ParamDecl& p) {
  if (p.kind != ParamKind::Kernel) return p.name;
  std::string items;
  for (std::size_t k = 1; k <= p.TextWidth(); ++k) items += (k > 1 ? ",K" : "K") + std::to_string(k);
  return items;
}

// Text for roff: backslashes doubled, a leading dot or quote guarded, and
// hyphens written as minus signs so that options can be copied.
std::string Roff(const std::string& text) {
  std::string out;
  // Run this once per text: a second pass would escape the backslashes added by the first. `--fit`
  // becomes `\-\-fit`.
  for (const char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  // Roff takes a line that starts with a dot or an apostrophe as a request, and its text would be
  // missing from the page; the zero-width `\&` prevents that. Only the start of the whole text is
  // looked at, so the text must not contain line breaks.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// `text` broken into lines of at most `width` characters at spaces.
std::string Wrapped(const std::string& text, std::size_t width) {
  std::string out, line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // The 1 is the joining space: at width 78 a line of 70 characters still takes a word of 7 (70
    // + 1 + 7 = 78) but not one of 8. Because of the test for an empty line, a word longer than
    // the width stands whole on its own line with no blank line before it.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  // A line is put out only when the next word does not fit, so the last one is still pending here.
  // An empty text gives a single line break.
  return out + line + "\n";
}

}  // namespace

// MetadataWrittenText() lands in mid-paragraph, so the space that ends the part before it and the
// one that starts the part after it are both needed. Keep these literals free of line breaks:
// Wrapped splits only at spaces.
std::string Description() {
  return std::string(
             "Loads INPUT (BMP, JPEG, PNG, WebP, TIFF, GIF, HEIC or AVIF; the content decides), turns it upright "
             "by its EXIF orientation (HEIC and AVIF: always, by their rotation and mirror boxes), resizes it "
             "if asked, applies the EFFECTs in order and writes OUTPUT in the format its extension names "
             "(.bmp, .png, .jpg, .jpeg, .webp, .tif, .tiff, .avif, .heic). "
             "--max-size lets a JPEG or WebP be decoded at 1/2, 1/4 or 1/8 of its size first where that is still "
             "larger than the box. "
             "16-bit PNG and TIFF and 10- or 12-bit HEIC and AVIF samples are reduced to 8 bits (their high bits); "
             "grey, palette and CMYK pictures become RGB; GIF gives its first frame. The effects change the "
             "colour; transparency (alpha) follows the mirrors and --fit and is written to PNG, WebP, TIFF and BMP "
             "(32 bits); JPEG gets the picture laid over the background colour. ") +
         MetadataWrittenText() +
         " What an output loses is told in one line. "
         "INPUT - reads standard input; OUTPUT - writes standard output in the --format named. "
         "With -o DIR, every INPUT is processed (in parallel) into DIR; a file that fails is "
         "reported and the others go on. "
         "An EFFECT is NAME or NAME:ARG,ARG,... with NAME in any case; the pseudo-random generator "
         "starts at 0 for every picture, so a run always gives the same bytes.";
}

const char* const kExitStatus =
    "0 done, 1 the work failed (input, effect or output; with -o: any file), 2 usage error. "
    "An OUTPUT is replaced only when everything for it succeeded.";

std::span<const OptionDoc> Options() { return kOptions; }

std::span<const char* const> UsageLines() { return kUsageLines; }

std::string EffectSynopsis(const EffectDecl& effect) {
  std::string call = EffectCallName(effect);
  // A colon goes before the first parameter and a comma before each later one: `name:WIDTH,ALPHA`.
  // An effect without parameters is its bare name, with no colon.
  for (std::size_t i = 0; i < effect.params.size(); ++i) call += (i ? "," : ":") + ParamItems(effect.params[i]);
  return call;
}

std::string DescribeParam(const ParamDecl& p) {
  return std::string(p.name) + " (" + ParamValues(p) + "): " + p.description;
}

std::string ParamValues(const ParamDecl& p) {
  std::string text = KindName(p.kind);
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
    case ParamKind::Byte: {
      text += ", " + std::to_string(p.min) + ".." + std::to_string(p.max);
      const std::string beyond = p.OutOfRangeText();
      if (!beyond.empty()) text += "; " + beyond;
      break;
    }
    case ParamKind::Colour: text += ": #RRGGBB, #RGB, rgb(R,G,B), a CSS name or a decimal TColor"; break;
    case ParamKind::Switch: text += ": true or false"; break;
    case ParamKind::Bitmap: text += ": a picture file"; break;
    case ParamKind::Kernel: text += ", row by row from the top-left"; break;
  }
  return text;
}

void PrintEffect(std::ostream& out, const EffectDecl& e) {
  out << EffectSynopsis(e) << "\n    " << e.description << "\n";
  for (const ParamDecl& p : e.params) out << "    " << DescribeParam(p) << "\n";
  out << "    e.g. " << e.ExampleCall() << "\n";
}

void PrintList(std::ostream& out) {
  for (const EffectDecl& e : Effects()) PrintEffect(out, e);
}

void PrintHelp(std::ostream& out) {
  for (std::size_t i = 0; i < UsageLines().size(); ++i) out << (i ? "       " : "usage: ") << UsageLines()[i] << "\n";
  out << "\n" << Wrapped(Description(), 78) << "\n";
  for (const OptionDoc& o : Options()) {
    const std::string left = std::string(o.name) + (*o.argument ? std::string(" ") + o.argument : "");
    // Help texts start 21 characters after the indent: `-o DIR` has 6, so 15 spaces follow. From
    // 20 characters on one space is left, so a longer option pushes its help to the right instead
    // of touching it.
    out << "  " << left << std::string(left.size() < 20 ? 21 - left.size() : 1, ' ') << o.help << "\n";
  }
  out << "\n" << Wrapped(std::string("Exit status: ") + kExitStatus, 78) << "\n"
      << "Effects: quibrel --list shows every effect with its parameters; quibrel --list NAME\n"
      << "one of them with an example. Shapes, frame types and directions are given by name\n"
      << "(any case, with or without their prefix: roundrect, gsRoundRect) or number; colours\n"
      << "as #RRGGBB, #RGB, rgb(R,G,B), a CSS colour name or a decimal TColor.\n"
      << "More: man quibrel.\n";
}

void PrintManualPage(std::ostream& out) {
  out << ".TH QUIBREL 1 \"\" \"quibrel " QUIBREL_VERSION_STRING "\" \"User Commands\"\n"
      << ".SH NAME\nquibrel \\- apply exact image effects to a picture file\n.SH SYNOPSIS\n";
  for (const char* line : UsageLines()) out << ".B " << Roff(line) << "\n.br\n";
  out << ".SH DESCRIPTION\n" << Roff(Description()) << "\n.SH OPTIONS\n";
  // .TP takes the next input line as the paragraph's tag, so name and argument must share one line
  // and the help must start on another. The argument does not pass through Roff, so it must need
  // no escaping.
  for (const OptionDoc& o : Options())
    out << ".TP\n.B " << Roff(o.name) << (*o.argument ? std::string(" \\fI") + o.argument + "\\fR" : "") << "\n"
        << Roff(o.help) << "\n";
  out << ".SH EFFECTS\n";
  for (const EffectDecl& e : Effects()) {
    out << ".TP\n.B " << Roff(EffectSynopsis(e)) << "\n" << Roff(e.description) << ".\n";
    for (const ParamDecl& p : e.params) out << ".br\n" << Roff(DescribeParam(p)) << "\n";
    out << ".br\nExample: " << Roff(e.ExampleCall()) << "\n";
  }
  // The examples do not pass through Roff, so their option hyphens are escaped by hand; .nf and
  // .fi keep their line breaks.
  out << ".SH EXIT STATUS\n" << Roff(kExitStatus) << "\n"
      << ".SH EXAMPLES\n.nf\nquibrel photo.jpg out.png sharpen contrast:40\n"
      << "quibrel in.jpg out.jpg \\-\\-quality 85 addartisticframe:20,100,roundrect,rock,false\n"
      << "quibrel \\-o small \\-\\-format png \\-\\-fit photos/*.jpg \\-\\- sharpen\n"
      << "cat a.png | quibrel \\- \\- \\-\\-format png sharpen > b.png\n.fi\n";
}

void PrintBashCompletion(std::ostream& out) {
  std::string options, effects, with_argument;
  for (const OptionDoc& o : Options()) {
    options += (options.empty() ? "" : " ") + std::string(o.name);
    // Joined with | because the script uses this list as a case pattern. --list is in it too,
    // since its argument text is not empty, although that argument may be left out.
    if (*o.argument) with_argument += (with_argument.empty() ? "" : "|") + std::string(o.name);
  }
  std::string arguments;  // each effect's arguments at their defaults, after its name and a colon
  for (const EffectDecl& e : Effects()) {
    effects += (effects.empty() ? "" : " ") + EffectCallName(e);
    // An effect without parameters gets no case, so the script's lookup returns 1 for it and
    // ordinary completion goes on. The script lowercases the typed name, so a label can match only
    // if EffectCallName gives lower case. The defaults stand in single quotes and must not contain
    // one.
    if (!e.params.empty())
      arguments += "    " + EffectCallName(e) + ") args='" + e.DefaultArgumentsText() + "' ;;\n";
  }
  // In the script's loop, `files` counts plain words from 0: after `a.png b.png` it is 2, so
  // effect names are offered. -o sets it to -2, which stops the counting and keeps offering files,
  // until -- sets it to -1 and effect names follow. In both case statements -o must stay ahead of
  // the with_argument pattern, which contains it too; otherwise directories would not be offered
  // and the -2 would never be set.
  out << "# bash completion for quibrel: options, picture files, effect names, then\n"
      << "# after an effect's name and a colon its arguments at their defaults.\n"
      << "_quibrel_arguments() {\n"
      << "  local args\n"
      << "  case ${1,,} in\n"
      << arguments << "    *) return 1 ;;\n"
      << "  esac\n"
      << "  printf '%s\\n' \"$args\"\n"
      << "}\n"
      << "_quibrel() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i files=0\n"
      << "  local line=${COMP_LINE:0:COMP_POINT} word args\n"
      << "  word=${line##*[[:space:]]}\n"
      << "  if [[ $word == ?*: ]] && args=$(_quibrel_arguments \"${word%%:*}\"); then\n"
      << "    # With ':' among the word breaks the colon ends the word being completed.\n"
      << "    [[ $COMP_WORDBREAKS == *:* ]] || args=${word%%:*}:$args\n"
      << "    COMPREPLY=(\"$args\")\n"
      << "    return\n"
      << "  fi\n"
      << "  case $prev in\n"
      << "    -o) COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"
      << "    " << with_argument << ") return ;;\n"
      << "  esac\n"
      << "  if [[ $cur == -* ]]; then\n"
      << "    COMPREPLY=($(compgen -W '" << options << "' -- \"$cur\"))\n"
      << "    return\n"
      << "  fi\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    case ${COMP_WORDS[i]} in\n"
      << "      --) files=-1; break ;;\n"
      << "      -o) files=-2 ;;\n"
      << "      " << with_argument << ") i=$((i + 1)) ;;\n"
      << "      -*) ;;\n"
      << "      *) ((files >= 0)) && files=$((files + 1)) ;;\n"
      << "    esac\n"
      << "  done\n"
      << "  if ((files == -2 || (files >= 0 && files < 2))); then\n"
      << "    compopt -o filenames 2>/dev/null\n"
      << "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      << "  else\n"
      << "    COMPREPLY=($(compgen -W '" << effects << "' -- \"$cur\"))\n"
      << "  fi\n"
      << "}\n"
      << "complete -F _quibrel quibrel\n";
}

}  // namespace qb::cli
