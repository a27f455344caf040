/*
 * Turns the text of an effect call into a checked EffectCall and, as a separate step, reads the
 * pictures it names. ParseEffectCall cuts the text at the first colon and then at the commas,
 * looks the name up in the effect table and runs each piece through ParseValue with the parameter
 * at the same position. Arguments and paths are filled in parameter order, because LoadBitmaps
 * later puts each picture into its slot by that index.
 */
#include "cli/arguments.h"

#include <charconv>
#include <limits>

#include "graphics/picture_file.h"

namespace qb::cli {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Gives one part more than there are separators, empty parts included: "3,,5" gives "3", "" and
// "5", and empty text gives one empty part. The parts are views into `text`, which must outlive
// them.
std::vector<std::string_view> SplitOn(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // For the last part `end` is npos, and substr cuts the resulting huge count at the end of the
    // text.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// A decimal integer with an optional sign, within [lo, hi].
bool ParseInteger(std::string_view text, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] == '+') return false;
  std::int64_t v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it cannot use, so comparing `end` turns away "12px"; a
  // number too large for 64 bits comes back as an error. `out` changes only on success.
  if (error != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

// A UsageError saying what `param` must be, and what it got instead.
[[noreturn]] void RefuseValue(const Param& param, const char* must_be, std::string_view text) {
  throw UsageError(std::string(param.name) + " must be " + must_be + ", not " + Quoted(text));
}

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

}  // namespace

const EffectInfo* FindEffect(std::string_view name) {
  for (const EffectInfo& e : Effects())
    if (EqualsIgnoringCase(e.name, name)) return &e;
  return nullptr;
}

// RefuseValue does not return, so no case runs on into the next.
std::int64_t ParseValue(std::string_view text, const Param& param) {
  std::int64_t v = 0;
  switch (param.type) {
    case ParamType::Int:
      if (ParseInteger(text, kInt32Min, kInt32Max, v)) return v;
      RefuseValue(param, "a whole number from -2147483648 to 2147483647", text);
    case ParamType::Byte:
      if (ParseInteger(text, 0, 255, v)) return v;
      RefuseValue(param, "a whole number from 0 to 255", text);
    case ParamType::Bool:
      if (text == "1" || EqualsIgnoringCase(text, "true")) return 1;
      if (text == "0" || EqualsIgnoringCase(text, "false")) return 0;
      RefuseValue(param, "true, false, 1 or 0", text);
    case ParamType::Color:
      // "#FF8000" is read as 0xFF8000, from which the shifts take red 255, green 128 and blue 0.
      // Bad digits leave this branch and reach RefuseValue below.
      if (text.size() == 7 && text[0] == '#') {
        std::uint32_t rgb = 0;
        const auto [end, error] = std::from_chars(text.data() + 1, text.data() + 7, rgb, 16);
        if (error == std::errc() && end == text.data() + 7 && text[1] != '+' && text[1] != '-')
          return RGB(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb));
      } else if (ParseInteger(text, kInt32Min, 0xFFFFFFFFll, v)) {
        // Negative numbers wrap to their unsigned 32-bit pattern, so -1 and 4294967295 give the
        // same value.
        return std::int64_t(std::uint32_t(v));
      }
      RefuseValue(param, "a colour #RRGGBB or a decimal TColor", text);
    case ParamType::Enum:
      // A name's value is its index in value_names; plain numbers are accepted up to 255, even
      // past the last name.
      for (std::size_t i = 0; i < param.value_names.size(); ++i)
        if (EqualsIgnoringCase(text, param.value_names[i])) return std::int64_t(i);
      if (ParseInteger(text, 0, 255, v)) return v;
      RefuseValue(param, "one of its names or a number from 0 to 255", text);
    case ParamType::Bitmap:
      // The 0 is a placeholder: ParseEffectCall keeps the path itself and adds an empty slot
      // instead of this value.
      if (!text.empty()) return 0;
      throw UsageError(param.name + std::string(" must name a picture file"));
  }
  throw UsageError("unknown parameter type");
}

EffectCall ParseEffectCall(std::string_view text) {
  const std::size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  EffectCall call;
  call.effect = FindEffect(name);
  if (!call.effect)
    throw UsageError("unknown effect " + Quoted(name));
  std::vector<std::string_view> texts;
  // "NAME" has no arguments but "NAME:" has one empty one, so an effect without parameters must be
  // written without the colon.
  if (colon != std::string_view::npos) texts = SplitOn(text.substr(colon + 1), ',');
  const auto& params = call.effect->params;
  if (texts.size() != params.size())
    throw UsageError(std::string(call.effect->name) + " takes " + std::to_string(params.size()) + " argument" +
                     (params.size() == 1 ? "" : "s") + ", got " + std::to_string(texts.size()));
  call.bitmap_paths.resize(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    try {
      const std::int64_t v = ParseValue(texts[i], params[i]);
      if (params[i].type == ParamType::Bitmap) {
        call.args.AddBitmapSlot();
        call.bitmap_paths[i] = std::string(texts[i]);
      } else {
        call.args.AddValue(v);
      }
    } catch (const UsageError& e) {
      throw UsageError(std::string(call.effect->name) + ": " + e.what());
    }
  }
  return call;
}

void LoadBitmaps(EffectCall& call) {
  for (std::size_t i = 0; i < call.bitmap_paths.size(); ++i) {
    // An empty path marks a parameter that is not a bitmap, since ParseValue refuses empty bitmap
    // names.
    if (call.bitmap_paths[i].empty()) continue;
    auto bitmap = std::make_unique<TBitmap>();
    try {
      LoadPicture(call.bitmap_paths[i], *bitmap);
    } catch (const EPictureError& e) {
      throw EPictureError(Quoted(call.bitmap_paths[i]) + ": " + e.what());
    }
    call.args.SetBitmap(i, std::move(bitmap));
  }
}

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, are not taken for control
    // characters and pass through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      constexpr char kHex[] = "0123456789ABCDEF";
      quoted += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace qb::cli
