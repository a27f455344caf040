// The effect table. Adding an operation to the tool is adding a row here.
#include <array>

#include "cli/effect_table.h"

namespace qb::cli {

namespace {
using P = ParamType;
using Args = const EffectArgs&;
}  // namespace

const std::vector<EffectInfo>& Effects() {
  static const std::vector<EffectInfo> table = {
      {"ChangeRgb", {{"RED", P::Int}, {"GREEN", P::Int}, {"BLUE", P::Int}}, "adds a separate offset to red, green and blue",
       [](TQuibrel& q, Args a) { q.qb_ChangeRgb(a.Int(0), a.Int(1), a.Int(2)); }},
      {"AntiAlias", {}, "3x3 smoothing kernel", [](TQuibrel& q, Args) { q.qb_AntiAlias(); }},
      {"GrayScale", {}, "luminance grayscale", [](TQuibrel& q, Args) { q.qb_GrayScale(); }},
      {"Laplace", {}, "3x3 Laplace kernel", [](TQuibrel& q, Args) { q.qb_Laplace(); }},
      {"HiPass", {}, "3x3 high-pass kernel", [](TQuibrel& q, Args) { q.qb_HiPass(); }},
      {"Sharpen", {}, "3x3 sharpening kernel", [](TQuibrel& q, Args) { q.qb_Sharpen(); }},
      {"Soften", {}, "3x3 softening kernel", [](TQuibrel& q, Args) { q.qb_Soften(); }},
      {"SoftenLess", {}, "3x3 lighter softening kernel", [](TQuibrel& q, Args) { q.qb_SoftenLess(); }},
      {"Blur", {}, "3x3 blur kernel", [](TQuibrel& q, Args) { q.qb_Blur(); }},
      {"EdgeEnhance", {}, "3x3 edge-enhancing kernel", [](TQuibrel& q, Args) { q.qb_EdgeEnhance(); }},
      {"DraftOutlines", {}, "3x3 outline kernel", [](TQuibrel& q, Args) { q.qb_DraftOutlines(); }},
      {"Invert", {}, "colour inversion", [](TQuibrel& q, Args) { q.qb_Invert(); }},
      {"CustomFilter",
       {{"K1", P::Int}, {"K2", P::Int}, {"K3", P::Int}, {"K4", P::Int}, {"K5", P::Int}, {"K6", P::Int}, {"K7", P::Int},
        {"K8", P::Int}, {"K9", P::Int}, {"DIVISOR", P::Int}},
       "your 3x3 kernel (row by row from the top-left) and divisor",
       [](TQuibrel& q, Args a) {
         std::array<std::int32_t, 9> k{};
         for (std::size_t i = 0; i < 9; ++i) k[i] = a.Int(i);
         q.qb_CustomFilter(k, a.Int(9));
       }},
      {"Brightness", {{"VALUE", P::Int}}, "adds one offset to all three channels",
       [](TQuibrel& q, Args a) { q.qb_Brightness(a.Int(0)); }},
  };
  return table;
}

std::string DescribeParam(const Param& param) {
  switch (param.type) {
    case ParamType::Int:
      return std::string(param.name) + " (integer)";
    case ParamType::Byte:
      return std::string(param.name) + " (0..255)";
    case ParamType::Bool:
      return std::string(param.name) + " (true/false)";
    case ParamType::Color:
      return std::string(param.name) + " (#RRGGBB)";
    case ParamType::Enum: {
      std::string names;
      for (const char* n : param.value_names) names += (names.empty() ? "" : "|") + std::string(n);
      return std::string(param.name) + " (" + names + " or 0..255)";
    }
    case ParamType::Bitmap:
      return std::string(param.name) + " (picture file)";
  }
  return param.name;
}

}  // namespace qb::cli
