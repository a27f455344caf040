// Times every effect of the `quibrel` tool's effect table on the stored
// 204 × 153 photograph and on a 6000 × 4000 one, beside a plain copy of the
// same picture's bytes (the memory-bandwidth floor).
//
// Every timed call starts from the same picture with pixels of its own: the
// picture is restored with Assign and unshared outside the timed region, so
// the copy that a first write to a shared picture costs is never counted
// (effects that build a temporary and assign it back never pay that copy, so
// counting it would favour them). The generator is reset to seed 0 before
// each call. Only the effect call itself is timed (manual time); allocations
// and releases of the effect's own temporaries are part of it.
//
// Besides Google Benchmark's flags:
//   --qb_cache=DIR     where the 6000 × 4000 pictures are made and kept
//   --qb_print_calls   prepare the pictures, print the pictures and the
//                      representative call of every effect on the large
//                      picture (tab-separated), and exit
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include "bench/inputs.h"
#include "component/blend.h"
#include "quibrel/component.h"
#include "quibrel/effects.h"
#include "quibrel/picture_file.h"

namespace qb::bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Everything one picture size is timed with; lives until the process ends.
struct Workload {
  PictureSet pictures;
  TBitmap photo;
  TBitmap overlay;
  std::vector<EffectCall> calls;
  // The Gaussian blur at its largest amount, 41 passes, as the window's
  // scroll bar can ask for it.
  EffectCall longest_blur = ParseEffectCall("GaussianBlur:40");
};

std::size_t PictureBytes(const TBitmap& bitmap) { return std::size_t(bitmap.Width()) * std::size_t(bitmap.Height()) * 3; }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Gives `bitmap` a private copy of `source`'s pixels, so the next write
// through it copies nothing.
void AssignUnshared(TBitmap& bitmap, const TBitmap& source) {
  bitmap.Assign(source);
  bitmap.ScanLine(0);
}

// Plain copies of a picture's bytes into a buffer that is already mapped.
class PlainCopy {
 public:
  explicit PlainCopy(const TBitmap& photo) : copy_(PictureBytes(photo)) {}

  // The seconds one copy of `picture` (of the photograph's size) takes.
  double Time(const TBitmap& picture) {
    const std::uint8_t* bytes = picture.ScanLine(0);
    const auto start = Clock::now();
    std::memcpy(copy_.data(), bytes, copy_.size());
    benchmark::DoNotOptimize(copy_.data());
    benchmark::ClobberMemory();
    return Seconds(Clock::now() - start);
  }

  std::size_t Bytes() const { return copy_.size(); }

 private:
  std::vector<std::uint8_t> copy_;
};

void TimeCopy(benchmark::State& state, const TBitmap& photo) {
  PlainCopy copy(photo);
  for (auto _ : state) state.SetIterationTime(copy.Time(photo));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(copy.Bytes()));
}

// Times `call` on `picture` in every iteration, after `prepare` has made it a
// fresh copy of the photograph, and between the two a plain copy of that
// fresh picture, whose mean time is reported as the counter copy_seconds:
// the memory speed at the moments the effect ran, in the same cache state
// (the picture just written, its tail still cached), which the effect's
// ratio to a copy is taken from.
template <class Prepare, class Call>
void TimeBesideCopies(benchmark::State& state, const TBitmap& photo, const TBitmap& picture, const Prepare& prepare,
                      const Call& call) {
  PlainCopy copy(photo);
  double copy_seconds = 0;
  for (auto _ : state) {
    prepare();
    copy_seconds += copy.Time(picture);
    const auto start = Clock::now();
    call();
    state.SetIterationTime(Seconds(Clock::now() - start));
  }
  state.counters["copy_seconds"] = benchmark::Counter(copy_seconds, benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(PictureBytes(photo)));
}

// One effect call of the table on a fresh copy of the photograph.
void TimeEffect(benchmark::State& state, const TBitmap& photo, const EffectCall& call) {
  TQuibrel control;
  TimeBesideCopies(
      state, photo, control.Picture.Bitmap(),
      [&] {
        AssignUnshared(control.Picture.Bitmap(), photo);
        RandSeed = 0;
      },
      [&] { call.Apply(control); });
}

// The mask blend that ends every frame, alone, as the frames run it: the
// photograph blended toward a material (the overlay photograph) through a
// mask (the photograph's own luminance), and the composite blended back into
// the photograph at 50 percent, in the photograph's rows.
void TimeFrameMaskBlend(benchmark::State& state, const TBitmap& photo, const TBitmap& overlay_photo) {
  TBitmap picture, material, mask;
  AssignUnshared(material, overlay_photo);
  AssignUnshared(mask, photo);
  TimeBesideCopies(
      state, photo, picture, [&] { AssignUnshared(picture, photo); },
      [&] { FrameBlendInto(picture, material, mask, 50); });
}

std::unique_ptr<Workload> Load(const PictureSet& pictures, const fs::path& texture) {
  auto w = std::make_unique<Workload>();
  w->pictures = pictures;
  LoadPicture(pictures.photo.string(), w->photo);
  LoadPicture(pictures.overlay.string(), w->overlay);
  for (const BenchCall& c : RepresentativeCalls(pictures, texture)) {
    w->calls.push_back(ParseEffectCall(c.text));
    w->calls.back().LoadBitmaps();
  }
  return w;
}

void Register(const Workload& w) {
  const std::string size = "/" + w.pictures.label;
  auto add = [](const std::string& name, auto fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  add("Copy" + size, [&w](benchmark::State& s) { TimeCopy(s, w.photo); });
  for (const EffectCall& call : w.calls)
    add(call.effect->name + size, [&w, &call](benchmark::State& s) { TimeEffect(s, w.photo, call); });
  add("GaussianBlur41Passes" + size, [&w](benchmark::State& s) { TimeEffect(s, w.photo, w.longest_blur); });
  add("FrameMaskBlend" + size, [&w](benchmark::State& s) { TimeFrameMaskBlend(s, w.photo, w.overlay); });
}

void PrintCalls(const PictureSet& pictures, const fs::path& texture) {
  std::cout << "photo\t" << pictures.photo.string() << "\n"
            << "cli_photo\t" << pictures.cli_photo.string() << "\n"
            << "overlay\t" << pictures.overlay.string() << "\n"
            << "texture\t" << texture.string() << "\n";
  for (const BenchCall& c : RepresentativeCalls(pictures, texture)) std::cout << "call\t" << c.effect << "\t" << c.text << "\n";
}

struct Options {
  fs::path cache_dir = QB_BENCH_CACHE_DIR;
  bool print_calls = false;
};

// Takes this program's own flags out of the arguments Google Benchmark left.
bool ParseOwnFlags(int argc, char** argv, Options& options) {
  constexpr std::string_view kCache = "--qb_cache=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.starts_with(kCache)) {
      options.cache_dir = std::string(a.substr(kCache.size()));
    } else if (a == "--qb_print_calls") {
      options.print_calls = true;
    } else {
      std::cerr << "quibrel-bench: unknown argument '" << a << "'\n";
      return false;
    }
  }
  return true;
}

int Main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Options options;
  if (!ParseOwnFlags(argc, argv, options)) return 2;
  const fs::path source_dir = QB_SOURCE_DIR;
  const fs::path texture = TexturePath(source_dir);
  const PictureSet large = LargePictures(source_dir, options.cache_dir);
  if (options.print_calls) return PrintCalls(large, texture), 0;

  const std::unique_ptr<Workload> workloads[] = {Load(SmallPictures(source_dir), texture), Load(large, texture)};
  for (const auto& w : workloads) Register(*w);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace

}  // namespace qb::bench

int main(int argc, char** argv) {
  try {
    return qb::bench::Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "quibrel-bench: " << e.what() << "\n";
    return 1;
  }
}
