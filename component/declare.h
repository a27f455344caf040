// How the effect declaration is written: each parameter is made by a
// function of its kind, which also fixes the C++ type the effect's method
// takes for it, and Declare checks at compile time that the parameters match
// the method's signature one for one.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "quibrel/effects.h"

namespace qb::detail {

// A parameter's declaration and the C++ type its method takes.
template <class T>
struct Typed {
  ParamDecl decl;
};

inline Typed<std::int32_t> Integer(const char* name, std::int64_t min, std::int64_t max, std::int64_t def) {
  return {{name, ParamKind::Integer, min, max, def}};
}
inline Typed<std::uint8_t> Byte(const char* name, std::int64_t min, std::int64_t max, std::int64_t def) {
  return {{name, ParamKind::Byte, min, max, def}};
}
inline Typed<std::uint8_t> Direction(const char* name, std::span<const char* const> names, std::int64_t def) {
  return {{name, ParamKind::Direction, 0, std::int64_t(names.size()) - 1, def, {}, names}};
}
inline Typed<bool> Switch(const char* name, bool def) { return {{name, ParamKind::Switch, 0, 1, def}}; }
inline Typed<TColor> Colour(const char* name, TColor def) {
  return {{name, ParamKind::Colour, 0, 0xFFFFFF, std::int64_t(def)}};
}
inline Typed<TGradientShape> Shape(const char* name, TGradientShape def) {
  return {{name, ParamKind::Shape, 0, gsRadDownRight, def, {}, kGradientShapeNames}};
}
inline Typed<TFrameType> Frame(const char* name, TFrameType def) {
  return {{name, ParamKind::FrameType, 0, ftRock, def, {}, kFrameTypeNames}};
}
inline Typed<TBitmap&> Picture(const char* name, const char* sample_path) {
  ParamDecl decl{name, ParamKind::Bitmap};
  decl.sample_path = sample_path;
  return {decl};
}
inline Typed<std::span<const std::int32_t>> Kernel(const char* name, const KernelWeights& def) {
  return {{name, ParamKind::Kernel, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 0, def}};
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
  return {name, description, {params.decl...}, &Apply<Method, T...>};
}

// The declaration of an effect that moves pixels as `moves` says.
inline EffectDecl Moving(TPixelMove moves, EffectDecl decl) {
  decl.moves = moves;
  return decl;
}

}  // namespace qb::detail
