// Every effect described once: its name and identifier, what it does, and
// each parameter's identifier, kind, description, range (and what a value
// outside it does), default and value names. The command-line tool, its
// manual page and completion, the Python module and its stub, the window and
// the tests are all made from this declaration, and an effect call written as
// text ("contrast:40") is parsed against it.
#pragma once

#include "quibrel/export.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quibrel/bitmap.h"
#include "quibrel/component.h"
#include "quibrel/errors.h"

namespace qb {

enum class ParamKind {
  Integer,    // a signed 32-bit whole number
  Byte,       // a whole number 0..255
  Switch,     // true or false
  Colour,     // a TColor: #RRGGBB or a decimal TColor
  Shape,      // a TGradientShape, by name or number 0..255
  FrameType,  // a TFrameType, by name or number 0..255
  Direction,  // a TCompassDirection, or a direction of the effect's own (DrawBrushStrokes'), by name or number 0..255
  Bitmap,     // a picture, given as a file when written as text
  Kernel,     // nine signed 32-bit weights, row by row from the top-left
};

using KernelWeights = std::array<std::int32_t, 9>;

// What a value of the parameter's kind outside its documented range does.
// The parser takes every value of the kind (stored calls may rely on it), so
// each such value keeps a meaning, and the declaration says which.
enum class TOutOfRange {
  None,       // the kind holds no value outside the range
  NearerEnd,  // a value acts as the nearer end of the range
  LowByte,    // a value acts as its low byte (the value modulo 256)
  Noted,      // as the parameter's `out_of_range_note` says
};

struct QB_API ParamDecl {
  const char* name;  // as the tool shows it: "POSTERIZESTEP", the identifier without its word breaks
  ParamKind kind;
  // The values the effect is meant for, shown in every front and quoted by
  // every refusal. For Kernel, the range of each weight.
  std::int64_t min = 0, max = 0;
  // Not for Bitmap and Kernel.
  std::int64_t default_value = 0;
  KernelWeights default_kernel{};
  // For Shape, FrameType and Direction: the names of the values 0, 1, 2, ...
  std::span<const char* const> value_names = {};
  // For Bitmap: the stored picture a sample call uses, as the project's
  // folder holds it ("demo/pictures/texture-64x64.bmp"); an installed
  // package keeps it, under its file name, in InstalledPicturesDir().
  const char* sample_path = "";
  // Lower snake case, with word breaks: "posterize_step". Python's keyword.
  const char* identifier = "";
  // What the parameter sets, in one line.
  const char* description = "";
  // What the parser's values outside min..max do; for Noted, in
  // `out_of_range_note` (a phrase: "above 255 the noise grows on").
  TOutOfRange out_of_range = TOutOfRange::None;
  const char* out_of_range_note = "";

  // The lowest and highest values the parser takes (for Integer and Byte,
  // whatever the documented range).
  std::int64_t AcceptedMin() const;
  std::int64_t AcceptedMax() const;
  // What the values outside min..max do, as one phrase for the documentation
  // ("values below -255 act as -255, above 255 as 255"); empty when the
  // parser takes none.
  std::string OutOfRangeText() const;

  // How many comma-separated items the parameter takes when written as text.
  std::size_t TextWidth() const { return kind == ParamKind::Kernel ? 9 : 1; }
};

// One argument of an effect call. `value` holds every kind but Bitmap and
// Kernel (a colour as its TColor, a switch as 0 or 1); a Bitmap argument is
// its picture, with the path it was given as.
struct EffectArg {
  std::int64_t value = 0;
  KernelWeights kernel{};
  std::shared_ptr<TBitmap> bitmap;
  std::string path;
};

// How an effect moves pixels. Every other effect changes colours in place,
// so what lies beside the colour (a picture's alpha plane) stays as it is.
enum class TPixelMove {
  None,
  FlipRows,     // the rows in reverse order: upside down
  FlipColumns,  // each row in reverse order: mirrored left to right
};

struct QB_API EffectDecl {
  const char* name;         // the method's name without its qb_ prefix: "TopographicalEmboss"
  const char* description;  // one line
  std::vector<ParamDecl> params;
  // Runs the effect's qb_ method with `args`, one for each parameter.
  void (*apply)(TQuibrel&, std::span<const EffectArg>);
  TPixelMove moves = TPixelMove::None;
  // Lower snake case, with word breaks: "topographical_emboss". Python's
  // function name.
  const char* identifier = "";

  // The call with every parameter at its default, as the tool takes it:
  // "contrast:40", "sharpen". A Bitmap names its sample picture where an
  // installed package keeps it, so the call runs from any folder.
  std::string ExampleCall() const;
  // The arguments of that call, as text after `NAME:`; empty without
  // parameters.
  std::string DefaultArgumentsText() const;
  // The arguments with every parameter at its default; Bitmap arguments hold
  // only the sample path, as the project's folder holds it.
  std::vector<EffectArg> DefaultArguments() const;
};

// Moves `plane`, one byte per pixel of a width × height picture row by row
// from the top-left (such as an alpha plane), as `moves` moves pixels.
QB_API void MovePlane(TPixelMove moves, std::vector<std::uint8_t>& plane, int width, int height);

// Every effect, in the order TQuibrel declares them.
QB_API const std::vector<EffectDecl>& Effects();

// The effect called `name`, in any case; nullptr when there is none.
QB_API const EffectDecl* FindEffect(std::string_view name);
// The same, but throws EArgumentError for an unknown name, suggesting the
// nearest one when a name is near enough to be a likely misspelling.
QB_API const EffectDecl& EffectNamed(std::string_view name);
// Throws EArgumentError unless `given` arguments are the `wanted` the
// effect takes ("Contrast takes 1 argument, got 2"), counted as the tool's
// text items, or as parameters for a call made of values.
QB_API void CheckArgumentCount(const EffectDecl& effect, std::size_t wanted, std::size_t given);

// The folder an installed package keeps the sample pictures in, as
// configured at build time: "/usr/share/quibrel/pictures".
QB_API std::string InstalledPicturesDir();

// The effect's name as calls are written: lower case, "addsimpleframe".
QB_API std::string EffectCallName(const EffectDecl& effect);

// Words for the parameter's kind, for people: "whole number", "byte",
// "switch", "colour", "shape", "frame type", "direction", "picture", "nine weights".
QB_API const char* KindName(ParamKind kind);
// The kind's identifier, for programs: "integer", "byte", "switch", "colour",
// "shape", "frame_type", "direction", "bitmap", "kernel".
QB_API const char* KindIdentifier(ParamKind kind);

// One effect call, parsed from text such as "addsimpleframe:10,100,#F0F0F0,roundrect".
struct QB_API EffectCall {
  const EffectDecl* effect = nullptr;
  std::vector<EffectArg> args;

  // Reads every Bitmap argument's picture from its path, once for each
  // distinct path (see TPictureArguments in pipeline.h). Throws
  // EPictureError naming the effect and the file.
  void LoadBitmaps();
  // Runs the effect on `control`.
  void Apply(TQuibrel& control) const { effect->apply(control, args); }
  // The same, and moves `plane` (one byte per pixel of the picture, such as
  // its alpha; empty for none) as the effect moves the pixels.
  void Apply(TQuibrel& control, std::vector<std::uint8_t>& plane) const;
  // The call as the tool takes it ("addsimpleframe:10,100,#F0F0F0,gsRoundRect"),
  // which ParseEffectCall reads back as this call.
  std::string Text() const;
};

// One argument of `param` as the tool takes it: a switch as true or false, a
// colour as #RRGGBB, a named value by its name, a picture by its path, a
// kernel as nine comma-separated weights.
QB_API std::string ArgumentText(const ParamDecl& param, const EffectArg& arg);

// Parses `NAME` or `NAME:ARG,ARG,...`: the name in any case; integers in
// decimal; switches as true/false/1/0; colours as #RRGGBB or a decimal
// TColor; named values by name (any case, with or without their prefix such
// as "gs" or "ft", "_" and "-" ignored) or by number 0..255; a Bitmap as a
// file path, not yet read. Throws EArgumentError naming the effect and the
// argument at fault.
QB_API EffectCall ParseEffectCall(std::string_view text);

// Parses one argument of `param` written as text (a Kernel as nine
// comma-separated weights). Throws EArgumentError naming the parameter.
QB_API EffectArg ParseArgument(const ParamDecl& param, std::string_view text);

}  // namespace qb
