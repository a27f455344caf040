// quibrel._core: the library for Python. The effect functions themselves are
// made in Python from effects(); everything here is general: the
// declaration, a chain of effect calls on a picture, and picture files.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <quibrel/quibrel.h>

#include "cli/command_line.h"
#include "cli/documentation.h"
#include "pictures.h"

namespace qb::python {
namespace {

py::dict ParamToDict(const ParamDecl& p) {
  py::dict d;
  d["name"] = p.name;
  d["identifier"] = p.identifier;
  d["description"] = p.description;
  d["kind"] = KindIdentifier(p.kind);
  d["kind_name"] = KindName(p.kind);
  d["out_of_range"] = p.OutOfRangeText();
  d["min"] = p.min;
  d["max"] = p.max;
  if (p.kind == ParamKind::Kernel)
    d["default"] = py::tuple(py::cast(std::vector<std::int32_t>(p.default_kernel.begin(), p.default_kernel.end())));
  else if (p.kind == ParamKind::Bitmap)
    d["default"] = py::none();
  else
    d["default"] = p.default_value;
  d["value_names"] = py::tuple(py::cast(std::vector<std::string>(p.value_names.begin(), p.value_names.end())));
  return d;
}

py::list EffectsToList() {
  py::list effects;
  for (const EffectDecl& e : Effects()) {
    py::dict d;
    d["name"] = e.name;
    d["identifier"] = e.identifier;
    d["description"] = e.description;
    d["example"] = e.ExampleCall();
    py::list params;
    for (const ParamDecl& p : e.params) params.append(ParamToDict(p));
    d["params"] = params;
    effects.append(d);
  }
  return effects;
}

// Raises what Python's signal handlers raise for the signals that came
// while the GIL was released (KeyboardInterrupt for Ctrl-C).
void RaisePendingSignals() {
  const py::gil_scoped_acquire locked;
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// A chain of effect calls read from Python, with the pictures its Bitmap
// arguments are given as.
struct Chain {
  std::vector<EffectCall> calls;
  // Bitmap arguments given as arrays, and where each goes.
  std::vector<std::pair<PictureInput, std::shared_ptr<TBitmap>>> pictures;

  // `item` is an effect call as the tool writes it ("contrast:40"), or a
  // tuple (effect name, [argument, ...]) with an argument for each
  // parameter: text as the tool takes it, or for a Bitmap parameter a
  // picture (an array) or a file path (str).
  void Add(py::handle item, Channels channels) {
    if (py::isinstance<py::str>(item)) {
      calls.push_back(ParseEffectCall(item.cast<std::string>()));
      return;
    }
    const auto [name, args] = item.cast<std::pair<std::string, std::vector<py::object>>>();
    EffectCall call;
    call.effect = &EffectNamed(name);
    const auto& params = call.effect->params;
    CheckArgumentCount(*call.effect, params.size(), args.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
      try {
        call.args.push_back(Argument(params[i], args[i], channels));
      } catch (const EArgumentError& e) {
        throw EArgumentError(std::string(call.effect->name) + ": " + e.what());
      }
    }
    calls.push_back(std::move(call));
  }

  // Reads the pictures given as arrays; needs no GIL.
  void ReadArrays() {
    for (auto& [input, bitmap] : pictures) input.ReadInto(*bitmap);
  }

  // Runs every call in order on `control`, the generator starting at `seed`,
  // reading the files of Bitmap arguments as the calls come to them, and
  // moving `alpha` (empty for none) as the calls move the pixels; needs no
  // GIL. Before each call after the first (where the run tells its status),
  // a Ctrl-C pressed meanwhile stops the chain with Python's
  // KeyboardInterrupt.
  void Apply(TQuibrel& control, std::uint32_t seed, std::vector<std::uint8_t>& alpha) const {
    TPictureArguments arguments(calls);
    TRunOptions options;
    options.seed = seed;
    bool first = true;
    options.status = [&first](const std::string&) {
      if (!first) RaisePendingSignals();
      first = false;
    };
    ApplyCalls(control, alpha, arguments, options);
  }

 private:
  EffectArg Argument(const ParamDecl& param, const py::object& value, Channels channels) {
    if (param.kind == ParamKind::Bitmap && !py::isinstance<py::str>(value)) {
      EffectArg arg;
      arg.bitmap = std::make_shared<TBitmap>();
      pictures.emplace_back(PictureInput(value, channels, param.name), arg.bitmap);
      return arg;
    }
    if (!py::isinstance<py::str>(value))
      throw EArgumentError(std::string(param.name) + " must be given as text here");
    const std::string text = value.cast<std::string>();
    return ParseArgument(param, text);
  }
};

std::uint32_t Seed(std::int64_t seed) {
  if (seed < 0 || seed > std::numeric_limits<std::uint32_t>::max())
    throw py::value_error("seed must be from 0 to 4294967295, not " + std::to_string(seed));
  return std::uint32_t(seed);
}

// The alpha plane Python gives beside a picture: None, or a uint8 array of
// one byte per pixel, of any strides (a view of an RGBA array's last
// channel), copied once.
std::vector<std::uint8_t> AlphaOf(const py::handle alpha, const PictureInput& picture) {
  if (alpha.is_none()) return {};
  const py::array plane = py::array::ensure(alpha);
  if (!plane || plane.dtype().kind() != 'u' || plane.dtype().itemsize() != 1 || plane.ndim() != 2 ||
      plane.shape(0) != picture.Height() || plane.shape(1) != picture.Width())
    throw EArgumentError("the alpha must be uint8 of the picture's height and width");
  const auto* data = static_cast<const std::uint8_t*>(plane.data());
  const py::ssize_t height = plane.shape(0), width = plane.shape(1);
  const py::ssize_t row_stride = plane.strides(0), pixel_stride = plane.strides(1);
  std::vector<std::uint8_t> bytes(std::size_t(height * width));
  for (py::ssize_t y = 0; y < height; ++y)
    for (py::ssize_t x = 0; x < width; ++x) bytes[std::size_t(y * width + x)] = data[y * row_stride + x * pixel_stride];
  return bytes;
}

py::array Run(py::handle image, const py::list& items, const std::string& channels_text, std::int64_t seed,
              py::handle alpha_plane) {
  const Channels channels = ParseChannels(channels_text);
  const std::uint32_t start = Seed(seed);
  const PictureInput input(image, channels, "img");
  std::vector<std::uint8_t> alpha = AlphaOf(alpha_plane, input);
  Chain chain;
  for (const py::handle item : items) chain.Add(item, channels);
  TQuibrel control;
  {
    py::gil_scoped_release unlocked;
    chain.ReadArrays();
    input.ReadInto(control.Picture.Bitmap());
    chain.Apply(control, start, alpha);
  }
  return ToArray(std::move(control.Picture.Bitmap()), channels, alpha);
}

// The options of a resize to `width` × `height`: to fit in it, or exactly.
TResizeOptions ResizeOptions(int width, int height, bool fit) {
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide)
    throw py::value_error("a size must be from 1 to " + std::to_string(kMaxPictureSide) + " on each side, not " +
                          std::to_string(width) + " x " + std::to_string(height));
  return {fit ? TResizeOptions::TMode::MaxSize : TResizeOptions::TMode::Exact, width, height};
}

py::object BytesOrNone(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return py::none();
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<std::uint8_t> BytesOf(const py::dict& metadata, const char* key) {
  if (!metadata.contains(key) || metadata[key].is_none()) return {};
  const std::string bytes = metadata[key].cast<std::string>();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The metadata of a picture file as a dict of the Python module's Metadata
// fields.
py::dict MetadataToDict(const TPictureFile& file) {
  py::dict d;
  d["icc_profile"] = BytesOrNone(file.icc_profile);
  d["exif"] = BytesOrNone(file.exif);
  d["xmp"] = BytesOrNone(file.xmp);
  d["iptc"] = BytesOrNone(file.iptc);
  py::list comments;
  for (const std::string& comment : file.comments) comments.append(py::bytes(comment));
  d["comments"] = py::tuple(comments);
  py::list texts;
  for (const TPictureText& text : file.texts) texts.append(py::make_tuple(text.keyword, text.text));
  d["texts"] = py::tuple(texts);
  d["xmp_extended"] = BytesOrNone(file.xmp_extended);
  d["bits_per_sample"] = file.file_bits_per_sample;
  return d;
}

void MetadataFromDict(const py::dict& metadata, TPictureFile& file) {
  file.icc_profile = BytesOf(metadata, "icc_profile");
  file.exif = BytesOf(metadata, "exif");
  file.xmp = BytesOf(metadata, "xmp");
  file.iptc = BytesOf(metadata, "iptc");
  if (metadata.contains("comments"))
    for (const py::handle comment : metadata["comments"]) file.comments.push_back(comment.cast<std::string>());
  if (metadata.contains("texts"))
    for (const py::handle text : metadata["texts"])
      file.texts.push_back({text[py::int_(0)].cast<std::string>(), text[py::int_(1)].cast<std::string>()});
  file.xmp_extended = BytesOf(metadata, "xmp_extended");
  if (metadata.contains("bits_per_sample")) file.file_bits_per_sample = metadata["bits_per_sample"].cast<int>();
}

// The picture (with its alpha after the colour, if it has any) and its
// metadata, upright; with a box (not 0 × 0), shrunk to fit it.
py::tuple Open(const std::string& path, const std::string& channels_text, int max_width, int max_height) {
  const Channels channels = ParseChannels(channels_text);
  const bool shrink = max_width != 0 || max_height != 0;
  const TResizeOptions resize = shrink ? ResizeOptions(max_width, max_height, true) : TResizeOptions{};
  TPictureFile file;
  {
    py::gil_scoped_release unlocked;
    TLoadOptions load;
    ReduceOnLoad(resize, load);
    try {
      LoadPicture(path, file, load);
    } catch (const EPictureError& e) {
      throw EPictureError("cannot read '" + path + "': " + e.what());
    }
    ResizePicture(file, resize);
  }
  py::dict metadata = MetadataToDict(file);
  return py::make_tuple(ToArray(std::move(file.bitmap), channels, file.alpha), metadata);
}

py::array Resize(py::handle image, int width, int height, bool fit, const std::string& channels_text,
                 py::handle alpha_plane) {
  const Channels channels = ParseChannels(channels_text);
  const TResizeOptions resize = ResizeOptions(width, height, fit);
  const PictureInput input(image, channels, "img");
  TPictureFile file;
  file.alpha = AlphaOf(alpha_plane, input);
  {
    py::gil_scoped_release unlocked;
    input.ReadInto(file.bitmap);
    ResizePicture(file, resize);
  }
  return ToArray(std::move(file.bitmap), channels, file.alpha);
}

// The tool's options for a file, which process, save and dask.process take
// as keywords: (keyword, option, argument, help) each, from the tool's own
// table, so an option added there is taken here too.
py::list FileOptions() {
  py::list options;
  for (const cli::OptionDoc& option : cli::Options()) {
    if (option.of_the_run) continue;
    std::string keyword = std::string(option.name).substr(2);
    std::replace(keyword.begin(), keyword.end(), '-', '_');
    options.append(py::make_tuple(keyword, option.name, option.argument, option.help));
  }
  return options;
}

// A path as an argument of the tool's command line, which takes one
// starting with '-' for an option.
std::string PathArgument(const std::string& path) { return path.starts_with('-') ? "./" + path : path; }

// The tool's command line of `options` (its options as FileOptions names
// them, with their values) and then `pictures`, read as the tool reads it.
// Throws cli::UsageError with the tool's reason.
cli::CommandLine ToolLine(std::vector<std::string> options, const std::vector<std::string>& pictures) {
  for (const std::string& picture : pictures) options.push_back(PathArgument(picture));
  return cli::ParseCommandLine(options);
}

// How the tool runs a file with `options`, from the generator at `seed`,
// what the output lost going to `notices`.
TRunOptions RunOptionsOf(const std::vector<std::string>& options, const std::string& output, std::uint32_t seed,
                         std::vector<std::string>& notices) {
  TRunOptions run = ToolLine(options, {cli::kStandardStream, output}).FileOptions();
  run.seed = seed;
  run.notice = [&notices](const std::string& notice) { notices.push_back(notice); };
  return run;
}

// Writes the picture with `alpha` (None for none) and the metadata in
// `metadata` (None for none) as the tool writes a file it read, with the
// tool's `options`; returns what the file loses and what was left out, as
// the tool tells it.
std::vector<std::string> Save(const std::string& path, py::handle image, py::handle alpha_plane,
                              const std::string& channels_text, py::handle metadata,
                              const std::vector<std::string>& options) {
  const PictureInput input(image, ParseChannels(channels_text), "img");
  TPictureFile file;
  file.alpha = AlphaOf(alpha_plane, input);
  if (!metadata.is_none()) MetadataFromDict(metadata.cast<py::dict>(), file);
  const TRunTarget target = TRunTarget::File(path);
  std::vector<std::string> notices;
  const TRunOptions run = RunOptionsOf(options, path, 0, notices);
  const TRunSource source{"the picture", [&](TPictureFile& picture, const TLoadOptions&) {
                            input.ReadInto(file.bitmap);
                            picture = std::move(file);
                          }};
  py::gil_scoped_release unlocked;
  RunFile(source, target, std::span<const EffectCall>(), run);
  return notices;
}

// One file as the tool takes it with its `options`: read and turned upright,
// resized, the calls applied from the generator at `seed` (the alpha beside
// the picture moving as they move the pixels), written safely with its alpha
// and metadata. Returns the notices the tool gives: what the output lost,
// what the reader left out.
std::vector<std::string> ProcessFile(const std::string& source, const std::string& output,
                                     const std::vector<std::string>& calls, std::int64_t seed,
                                     const std::vector<std::string>& options) {
  std::vector<EffectCall> chain;
  for (const std::string& call : calls) chain.push_back(ParseEffectCall(call));
  const TRunTarget target = TRunTarget::File(output);
  std::vector<std::string> notices;
  const TRunOptions run = RunOptionsOf(options, output, Seed(seed), notices);
  py::gil_scoped_release unlocked;
  RunFile(TRunSource::File(source), target, chain, run);
  return notices;
}

// Where each of many files is written in `out_dir` with the tool's
// `options`, as `quibrel -o` plans it: (output, None) for a picture,
// (None, why) for a file left alone as not a picture. Throws
// cli::UsageError when two pictures would be written to one output.
std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> PlanOutputs(
    const std::string& out_dir, const std::vector<std::string>& files, std::vector<std::string> options) {
  options.insert(options.end(), {"-o", out_dir});
  std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> plan;
  for (const TBatchFile& file : ToolLine(options, files).batch) {
    if (file.refusal.empty()) plan.emplace_back(file.output, std::nullopt);
    else plan.emplace_back(std::nullopt, file.refusal);
  }
  return plan;
}

// Parses effect calls written as the tool takes them; throws EArgumentError
// for the first that does not parse.
void CheckCalls(const std::vector<std::string>& calls) {
  for (const std::string& call : calls) ParseEffectCall(call);
}

void TranslateErrors() {
  py::register_exception_translator([](std::exception_ptr error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const cli::UsageError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const EPictureError& e) {
      PyErr_SetString(PyExc_OSError, e.what());
    } catch (const EOutOfMemory& e) {
      PyErr_SetString(PyExc_MemoryError, e.what());
    } catch (const Exception& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    }
  });
}

}  // namespace
}  // namespace qb::python

PYBIND11_MODULE(_core, m) {
  namespace py = pybind11;
  using namespace qb::python;
  m.doc() = "The Quibrel library: its effect declaration, effect chains and picture files.";
  RegisterPixelOwner(m);
  TranslateErrors();
  m.def("effects", &EffectsToList, "Every effect as declared: name, description and parameters.");
  m.def("run", &Run, py::arg("img"), py::arg("calls"), py::arg("channels"), py::arg("seed"),
        py::arg("alpha") = py::none(), "Applies a chain of effect calls to a copy of img and returns it.");
  m.def("check_calls", &CheckCalls, py::arg("calls"), "Raises ValueError for a call that does not parse.");
  m.def("open", &Open, py::arg("path"), py::arg("channels"), py::arg("max_width"), py::arg("max_height"),
        "Reads a picture file upright, shrunk to fit max_width x max_height unless both are 0: (the picture, "
        "with its alpha if it has any; its metadata as a dict).");
  m.def("resize", &Resize, py::arg("img"), py::arg("width"), py::arg("height"), py::arg("fit"), py::arg("channels"),
        py::arg("alpha"), "Resizes a picture and its alpha to width x height, or to fit in it.");
  m.def("file_options", &FileOptions,
        "The tool's options for a file: (keyword, option, argument, help) each.");
  m.def("save", &Save, py::arg("path"), py::arg("img"), py::arg("alpha"), py::arg("channels"), py::arg("metadata"),
        py::arg("options"),
        "Writes a picture file as the tool writes one it read, with the tool's options; returns the notices.");
  m.def("process_file", &ProcessFile, py::arg("source"), py::arg("output"), py::arg("calls"), py::arg("seed"),
        py::arg("options"),
        "Reads, applies and writes one file as the quibrel tool does with its options; returns the notices.");
  m.def("plan_outputs", &PlanOutputs, py::arg("out_dir"), py::arg("files"), py::arg("options"),
        "Where each file is written in out_dir, (output, None), or why it is left alone, (None, reason); raises "
        "ValueError when two would be written to one output.");
  m.def("create_output_folder", &qb::CreateOutputFolder, py::arg("out_dir"),
        "Makes out_dir and its parents unless it exists; raises OSError with the reason.");
  m.attr("version") = QUIBREL_VERSION_STRING;
}
