#include "bench/inputs.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>

#include "quibrel/effects.h"
#include "quibrel/picture_file.h"

namespace qb::bench {

namespace fs = std::filesystem;

namespace {

constexpr int kLargeWidth = 6000;
constexpr int kLargeHeight = 4000;

// The stored pictures the effect table's examples name, replaced by the
// pictures of the size being measured.
constexpr const char* kStoredOverlay = "demo/pictures/overlay-204x153.bmp";
constexpr const char* kStoredTexture = "demo/pictures/texture-64x64.bmp";

std::string Replace(std::string text, const std::string& placeholder, const std::string& value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
  return text;
}

// Source positions of a bilinear enlargement along one axis: for each target
// index, the two source indices and the weight of the second in 1/256.
struct Taps {
  std::vector<int> first, second, weight;
};

Taps BilinearTaps(int source_size, int target_size) {
  Taps taps;
  for (int i = 0; i < target_size; ++i) {
    const double at = std::clamp((i + 0.5) * source_size / target_size - 0.5, 0.0, source_size - 1.0);
    const int first = int(at);
    taps.first.push_back(first);
    taps.second.push_back(std::min(first + 1, source_size - 1));
    taps.weight.push_back(int((at - first) * 256 + 0.5));
  }
  return taps;
}

// Enlarges `source` to width × height, each byte interpolated bilinearly
// between the four nearest source pixels with pixel centres aligned.
void EnlargeBilinear(const TBitmap& source, TBitmap& target, int width, int height) {
  const Taps xs = BilinearTaps(source.Width(), width), ys = BilinearTaps(source.Height(), height);
  target.SetSize(width, height);
  target.SetPixelFormat(TPixelFormat::pf24bit);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* top = source.ScanLine(ys.first[std::size_t(y)]);
    const std::uint8_t* bottom = source.ScanLine(ys.second[std::size_t(y)]);
    const int wy = ys.weight[std::size_t(y)];
    std::uint8_t* out = target.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const int a = 3 * xs.first[std::size_t(x)], b = 3 * xs.second[std::size_t(x)], wx = xs.weight[std::size_t(x)];
      for (int c = 0; c < 3; ++c) {
        const int upper = top[a + c] * (256 - wx) + top[b + c] * wx;
        const int lower = bottom[a + c] * (256 - wx) + bottom[b + c] * wx;
        out[3 * x + c] = std::uint8_t((upper * (256 - wy) + lower * wy + 32768) >> 16);
      }
    }
  }
}

// Writes the file through a temporary beside it, so an interrupted run
// never leaves a half-written picture in the cache.
void WriteFile(const fs::path& path, const std::string& bytes) {
  const fs::path temp = path.string() + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out.flush()) throw EPictureError("cannot write " + temp.string());
  }
  fs::rename(temp, path);
}

struct CachedFile {
  fs::path path;
  TPictureFormat format;
};

// Writes `source`, enlarged to the large size, into each of `files` (JPEGs
// at quality 95), unless all of them are already there.
void CacheEnlarged(const fs::path& source, std::initializer_list<CachedFile> files) {
  if (std::all_of(files.begin(), files.end(), [](const CachedFile& f) { return fs::exists(f.path); })) return;
  TBitmap original, large;
  LoadPicture(source.string(), original);
  EnlargeBilinear(original, large, kLargeWidth, kLargeHeight);
  for (const CachedFile& f : files) WriteFile(f.path, EncodePicture(large, f.format, 95));
}

}  // namespace

PictureSet SmallPictures(const fs::path& source_dir) {
  const fs::path stored = source_dir / "demo" / "pictures";
  return {"204x153", stored / "original-204x153.bmp", stored / "original-204x153.bmp", stored / "overlay-204x153.bmp"};
}

PictureSet LargePictures(const fs::path& source_dir, const fs::path& cache_dir) {
  const std::string size = std::to_string(kLargeWidth) + "x" + std::to_string(kLargeHeight);
  const fs::path test_pictures = source_dir / "tests" / "data" / "pictures";
  PictureSet set{size, cache_dir / ("photo-" + size + ".bmp"), cache_dir / ("photo-" + size + ".jpg"),
                 cache_dir / ("overlay-" + size + ".jpg")};
  fs::create_directories(cache_dir);
  CacheEnlarged(test_pictures / "coffee-600x400.jpg",
                {{set.photo, TPictureFormat::Bmp}, {set.cli_photo, TPictureFormat::Jpeg}});
  CacheEnlarged(test_pictures / "chelsea-451x300.png", {{set.overlay, TPictureFormat::Jpeg}});
  return set;
}

fs::path TexturePath(const fs::path& source_dir) { return source_dir / "demo" / "pictures" / "texture-64x64.bmp"; }

std::vector<BenchCall> RepresentativeCalls(const PictureSet& pictures, const fs::path& texture) {
  std::vector<BenchCall> calls;
  for (const EffectDecl& effect : Effects()) {
    std::string text = EffectCall{&effect, effect.DefaultArguments()}.Text();
    text = Replace(Replace(text, kStoredOverlay, pictures.overlay.string()), kStoredTexture, texture.string());
    calls.push_back({effect.name, text});
  }
  return calls;
}

}  // namespace qb::bench
