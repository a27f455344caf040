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
//   comes back opaque. An opaque picture has no plane to move.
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

#include "component/pixel_planes.h"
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

// RGBA to the bitmap's BGR and the alpha plane, 16 pixels at a time: the
// four channels gathered by byte shuffles, the colours stored as pixel
// planes. Returns how many pixels of the row it did.
int ReadRgbaSimd128(const std::uint8_t* source, std::uint8_t* row, std::uint8_t* alpha, int width) {
  const PlaneLookups lookups = ReadPlaneLookups();
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const std::uint8_t* s = source + 4 * std::size_t(x);
    const v128_t p0 = wasm_v128_load(s), p1 = wasm_v128_load(s + 16);
    const v128_t p2 = wasm_v128_load(s + 32), p3 = wasm_v128_load(s + 48);
    // Red then green, and blue then alpha, of pixels 0 … 7 and of 8 … 15.
    const v128_t rg_low = wasm_i8x16_shuffle(p0, p1, 0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const v128_t rg_high = wasm_i8x16_shuffle(p2, p3, 0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const v128_t ba_low = wasm_i8x16_shuffle(p0, p1, 2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
    const v128_t ba_high = wasm_i8x16_shuffle(p2, p3, 2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
    const v128_t red = wasm_i8x16_shuffle(rg_low, rg_high, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    const v128_t green = wasm_i8x16_shuffle(rg_low, rg_high, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
    const v128_t blue = wasm_i8x16_shuffle(ba_low, ba_high, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    StorePixelPlanes(row + 3 * std::size_t(x), {{blue, green, red}}, lookups);
    if (alpha)
      wasm_v128_store(alpha + x, wasm_i8x16_shuffle(ba_low, ba_high, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28,
                                                    29, 30, 31));
  }
  return x;
}

void ReadRgba(const std::uint8_t* rgba, int width, int height, TBitmap& bitmap, std::vector<std::uint8_t>* alpha) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(width, height);
  if (alpha) alpha->resize(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    const std::uint8_t* source = rgba + 4 * std::size_t(width) * std::size_t(y);
    std::uint8_t* alpha_row = alpha ? alpha->data() + std::size_t(width) * std::size_t(y) : nullptr;
    for (int x = ReadRgbaSimd128(source, row, alpha_row, width); x < width; ++x) {
      row[3 * x] = source[4 * x + 2];
      row[3 * x + 1] = source[4 * x + 1];
      row[3 * x + 2] = source[4 * x];
      if (alpha_row) alpha_row[x] = source[4 * x + 3];
    }
  }
}

// Whether every alpha is 255 (one pass the compiler vectorises).
bool Opaque(const std::vector<std::uint8_t>& alpha) {
  std::uint8_t all = 255;
  for (const std::uint8_t a : alpha) all &= a;
  return all == 255;
}

// The bitmap's BGR and the alpha plane (or 255) to RGBA, 16 pixels at a
// time: the colours read as pixel planes, the four channels interleaved by
// byte shuffles. Returns how many pixels of the row it did.
int WriteRgbaSimd128(const std::uint8_t* row, const std::uint8_t* alpha, std::uint8_t* target, int width) {
  const PlaneLookups lookups = ReadPlaneLookups();
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const PixelPlanes p = LoadPixelPlanes(row + 3 * std::size_t(x), lookups);
    const v128_t a = alpha ? wasm_v128_load(alpha + x) : wasm_i8x16_splat(std::int8_t(-1));
    const v128_t &blue = p.plane[0], &green = p.plane[1], &red = p.plane[2];
    // Red and green in pairs, and blue and alpha, for pixels 0 … 7 and 8 … 15.
    const v128_t rg_low = wasm_i8x16_shuffle(red, green, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const v128_t rg_high = wasm_i8x16_shuffle(red, green, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    const v128_t ba_low = wasm_i8x16_shuffle(blue, a, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const v128_t ba_high = wasm_i8x16_shuffle(blue, a, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    std::uint8_t* t = target + 4 * std::size_t(x);
    wasm_v128_store(t, wasm_i8x16_shuffle(rg_low, ba_low, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23));
    wasm_v128_store(t + 16, wasm_i8x16_shuffle(rg_low, ba_low, 8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31));
    wasm_v128_store(t + 32, wasm_i8x16_shuffle(rg_high, ba_high, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23));
    wasm_v128_store(t + 48, wasm_i8x16_shuffle(rg_high, ba_high, 8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31));
  }
  return x;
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
    const std::uint8_t* alpha_row = keeps_alpha ? alpha.data() + std::size_t(width) * std::size_t(y) : nullptr;
    for (int x = WriteRgbaSimd128(row, alpha_row, target, width); x < width; ++x) {
      target[4 * x] = row[3 * x + 2];
      target[4 * x + 1] = row[3 * x + 1];
      target[4 * x + 2] = row[3 * x];
      target[4 * x + 3] = alpha_row ? alpha_row[x] : 255;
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
    // An opaque picture comes back opaque without an alpha plane to move.
    if (Opaque(alpha)) alpha.clear();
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
