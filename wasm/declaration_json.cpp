// The effect declaration as JSON.
//
// Choices:
// - Identifiers are lower snake case, the Python module's names: an effect's
//   from its CamelCase name, a parameter's split into the words its upper-case
//   name joins (IdentifierOf keeps that rule in one place).
// - Text is passed through as UTF-8, with only '"', '\' and control
//   characters escaped.
#include "wasm/declaration_json.h"

#include <cstdio>
#include <set>
#include <string_view>

#include "quibrel/effects.h"

namespace qb {

namespace {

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
  return "value";
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// "TopographicalEmboss" is topographical_emboss.
std::string SnakeOfCamel(std::string_view camel) {
  std::string snake;
  for (std::size_t i = 0; i < camel.size(); ++i) {
    if (i > 0 && IsUpper(camel[i]) && !IsUpper(camel[i - 1])) snake += '_';
    snake += Lower(camel[i]);
  }
  return snake;
}

// "POSTERIZESTEP" is posterize_step: the first split of the lower-case name
// into the words below, found left to right; a name not made only of them
// stays one word.
std::string SnakeOfJoinedWords(std::string_view joined) {
  static const std::set<std::string, std::less<>> words = {
      "back",  "background", "brush", "color",  "dest",      "end",   "frame", "is",
      "jitter", "length",    "line",  "max",    "noise",     "pen",   "posterize", "rusty",
      "source", "space",     "step",  "stroke", "tone",      "type",  "variation", "width"};
  std::string lower;
  for (const char c : joined) lower += Lower(c);
  std::vector<std::vector<std::string>> splits(lower.size() + 1);  // a split of lower[:i]
  std::vector<bool> reached(lower.size() + 1, false);
  reached[0] = true;
  for (std::size_t end = 1; end <= lower.size(); ++end)
    for (std::size_t start = 0; start < end; ++start)
      if (reached[start] && words.contains(std::string_view(lower).substr(start, end - start))) {
        splits[end] = splits[start];
        splits[end].push_back(lower.substr(start, end - start));
        reached[end] = true;
        break;
      }
  if (!reached[lower.size()]) return lower;
  std::string snake;
  for (const std::string& word : splits[lower.size()]) snake += (snake.empty() ? "" : "_") + word;
  return snake;
}

// The identifiers, the one place that derives them.
std::string IdentifierOf(const EffectDecl& effect) { return SnakeOfCamel(effect.name); }
std::string IdentifierOf(const ParamDecl& param) { return SnakeOfJoinedWords(param.name); }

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
  for (const auto& item : items) json += (json.size() > 1 ? "," : "") + write(item);
  return json + "]";
}

std::string DefaultJson(const ParamDecl& p) {
  if (p.kind == ParamKind::Bitmap) return "null";
  if (p.kind == ParamKind::Kernel)
    return List(p.default_kernel, [](std::int32_t w) { return std::to_string(w); });
  return std::to_string(p.default_value);
}

std::string ParamJson(const ParamDecl& p) {
  return "{\"name\":" + Quoted(p.name) + ",\"identifier\":" + Quoted(IdentifierOf(p)) +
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
  return "none";
}

std::string EffectJson(const EffectDecl& e) {
  const std::string example = std::string(e.name) + (e.params.empty() ? "" : ":" + e.DefaultArgumentsText());
  return "{\"name\":" + Quoted(e.name) + ",\"identifier\":" + Quoted(IdentifierOf(e)) +
         ",\"description\":" + Quoted(e.description) + ",\"example\":" + Quoted(example) +
         ",\"moves\":" + Quoted(MovesName(e.moves)) + ",\"params\":" + List(e.params, ParamJson) + "}";
}

}  // namespace

std::string DeclarationJson() { return List(Effects(), EffectJson); }

}  // namespace qb
