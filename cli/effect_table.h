// The one table that describes every effect of the `quibrel` tool: its name,
// its parameters with their types, what it does, and how to call it. Parsing,
// --list and --help all read this table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "component/quibrel.h"

namespace qb::cli {

// A malformed command line; the tool exits with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ParamType {
  Int,        // signed 32-bit decimal
  Byte,       // 0..255
  Bool,       // true/false or 1/0
  Color,      // #RRGGBB or a decimal TColor
  Enum,       // one of the parameter's value names, or its number 0..255
  Bitmap,     // path of a picture file
};

struct Param {
  const char* name;
  ParamType type;
  // For Enum: the names of the values 0, 1, 2, ...
  std::span<const char* const> value_names = {};
};

// The parsed arguments of one effect call, in parameter order.
class EffectArgs {
 public:
  std::int32_t Int(std::size_t i) const { return std::int32_t(values_.at(i)); }
  std::uint8_t Byte(std::size_t i) const { return std::uint8_t(values_.at(i)); }
  bool Bool(std::size_t i) const { return values_.at(i) != 0; }
  TColor Color(std::size_t i) const { return TColor(values_.at(i)); }
  TBitmap& Bitmap(std::size_t i) const { return *bitmaps_.at(i); }

  void AddValue(std::int64_t v) {
    values_.push_back(v);
    bitmaps_.emplace_back();
  }
  void AddBitmapSlot() {
    values_.push_back(0);
    bitmaps_.emplace_back();
  }
  void SetBitmap(std::size_t i, std::unique_ptr<TBitmap> b) { bitmaps_.at(i) = std::move(b); }

 private:
  std::vector<std::int64_t> values_;
  std::vector<std::unique_ptr<TBitmap>> bitmaps_;
};

struct EffectInfo {
  const char* name;  // the operation's name without its qb_ prefix
  std::vector<Param> params;
  const char* description;
  // Arguments of a typical call, as written after `NAME:`; picture paths are
  // relative to the project's folder.
  const char* example;
  std::function<void(TQuibrel&, const EffectArgs&)> apply;
};

// Every effect, in the component's declaration order.
const std::vector<EffectInfo>& Effects();

// The effect called `name`, in any case; nullptr when there is none.
const EffectInfo* FindEffect(std::string_view name);

// How a parameter is written in --list and --help: `NAME` with its type.
std::string DescribeParam(const Param& param);

}  // namespace qb::cli
