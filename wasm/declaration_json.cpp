// The effect declaration as JSON.
//
// Choices:
// - Identifiers and kinds are the declaration's: lower snake case, the Python
//   module's names.
// - Text is passed through as UTF-8, with only '"', '\' and control
//   characters escaped.
#include "wasm/declaration_json.h"

#include <cstdio>
#include <string_view>

#include "quibrel/effects.h"

namespace qb {

namespace {

// Works byte by byte, so the bytes of a multi-byte UTF-8 character are copied unchanged. The
// comparison with 0x20 needs the unsigned cast: where char is signed, those bytes are negative and
// would be escaped as control characters.
std::string Quoted(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
      json += escape;
    } else {
      json += c;
    }
  }
  return json + '"';
}

template <class Items, class Write>
std::string List(const Items& items, const Write& write) {
  std::string json = "[";
  // A length above 1 means an item already follows the bracket, so the comma goes before every
  // item but the first. This relies on `write` never returning an empty string. No items give [].
  for (const auto& item : items) json += (json.size() > 1 ? "," : "") + write(item);
  return json + "]";
}

// The kind decides which field is read: default_kernel for a Kernel, default_value for the kinds
// not handled before it.
std::string DefaultJson(const ParamDecl& p) {
  if (p.kind == ParamKind::Bitmap) return "null";
  if (p.kind == ParamKind::Kernel)
    return List(p.default_kernel, [](std::int32_t w) { return std::to_string(w); });
  return std::to_string(p.default_value);
}

// Text goes through Quoted, while numbers, lists and the default are inserted as they are, since
// those are already JSON.
std::string ParamJson(const ParamDecl& p) {
  return "{\"name\":" + Quoted(p.name) + ",\"identifier\":" + Quoted(p.identifier) +
         ",\"description\":" + Quoted(p.description) + ",\"out_of_range\":" + Quoted(p.OutOfRangeText()) +
         ",\"kind\":" + Quoted(KindIdentifier(p.kind)) + ",\"min\":" + std::to_string(p.min) +
         ",\"max\":" + std::to_string(p.max) + ",\"default\":" + DefaultJson(p) +
         ",\"value_names\":" + List(p.value_names, [](const char* n) { return Quoted(n); }) +
         ",\"sample_path\":" + Quoted(p.sample_path) + "}";
}

const char* MovesName(TPixelMove moves) {
  switch (moves) {
    case TPixelMove::FlipRows: return "flip_rows";
    case TPixelMove::FlipColumns: return "flip_columns";
    case TPixelMove::None: break;
  }
  // Reached for None and for any value without a case above.
  return "none";
}

std::string EffectJson(const EffectDecl& e) {
  // An effect without parameters is written as its bare name, with no colon.
  const std::string example = std::string(e.name) + (e.params.empty() ? "" : ":" + e.DefaultArgumentsText());
  return "{\"name\":" + Quoted(e.name) + ",\"identifier\":" + Quoted(e.identifier) +
         ",\"description\":" + Quoted(e.description) + ",\"example\":" + Quoted(example) +
         ",\"moves\":" + Quoted(MovesName(e.moves)) + ",\"params\":" + List(e.params, ParamJson) + "}";
}

}  // namespace

std::string DeclarationJson() { return List(Effects(), EffectJson); }

}  // namespace qb
