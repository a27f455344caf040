// How the effect declaration is written: each parameter is made by a
// function of its kind, which also fixes the C++ type the effect's method
// takes for it, and Declare checks at compile time that the parameters match
// the method's signature one for one.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "quibrel/effects.h"

namespace qb::detail {

// A name kept for the life of the program: the declaration's names made
// from others ("POSTERIZESTEP" from "posterize_step") point into it.
const char* KeptName(std::string name);
// The name the tool shows for a parameter: its identifier in upper case
// without word breaks ("posterize_step" is POSTERIZESTEP).
const char* ShownName(std::string_view identifier);
// An effect's identifier: its name with a break before each capital after
// the first, in lower case ("TopographicalEmboss" is topographical_emboss).
const char* EffectIdentifier(std::string_view name);

// A parameter's declaration and the C++ type its method takes.
template <class T>
struct Typed {
  ParamDecl decl;

  // Values outside the range act as its nearer end.
  Typed NearerEnd() const { return Outside(TOutOfRange::NearerEnd); }
  // Values outside the range act as their low byte.
  Typed LowByte() const { return Outside(TOutOfRange::LowByte); }
  // Values outside the range do what `note` says.
  Typed Outside(const char* note) const {
    Typed typed = Outside(TOutOfRange::Noted);
    typed.decl.out_of_range_note = note;
    return typed;
  }

 private:
  Typed Outside(TOutOfRange rule) const {
    Typed typed = *this;
    typed.decl.out_of_range = rule;
    return typed;
  }
};

// A parameter of `kind` called `identifier`, what it sets in one line.
inline ParamDecl Param(const char* identifier, const char* description, ParamKind kind, std::int64_t min,
                       std::int64_t max, std::int64_t def) {
  ParamDecl decl{ShownName(identifier), kind, min, max, def};
  decl.identifier = identifier;
  decl.description = description;
  return decl;
}

inline Typed<std::int32_t> Integer(const char* id, const char* description, std::int64_t min, std::int64_t max,
                                   std::int64_t def) {
  return {Param(id, description, ParamKind::Integer, min, max, def)};
}
inline Typed<std::uint8_t> Byte(const char* id, const char* description, std::int64_t min, std::int64_t max,
                                std::int64_t def) {
  return {Param(id, description, ParamKind::Byte, min, max, def)};
}
inline Typed<TCompassDirection> Compass(const char* id, const char* description, TCompassDirection def) {
  ParamDecl decl = Param(id, description, ParamKind::Direction, 0, cdDownRight, def);
  decl.value_names = kCompassDirectionNames;
  return {decl};
}
// A direction of the effect's own: the values' names in value order.
inline Typed<std::uint8_t> Direction(const char* id, const char* description, std::span<const char* const> names,
                                     std::int64_t def) {
  ParamDecl decl = Param(id, description, ParamKind::Direction, 0, std::int64_t(names.size()) - 1, def);
  decl.value_names = names;
  return {decl};
}
inline Typed<bool> Switch(const char* id, const char* description, bool def) {
  return {Param(id, description, ParamKind::Switch, 0, 1, def)};
}
inline Typed<TColor> Colour(const char* id, const char* description, TColor def) {
  return {Param(id, description, ParamKind::Colour, 0, 0xFFFFFF, std::int64_t(def))};
}
inline Typed<TGradientShape> Shape(const char* id, const char* description, TGradientShape def) {
  ParamDecl decl = Param(id, description, ParamKind::Shape, 0, gsRadDownRight, def);
  decl.value_names = kGradientShapeNames;
  return {decl};
}
inline Typed<TFrameType> Frame(const char* id, const char* description, TFrameType def) {
  ParamDecl decl = Param(id, description, ParamKind::FrameType, 0, ftRock, def);
  decl.value_names = kFrameTypeNames;
  return {decl};
}
inline Typed<TBitmap&> Picture(const char* id, const char* description, const char* sample_path) {
  ParamDecl decl = Param(id, description, ParamKind::Bitmap, 0, 0, 0);
  decl.sample_path = sample_path;
  return {decl};
}
inline Typed<std::span<const std::int32_t>> Kernel(const char* id, const char* description,
                                                   const KernelWeights& def) {
  ParamDecl decl = Param(id, description, ParamKind::Kernel, std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max(), 0);
  decl.default_kernel = def;
  return {decl};
}

// An argument as the method's parameter type takes it.
template <class T>
decltype(auto) ArgumentAs(const EffectArg& arg) {
  if constexpr (std::is_same_v<T, TBitmap&>) {
    if (!arg.bitmap) throw EArgumentError("no picture was given for a picture argument");
    return (*arg.bitmap);
  } else if constexpr (std::is_same_v<T, std::span<const std::int32_t>>) {
    return std::span<const std::int32_t>(arg.kernel);
  } else if constexpr (std::is_same_v<T, bool>) {
    return arg.value != 0;
  } else if constexpr (std::is_enum_v<T>) {
    return T(std::uint8_t(arg.value));
  } else {
    return T(arg.value);
  }
}

// The parameter types of a TQuibrel method or of a function taking a
// TQuibrel& first.
template <class F>
struct EffectSignature;
template <class... P>
struct EffectSignature<void (TQuibrel::*)(P...)> {
  using Params = std::tuple<P...>;
};
template <class... P>
struct EffectSignature<void (*)(TQuibrel&, P...)> {
  using Params = std::tuple<P...>;
};

template <auto Method, class... T, std::size_t... I>
void Invoke(TQuibrel& control, [[maybe_unused]] std::span<const EffectArg> args, std::index_sequence<I...>) {
  std::invoke(Method, control, ArgumentAs<T>(args[I])...);
}

template <auto Method, class... T>
void Apply(TQuibrel& control, std::span<const EffectArg> args) {
  Invoke<Method, T...>(control, args, std::index_sequence_for<T...>{});
}

// The declaration of the effect that `Method` runs.
template <auto Method, class... T>
EffectDecl Declare(const char* name, const char* description, Typed<T>... params) {
  static_assert(std::is_same_v<typename EffectSignature<decltype(Method)>::Params, std::tuple<T...>>,
                "the declared parameters must match the method's, in kind and order");
  EffectDecl decl{name, description, {params.decl...}, &Apply<Method, T...>};
  decl.identifier = EffectIdentifier(name);
  return decl;
}

// The declaration of an effect that moves pixels as `moves` says.
inline EffectDecl Moving(TPixelMove moves, EffectDecl decl) {
  decl.moves = moves;
  return decl;
}

}  // namespace qb::detail
