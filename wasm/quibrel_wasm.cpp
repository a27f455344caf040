// The library for JavaScript: the declaration as JSON, and a chain of effect
// calls, written as the tool takes them, run on RGBA pixels.
//
// Choices:
// - This build reads no picture files: the browser decodes pictures. A
//   picture argument names a picture the caller handed over beforehand
//   (qb_set_picture); LoadPicture finds it by that name, so a call's text
//   means what it means to the tool.
// - Alpha rides beside the colours as the tool's alpha plane does: it moves
//   when an effect moves pixels, and a picture whose size an effect changes
//   comes back opaque.
// - One result and one error are kept at a time, for the caller to copy out.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "component/surface.h"
#include "quibrel/effects.h"
#include "quibrel/picture_file.h"
#include "quibrel/pipeline.h"
#include "wasm/declaration_json.h"

namespace qb {

namespace {

std::map<std::string, TBitmap, std::less<>> handed_pictures;

struct Result {
  std::vector<std::uint8_t> rgba;
  int width = 0, height = 0;
  std::uint32_t seed = 0;  // the generator after the chain
  std::string error, error_kind;
} result;

void ReadRgba(const std::uint8_t* rgba, int width, int height, TBitmap& bitmap, std::vector<std::uint8_t>* alpha) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(width, height);
  if (alpha) alpha->resize(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    const std::uint8_t* source = rgba + 4 * std::size_t(width) * std::size_t(y);
    for (int x = 0; x < width; ++x, source += 4) {
      row[3 * x] = source[2];
      row[3 * x + 1] = source[1];
      row[3 * x + 2] = source[0];
      if (alpha) (*alpha)[std::size_t(width) * std::size_t(y) + std::size_t(x)] = source[3];
    }
  }
}

void WriteRgba(TBitmap& bitmap, const std::vector<std::uint8_t>& alpha) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  const int width = bitmap.Width(), height = bitmap.Height();
  const bool keeps_alpha = alpha.size() == std::size_t(width) * std::size_t(height);
  result.width = width;
  result.height = height;
  result.rgba.resize(4 * std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    std::uint8_t* target = result.rgba.data() + 4 * std::size_t(width) * std::size_t(y);
    for (int x = 0; x < width; ++x, target += 4) {
      target[0] = row[3 * x + 2];
      target[1] = row[3 * x + 1];
      target[2] = row[3 * x];
      target[3] = keeps_alpha ? alpha[std::size_t(width) * std::size_t(y) + std::size_t(x)] : 255;
    }
  }
}

// The calls, one to a line.
std::vector<EffectCall> ParseCalls(std::string_view text) {
  std::vector<EffectCall> calls;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) calls.push_back(ParseEffectCall(line));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return calls;
}

// Runs `work`, keeping what it throws as the error and its kind.
template <class Work>
int Guarded(const Work& work) {
  result.error.clear();
  result.error_kind.clear();
  try {
    work();
    return 1;
  } catch (const EArgumentError& e) {
    result.error = e.what(), result.error_kind = "argument";
  } catch (const EPictureError& e) {
    result.error = e.what(), result.error_kind = "picture";
  } catch (const std::bad_alloc&) {
    result.error = "out of memory", result.error_kind = "memory";
  } catch (const std::exception& e) {
    result.error = e.what(), result.error_kind = "effect";
  }
  return 0;
}

}  // namespace

void LoadPicture(const std::string& path, TBitmap& bitmap) {
  const auto handed = handed_pictures.find(path);
  if (handed == handed_pictures.end()) throw EPictureError("no picture was handed over under this name");
  bitmap.Assign(handed->second);
}

}  // namespace qb

extern "C" {

using namespace qb;

// Memory for the caller to fill and to release.
void* qb_alloc(std::size_t bytes) { return std::malloc(bytes); }
void qb_free(void* block) { std::free(block); }

// Every effect as JSON.
const char* qb_declaration() {
  static const std::string json = DeclarationJson();
  return json.c_str();
}

// Keeps a copy of the RGBA picture under `name`, for picture arguments.
int qb_set_picture(const char* name, const std::uint8_t* rgba, int width, int height) {
  return Guarded([&] { ReadRgba(rgba, width, height, handed_pictures[name], nullptr); });
}

void qb_forget_pictures() { handed_pictures.clear(); }

// Runs the calls (one to a line) on the RGBA picture, the generator starting
// at `seed`. 1 on success, with the result in qb_result_*; 0 with the reason
// in qb_error.
int qb_apply(const std::uint8_t* rgba, int width, int height, const char* calls, std::uint32_t seed) {
  return Guarded([&] {
    std::vector<EffectCall> chain = ParseCalls(calls);
    TQuibrel control;
    std::vector<std::uint8_t> alpha;
    ReadRgba(rgba, width, height, control.Picture.Bitmap(), &alpha);
    TPictureArguments pictures(chain);
    RandSeed = seed;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      pictures.Bound(i).Apply(control, alpha);
      pictures.Release(i);
    }
    result.seed = RandSeed;
    WriteRgba(control.Picture.Bitmap(), alpha);
  });
}

const std::uint8_t* qb_result_pixels() { return result.rgba.data(); }
int qb_result_width() { return result.width; }
int qb_result_height() { return result.height; }
std::uint32_t qb_result_seed() { return result.seed; }
void qb_release_result() { std::vector<std::uint8_t>().swap(result.rgba); }
const char* qb_error() { return result.error.c_str(); }
const char* qb_error_kind() { return result.error_kind.c_str(); }

}  // extern "C"
