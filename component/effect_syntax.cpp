// Effect calls written as text, parsed against the declaration, and the
// declaration's defaults written back as text.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>

#include "component/colour_names.h"
#include "graphics/quoted.h"
#include "quibrel/effects.h"

// The build sets where an installed package keeps the sample pictures;
// a build without an install step (the WebAssembly module) takes the default
// prefix's.
#ifndef QB_INSTALLED_PICTURES_DIR
#define QB_INSTALLED_PICTURES_DIR "/usr/local/share/quibrel/pictures"
#endif

namespace qb {
namespace {

// Only A to Z change; every other byte, including those of UTF-8 sequences, passes through, and
// the result does not depend on the locale.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The size check above keeps b[i] within bounds.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// A value name for comparing: lower case, without '_', '-' and spaces.
std::string FoldedName(std::string_view text) {
  std::string folded;
  // "gs-Round Rect", "gs_round_rect" and "gsRoundRect" all fold to "gsroundrect".
  for (const char c : text)
    if (c != '_' && c != '-' && c != ' ') folded += LowerAscii(c);
  return folded;
}

// A value name's lower-case prefix, such as "gs" in "gsRoundRect": its
// leading lower-case letters when an upper-case letter follows them.
std::string_view NamePrefix(std::string_view name) {
  // For "gsRoundRect" the scan stops at n = 2 and gives "gs". A name wholly in lower case runs to
  // its end and counts as having no prefix, so ParseValueName never strips such a name to nothing.
  std::size_t n = 0;
  while (n < name.size() && name[n] >= 'a' && name[n] <= 'z') ++n;
  return n < name.size() ? name.substr(0, n) : std::string_view();
}

// Strips spaces only, not tabs or line breaks. The result is a view into the caller's buffer and
// is valid only as long as that buffer.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// `text` cut at every `separator` outside parentheses (so that a colour
// rgb(r,g,b) stays one item), each item without surrounding spaces.
std::vector<std::string_view> SplitOn(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    // A ')' without a '(' leaves depth at 0; a negative depth would stop every later separator
    // from cutting.
    if (text[i] == ')' && depth > 0) --depth;
    if (text[i] == separator && depth == 0) {
      parts.push_back(Trimmed(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The last item is added even when empty, so there is one item more than there were cuts: ""
  // gives one empty item and "a," gives "a" and "".
  parts.push_back(Trimmed(text.substr(start)));
  return parts;
}

// A decimal integer with an optional sign, within [lo, hi].
bool ParseInteger(std::string_view text, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  // std::from_chars takes a leading minus but no plus, so a plus is removed first.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] == '+') return false;
  std::int64_t v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end check refuses trailing characters such as the x in "12x", and a number too big for 64
  // bits comes back as an error. `out` is written only after these tests, so a failed parse leaves
  // it as it was.
  if (error != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Takes bare digits in either case, without "0x". On false, `out` may already hold the digits read
// before a bad character, so callers must not use it.
bool ParseHexDigits(std::string_view digits, std::uint32_t& out) {
  if (digits.empty() || digits[0] == '+' || digits[0] == '-') return false;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out, 16);
  return error == std::errc() && end == digits.data() + digits.size();
}

// #RRGGBB or #RGB (each digit doubled) as 0xRRGGBB.
bool ParseHexColour(std::string_view text, std::uint32_t& rgb) {
  if (text.empty() || text[0] != '#' || !ParseHexDigits(text.substr(1), rgb)) return false;
  // The lengths include the '#': 7 is six digits, which need no more work, and 4 is three digits.
  if (text.size() == 7) return true;
  if (text.size() != 4) return false;
  const std::uint32_t r = rgb >> 8, g = (rgb >> 4) & 15, b = rgb & 15;
  // Multiplying a hex digit by 17 repeats it: for #F80 the channels become 15 * 17 = 255, 8 * 17 =
  // 136 and 0, giving 0xFF8800.
  rgb = (r * 17) << 16 | (g * 17) << 8 | b * 17;
  return true;
}

// rgb(R,G,B) with each channel 0..255, as 0xRRGGBB.
bool ParseRgbFunction(std::string_view text, std::uint32_t& rgb) {
  constexpr std::string_view kOpen = "rgb(";
  // The minimum of five characters leaves room for the closing parenthesis after "rgb(", so the
  // length subtraction below cannot wrap around.
  if (text.size() < kOpen.size() + 1 || !EqualsIgnoringCase(text.substr(0, kOpen.size()), kOpen) ||
      text.back() != ')')
    return false;
  const std::vector<std::string_view> channels =
      SplitOn(text.substr(kOpen.size(), text.size() - kOpen.size() - 1), ',');
  if (channels.size() != 3) return false;
  rgb = 0;
  for (const std::string_view channel : channels) {
    std::int64_t v = 0;
    if (!ParseInteger(channel, 0, 255, v)) return false;
    // Each channel pushes the earlier ones up a byte: rgb(255,128,0) goes through 0xFF and 0xFF80
    // to 0xFF8000.
    rgb = rgb << 8 | std::uint32_t(v);
  }
  return true;
}

// #RRGGBB, #RGB, rgb(R,G,B) or a CSS colour name as 0xRRGGBB.
std::optional<std::uint32_t> ParseRgb(std::string_view text) {
  std::uint32_t rgb = 0;
  // A failed hex attempt can leave a partial value in rgb, which does no harm because
  // ParseRgbFunction starts again from 0 before it adds channels.
  if (ParseHexColour(text, rgb) || ParseRgbFunction(text, rgb)) return rgb;
  return CssColour(text);
}

// A colour as #RRGGBB, #RGB, rgb(R,G,B), a CSS colour name or a decimal
// TColor.
bool ParseColour(std::string_view text, std::int64_t& out) {
  if (const std::optional<std::uint32_t> rgb = ParseRgb(text)) {
    // ParseRgb works in 0xRRGGBB order, so the channels are taken apart and packed again by RGB
    // into a TColor.
    out = RGB(std::uint8_t(*rgb >> 16), std::uint8_t(*rgb >> 8), std::uint8_t(*rgb));
    return true;
  }
  std::int64_t v = 0;
  // The range covers both the signed and the unsigned spelling of a 32-bit colour; the cast below
  // makes them equal, so -1 and 4294967295 give the same value.
  if (!ParseInteger(text, std::numeric_limits<std::int32_t>::min(), 0xFFFFFFFFll, v)) return false;
  out = std::int64_t(std::uint32_t(v));
  return true;
}

// The value whose name is `text`, folded, with or without its prefix.
bool ParseValueName(std::string_view text, std::span<const char* const> names, std::int64_t& out) {
  const std::string folded = FoldedName(text);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i];
    // Folding ignores case and word breaks, and the second comparison drops the prefix, so
    // "round_rect" finds "gsRoundRect". The prefix must be taken from the unfolded name, since its
    // capital marks where it ends. If two names match, the first wins.
    if (folded == FoldedName(name) || folded == FoldedName(name.substr(NamePrefix(name).size()))) {
      out = std::int64_t(i);
      return true;
    }
  }
  return false;
}

// ParseArgument relies on this never returning: its cases have no break after a refusal and would
// otherwise run on into the next kind.
[[noreturn]] void Refuse(const ParamDecl& param, const std::string& must_be, std::string_view text) {
  throw EArgumentError(std::string(param.name) + " must be " + must_be + ", not " + Quoted(text));
}

// Held in 64 bits, so stepping one past a 32-bit limit cannot overflow.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// "a whole number from MIN to MAX", with what the values outside the range
// do where the parser takes some: the range a refusal quotes.
std::string WholeNumberRange(const ParamDecl& param) {
  // The range quoted is the declared one, though the parser may take more. A Byte declared 1 to 40
  // with the nearer-end rule reads "a whole number from 1 to 40 (0 acts as 1, 41 to 255 act as
  // 40)".
  const std::string range = "a whole number from " + std::to_string(param.min) + " to " + std::to_string(param.max);
  const std::string beyond = param.OutOfRangeText();
  return beyond.empty() ? range : range + " (" + beyond + ")";
}

// The values from `lo` to `hi` that act as `end`: "0 acts as 1",
// "41 to 255 act as 40", "values below -255 act as -255".
std::string ActsAs(std::int64_t lo, std::int64_t hi, std::int64_t end) {
  const std::string as = " as " + std::to_string(end);
  if (lo == hi) return std::to_string(lo) + " acts" + as;
  // A run that reaches the 32-bit limit is worded as open-ended, naming the first value inside the
  // range: hi = -256 gives "values below -255".
  if (lo == kInt32Min) return "values below " + std::to_string(hi + 1) + " act" + as;
  if (hi == kInt32Max) return "values above " + std::to_string(lo - 1) + " act" + as;
  return std::to_string(lo) + " to " + std::to_string(hi) + " act" + as;
}

std::string ColourText(std::int64_t colour) {
  // Room for '#', six hex digits and the terminating null.
  char text[8];
  const auto c = TColor(colour);
  std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

// The default of `param` as text.
std::string DefaultText(const ParamDecl& param) {
  // Fills the fields from the declaration whatever the kind; ArgumentText reads just the one that
  // the kind uses.
  EffectArg arg;
  arg.value = param.default_value;
  arg.kernel = param.default_kernel;
  arg.path = param.sample_path;
  return ArgumentText(param, arg);
}

// The default of `param` as the example call writes it: a Bitmap names its
// sample picture where an installed package keeps it.
std::string ExampleText(const ParamDecl& param) {
  if (param.kind != ParamKind::Bitmap) return DefaultText(param);
  const std::string_view path = param.sample_path;
  // Keeps the file name after the last slash. Without a slash, rfind gives npos and adding 1 wraps
  // to 0, so the whole path is kept.
  return InstalledPicturesDir() + "/" + std::string(path.substr(path.rfind('/') + 1));
}

// The edit distance between two names, in any case.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // A single row of the edit table is kept. Before round i, row[j] is the distance from the first
  // i - 1 characters of `a` to the first j of `b`.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The cheapest of dropping a character of `a`, adding one of `b`, or replacing one, which
      // costs nothing when the letters match. `diagonal` holds the previous round's row[j - 1],
      // already overwritten by now.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (LowerAscii(a[i - 1]) != LowerAscii(b[j - 1]))});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// " (did you mean 'name'?)" for the effect nearest to `name`, when one is
// near enough to be a likely misspelling; empty otherwise.
std::string Suggestion(std::string_view name) {
  const EffectDecl* nearest = nullptr;
  // The allowed distance grows with the length typed: 3 edits for six characters, 1 for two.
  std::size_t best = name.size() / 3 + 1;
  for (const EffectDecl& e : Effects()) {
    const std::size_t d = EditDistance(name, e.name);
    // The first candidate may lie exactly at the limit; after that only a strictly nearer one
    // replaces it, so ties go to the earlier effect in the list.
    if (d <= best && (!nearest || d < best)) nearest = &e, best = d;
  }
  return nearest ? " (did you mean '" + EffectCallName(*nearest) + "'?)" : "";
}

}  // namespace

// Returns null when no effect matches. Case is ignored, but '_', '-' and spaces count here, unlike
// in value names.
const EffectDecl* FindEffect(std::string_view name) {
  for (const EffectDecl& e : Effects())
    if (EqualsIgnoringCase(e.name, name)) return &e;
  return nullptr;
}

// Throws EArgumentError where FindEffect would return null, so callers can use the result without
// a check.
const EffectDecl& EffectNamed(std::string_view name) {
  if (const EffectDecl* effect = FindEffect(name)) return *effect;
  throw EArgumentError("unknown effect " + Quoted(name) + Suggestion(name));
}

// Fixed when the program is built; whether the directory exists is not checked.
std::string InstalledPicturesDir() { return QB_INSTALLED_PICTURES_DIR; }

// FindEffect ignores case, so the lower-case name still finds the same effect.
std::string EffectCallName(const EffectDecl& effect) {
  std::string name = effect.name;
  for (char& c : name) c = LowerAscii(c);
  return name;
}

const char* KindIdentifier(ParamKind kind) {
  switch (kind) {
    case ParamKind::Integer: return "integer";
    case ParamKind::Byte: return "byte";
    case ParamKind::Switch: return "switch";
    case ParamKind::Colour: return "colour";
    case ParamKind::Shape: return "shape";
    case ParamKind::FrameType: return "frame_type";
    case ParamKind::Direction: return "direction";
    case ParamKind::Bitmap: return "bitmap";
    case ParamKind::Kernel: return "kernel";
  }
  // Reached only by a value that is none of the enumerators.
  return "value";
}

// The lowest number ParseArgument takes for an Integer or Byte, which can lie below the declared
// `min`; OutOfRangeText describes the gap. Other kinds have no such gap.
std::int64_t ParamDecl::AcceptedMin() const {
  switch (kind) {
    case ParamKind::Integer: return kInt32Min;
    case ParamKind::Byte: return 0;
    default: return min;
  }
}

std::int64_t ParamDecl::AcceptedMax() const {
  switch (kind) {
    case ParamKind::Integer: return kInt32Max;
    case ParamKind::Byte: return 255;
    default: return max;
  }
}

std::string ParamDecl::OutOfRangeText() const {
  // Nothing to say when every accepted value is within the declared range, as for a Byte declared
  // 0 to 255.
  if (AcceptedMin() >= min && AcceptedMax() <= max) return "";
  switch (out_of_range) {
    case TOutOfRange::None: break;
    case TOutOfRange::NearerEnd: {
      std::string text;
      // Each side is described only if the parser takes values there, so the text can have one
      // part or two, joined by a comma.
      if (AcceptedMin() < min) text = ActsAs(AcceptedMin(), min - 1, min);
      if (AcceptedMax() > max) text += (text.empty() ? "" : ", ") + ActsAs(max + 1, AcceptedMax(), max);
      return text;
    }
    case TOutOfRange::LowByte: return "other values act as their low byte, the value modulo 256";
    case TOutOfRange::Noted: return out_of_range_note;
  }
  return "other values are taken";
}

const char* KindName(ParamKind kind) {
  switch (kind) {
    case ParamKind::Integer: return "whole number";
    case ParamKind::Byte: return "byte";
    case ParamKind::Switch: return "switch";
    case ParamKind::Colour: return "colour";
    case ParamKind::Shape: return "shape";
    case ParamKind::FrameType: return "frame type";
    case ParamKind::Direction: return "direction";
    case ParamKind::Bitmap: return "picture";
    case ParamKind::Kernel: return "nine weights";
  }
  return "value";
}

EffectArg ParseArgument(const ParamDecl& param, std::string_view text) {
  EffectArg arg;
  // An alias for the result's value, so the parsers below write straight into what is returned.
  std::int64_t& v = arg.value;
  switch (param.kind) {
    case ParamKind::Integer:
    case ParamKind::Byte:
      if (ParseInteger(text, param.AcceptedMin(), param.AcceptedMax(), v)) return arg;
      Refuse(param, WholeNumberRange(param), text);
    case ParamKind::Switch:
      if (text == "1" || EqualsIgnoringCase(text, "true")) return v = 1, arg;
      if (text == "0" || EqualsIgnoringCase(text, "false")) return v = 0, arg;
      Refuse(param, "true, false, 1 or 0", text);
    case ParamKind::Colour:
      if (ParseColour(text, v)) return arg;
      Refuse(param, "a colour: #RRGGBB, #RGB, rgb(R,G,B), a CSS colour name or a decimal TColor", text);
    case ParamKind::Shape:
    case ParamKind::FrameType:
    case ParamKind::Direction:
      // Names are tried before numbers. A number up to 255 is taken even when it has no name, and
      // ArgumentText then writes it back as a number.
      if (ParseValueName(text, param.value_names, v) || ParseInteger(text, 0, 255, v)) return arg;
      Refuse(param, "one of its names or a number from 0 to 255", text);
    case ParamKind::Bitmap:
      if (text.empty()) throw EArgumentError(param.name + std::string(" must name a picture file"));
      // Only the path is stored. The picture itself must be set in `bitmap` before the effect
      // runs, since ArgumentAs throws without one.
      arg.path = std::string(text);
      return arg;
    case ParamKind::Kernel: {
      const std::vector<std::string_view> weights = SplitOn(text, ',');
      if (weights.size() != arg.kernel.size()) Refuse(param, "nine whole numbers", text);
      for (std::size_t i = 0; i < weights.size(); ++i) {
        // v serves as scratch space for each weight; it is set back to 0 below so that the last
        // weight does not stay behind as the argument's value.
        if (!ParseInteger(weights[i], kInt32Min, kInt32Max, v))
          Refuse(param, "nine whole numbers from -2147483648 to 2147483647", weights[i]);
        arg.kernel[i] = std::int32_t(v);
      }
      v = 0;
      return arg;
    }
  }
  throw EArgumentError("unknown parameter kind");
}

// Both counts are of comma-separated items, not parameters: a parameter written as several items
// counts as that many.
void CheckArgumentCount(const EffectDecl& effect, std::size_t wanted, std::size_t given) {
  if (given == wanted) return;
  throw EArgumentError(std::string(effect.name) + " takes " + std::to_string(wanted) + " argument" +
                       (wanted == 1 ? "" : "s") + ", got " + std::to_string(given));
}

EffectCall ParseEffectCall(std::string_view text) {
  const std::size_t colon = text.find(':');
  // Without a colon the length is npos, so the name is the whole text and the item list stays
  // empty.
  const std::string_view name = text.substr(0, colon);
  EffectCall call;
  call.effect = &EffectNamed(name);
  std::vector<std::string_view> items;
  // A colon with nothing after it still gives one empty item, so "name:" is refused for an effect
  // without parameters.
  if (colon != std::string_view::npos) items = SplitOn(text.substr(colon + 1), ',');
  const auto& params = call.effect->params;
  std::size_t wanted = 0;
  for (const ParamDecl& p : params) wanted += p.TextWidth();
  // Must come before the loop below, which indexes `items` without checking; equal counts keep
  // every index within bounds.
  CheckArgumentCount(*call.effect, wanted, items.size());
  std::size_t at = 0;
  for (const ParamDecl& p : params) {
    std::string_view item = items[at];
    if (p.TextWidth() > 1)  // the param's items joined again, as written
      item = std::string_view(items[at].data(), std::size_t(items[at + p.TextWidth() - 1].end() - items[at].begin()));
    at += p.TextWidth();
    try {
      call.args.push_back(ParseArgument(p, item));
    } catch (const EArgumentError& e) {
      // Thrown again with the effect's name in front, as ParseArgument knows only the parameter.
      throw EArgumentError(std::string(call.effect->name) + ": " + e.what());
    }
  }
  return call;
}

std::string ArgumentText(const ParamDecl& param, const EffectArg& arg) {
  switch (param.kind) {
    case ParamKind::Switch: return arg.value ? "true" : "false";
    case ParamKind::Colour: return ColourText(arg.value);
    case ParamKind::Shape:
    case ParamKind::FrameType:
    case ParamKind::Direction:
      // A value without a name falls through to the plain number at the end.
      if (arg.value >= 0 && std::size_t(arg.value) < param.value_names.size())
        return param.value_names[std::size_t(arg.value)];
      break;
    case ParamKind::Bitmap: return arg.path;
    case ParamKind::Kernel: {
      std::string text;
      for (const std::int32_t w : arg.kernel) text += (text.empty() ? "" : ",") + std::to_string(w);
      return text;
    }
    case ParamKind::Integer:
    case ParamKind::Byte: break;
  }
  return std::to_string(arg.value);
}

// Pairs args[i] with params[i], so `effect` must be set and there may be no more arguments than
// parameters. Without arguments the colon is left out too, the form ParseEffectCall expects.
std::string EffectCall::Text() const {
  std::string text = EffectCallName(*effect);
  for (std::size_t i = 0; i < args.size(); ++i) text += (i == 0 ? ":" : ",") + ArgumentText(effect->params[i], args[i]);
  return text;
}

// Sends each default through its text form and the parser, so the results match what a user's call
// would give; a default the parser refuses throws EArgumentError. Pictures keep their sample path
// here, not the installed one.
std::vector<EffectArg> EffectDecl::DefaultArguments() const {
  std::vector<EffectArg> args;
  for (const ParamDecl& p : params) args.push_back(ParseArgument(p, DefaultText(p)));
  return args;
}

// A bare name for an effect without parameters, because a trailing colon would count as one
// argument.
std::string EffectDecl::ExampleCall() const {
  const std::string call = EffectCallName(*this);
  return params.empty() ? call : call + ":" + DefaultArgumentsText();
}

// Differs from DefaultArguments in its pictures, which are named in the installed directory so
// that the example suits an installed package.
std::string EffectDecl::DefaultArgumentsText() const {
  std::string text;
  for (const ParamDecl& p : params) text += (text.empty() ? "" : ",") + ExampleText(p);
  return text;
}

}  // namespace qb
