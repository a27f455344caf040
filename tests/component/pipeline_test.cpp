#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "component/fit.h"
#include "quibrel/pipeline.h"
#include "test_support.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using test::MakeNoise;
using test::SamePixels;

std::vector<EffectCall> Calls(std::initializer_list<const char*> texts) {
  std::vector<EffectCall> calls;
  for (const char* text : texts) calls.push_back(ParseEffectCall(text));
  return calls;
}

TPictureFile Loaded(const std::string& path) {
  TPictureFile file;
  LoadPicture(path, file);
  return file;
}

// A picture of noise with an alpha plane of its own noise, so that each
// pixel's alpha tells where the pixel came from.
TPictureFile NoiseWithAlpha(int width, int height) {
  TPictureFile file;
  MakeNoise(file.bitmap, width, height, 3);
  TBitmap alpha;
  MakeNoise(alpha, width, height, 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) file.alpha.push_back(alpha.ScanLine(y)[3 * x]);
  return file;
}

std::uint8_t AlphaAt(const TPictureFile& file, int x, int y) {
  return file.alpha[std::size_t(y) * std::size_t(file.bitmap.Width()) + std::size_t(x)];
}

class PipelineTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quibrel-pipeline-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // `file` saved as `name` in the test's folder; its path.
  std::string Saved(const std::string& name, const TPictureFile& file) const {
    SavePicture(Path(name), file);
    return Path(name);
  }
  std::string Saved(const std::string& name, const TBitmap& bitmap) const {
    SavePicture(Path(name), bitmap);
    return Path(name);
  }

  fs::path dir_;
};

// Each pixel's alpha goes where the calls move the pixel, and stays put
// under calls that only change colours.
TEST_F(PipelineTest, AlphaTravelsWithItsPixelThroughMirrors) {
  const TPictureFile original = NoiseWithAlpha(7, 5);
  const std::string input = Saved("in.png", original);
  const int w = 7, h = 5;
  const struct {
    std::initializer_list<const char*> calls;
    int (*from_x)(int x, int w);
    int (*from_y)(int y, int h);
    bool inverted;
  } cases[] = {
      {{"horizontalmirror"}, [](int x, int) { return x; }, [](int y, int h) { return h - 1 - y; }, false},
      {{"verticalmirror"}, [](int x, int w) { return w - 1 - x; }, [](int y, int) { return y; }, false},
      {{"verticalmirror", "invert", "horizontalmirror"}, [](int x, int w) { return w - 1 - x; },
       [](int y, int h) { return h - 1 - y; }, true},
      {{"invert"}, [](int x, int) { return x; }, [](int y, int) { return y; }, true},
  };
  for (const auto& c : cases) {
    RunFile(TRunSource::File(input), TRunTarget::File(Path("out.png")), Calls(c.calls));
    const TPictureFile out = Loaded(Path("out.png"));
    ASSERT_EQ(out.alpha.size(), original.alpha.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sx = c.from_x(x, w), sy = c.from_y(y, h);
        ASSERT_EQ(AlphaAt(out, x, y), AlphaAt(original, sx, sy)) << *c.calls.begin() << " at " << x << "," << y;
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(out.bitmap.ScanLine(y)[3 * x + k],
                    std::uint8_t(c.inverted ? 255 - original.bitmap.ScanLine(sy)[3 * sx + k]
                                            : original.bitmap.ScanLine(sy)[3 * sx + k]))
              << x << "," << y;
      }
  }
}

// --fit gives the window's fitted picture, and the alpha stretched exactly
// as the pixels were before they were softened.
TEST_F(PipelineTest, FitGivesTheWindowsPictureWithItsAlpha) {
  // Blocks of 2 × 2 pixels, each pixel's alpha its blue byte: halving
  // picks one pixel of each block, whichever the stretch takes.
  TPictureFile file;
  TBitmap blocks;
  MakeNoise(blocks, 204, 153, 5);
  file.bitmap.SetSize(408, 306);
  for (int y = 0; y < 306; ++y)
    for (int x = 0; x < 408; ++x) {
      for (int k = 0; k < 3; ++k) file.bitmap.ScanLine(y)[3 * x + k] = blocks.ScanLine(y / 2)[3 * (x / 2) + k];
      file.alpha.push_back(blocks.ScanLine(y / 2)[3 * (x / 2)]);
    }
  const std::string input = Saved("big.png", file);
  TRunOptions options;
  options.fit = true;
  RunFile(TRunSource::File(input), TRunTarget::File(Path("fitted.png")), {}, options);

  const TPictureFile out = Loaded(Path("fitted.png"));
  TQuibrel window;
  TBitmap loaded;
  LoadPicture(input, loaded);
  FitPicture(window, loaded);
  EXPECT_TRUE(SamePixels(out.bitmap, window.Picture.Bitmap()));
  ASSERT_EQ(out.alpha.size(), std::size_t(204 * 153));
  for (int y = 0; y < 153; ++y)
    for (int x = 0; x < 204; ++x) ASSERT_EQ(AlphaAt(out, x, y), blocks.ScanLine(y)[3 * x]) << x << "," << y;
}

// The ICC profile and EXIF travel to the output unless the save options
// strip them; the load options decide whether the picture is turned upright.
TEST_F(PipelineTest, MetadataIsKeptOrStripped) {
  TPictureFile file;
  MakeNoise(file.bitmap, 6, 4, 6);
  file.icc_profile = test::MakeIccProfile();
  file.exif = test::MakeExif(6, false);  // stored turned: 90 degrees clockwise makes it upright
  const std::string input = Saved("in.png", file);
  for (const bool keep : {true, false}) {
    for (const bool upright : {true, false}) {
      SCOPED_TRACE(std::string(keep ? "kept" : "stripped") + (upright ? ", turned upright" : ", as stored"));
      TRunOptions options;
      options.save.keep_metadata = keep;
      options.load.auto_orient = upright;
      RunFile(TRunSource::File(input), TRunTarget::File(Path("out.png")), {}, options);
      TPictureFile out;
      LoadPicture(Path("out.png"), out, {.auto_orient = false});
      EXPECT_EQ(out.icc_profile, keep ? file.icc_profile : std::vector<std::uint8_t>());
      EXPECT_EQ(out.exif.empty(), !keep);
      EXPECT_EQ(out.orientation, keep && !upright ? 6 : 1);
      EXPECT_EQ(out.bitmap.Width(), upright ? 4 : 6);
    }
  }
}

// A stream target gets the bytes a file target writes, and a source that
// decodes bytes it holds reads as the file does.
TEST_F(PipelineTest, StreamsGiveTheFilesBytes) {
  const std::string input = Saved("in.png", NoiseWithAlpha(40, 30));
  const std::vector<EffectCall> calls = Calls({"spray:5", "verticalmirror"});
  RunFile(TRunSource::File(input), TRunTarget::File(Path("out.png")), calls);
  const std::vector<std::uint8_t> bytes = test::ReadBytes(input);
  const TRunSource held{"held bytes", [&](TPictureFile& file, const TLoadOptions& options) {
                          DecodePicture(bytes, file, options);
                        }};
  std::string streamed;
  RunFile(held, TRunTarget::Stream(TPictureFormat::Png, "the sink", [&](const std::string& b) { streamed = b; }),
          calls);
  EXPECT_EQ(test::AsBytes(streamed), test::ReadBytes(Path("out.png")));
}

// Every run starts the generator at its seed, whatever ran before it on
// the thread; a different seed gives different pixels.
TEST_F(PipelineTest, EachRunStartsTheGeneratorAtItsSeed) {
  const std::string input = Saved("in.bmp", NoiseWithAlpha(30, 20).bitmap);
  const std::vector<EffectCall> calls = Calls({"spray:5"});
  const auto run = [&](std::uint32_t seed, const char* name) {
    TRunOptions options;
    options.seed = seed;
    RunFile(TRunSource::File(input), TRunTarget::File(Path(name)), calls, options);
    return test::ReadBytes(Path(name));
  };
  const std::vector<std::uint8_t> first = run(0, "a.bmp");
  RandSeed = 12345;
  EXPECT_EQ(run(0, "b.bmp"), first);
  EXPECT_NE(run(1, "c.bmp"), first);
}

// The status hook hears each step in order, in the tool's words.
TEST_F(PipelineTest, StatusTellsEachStep) {
  const std::string input = Saved("in.bmp", NoiseWithAlpha(8, 8).bitmap);
  std::vector<std::string> heard;
  TRunOptions options;
  options.status = [&](const std::string& step) { heard.push_back(step); };
  RunFile(TRunSource::File(input), TRunTarget::File(Path("out.bmp")), Calls({"invert", "horizontalmirror"}), options);
  EXPECT_EQ(heard, (std::vector<std::string>{"reading '" + input + "'", "invert (1 of 2)", "horizontalmirror (2 of 2)",
                                             "writing '" + Path("out.bmp") + "'"}));
}

// Each failure names its step and file, is of the kind its step gives,
// and leaves the target as it was; a picture the target's format cannot
// hold is refused before any call runs.
TEST_F(PipelineTest, FailuresNameTheStepAndLeaveTheTarget) {
  const std::string input = Saved("in.bmp", NoiseWithAlpha(8, 8).bitmap);
  TBitmap wide(65501, 1), tall(1, 16384);
  const std::string wide_input = Saved("wide.bmp", wide), tall_input = Saved("tall.bmp", tall);
  const std::string out = Path("out.jpg");
  const struct {
    std::string source;
    std::vector<EffectCall> calls;
    std::string message;
    bool effect_error;
    std::string target = "out.jpg";
  } cases[] = {
      {Path("missing.png"), {}, "cannot read '" + Path("missing.png") + "': No such file or directory", false},
      {input, Calls({"invert", "customfilter:1,1,1,1,1,1,1,1,1,0"}), "CustomFilter failed: division by zero: the convolution divisor is 0", true},
      {input, {ParseEffectCall("alphablend:" + Path("gone.png") + ",40")},
       "AlphaBlend: cannot read '" + Path("gone.png") + "': No such file or directory", false},
      {wide_input, Calls({"invert"}),
       "cannot write '" + out + "': JPEG: picture of 65501 x 1 pixels is too large (at most 65500 pixels on a side)",
       false},
      {tall_input, Calls({"invert"}),
       "cannot write '" + Path("out.webp") +
           "': WebP: picture of 1 x 16384 pixels is too large (at most 16383 pixels on a side)",
       false, "out.webp"},
  };
  for (const auto& c : cases) {
    const std::string target = Path(c.target);
    std::ofstream(target) << "precious";
    int calls_run = 0;
    TRunOptions options;
    options.status = [&](const std::string& step) { calls_run += step.find(" of ") != std::string::npos; };
    try {
      RunFile(TRunSource::File(c.source), TRunTarget::File(target), c.calls, options);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const EQuibrelError& e) {
      EXPECT_TRUE(c.effect_error);
      EXPECT_EQ(e.what(), c.message);
    } catch (const EPictureError& e) {
      EXPECT_FALSE(c.effect_error);
      EXPECT_EQ(e.what(), c.message);
    }
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "precious") << c.message;
    if (c.source == wide_input || c.source == tall_input) {
      EXPECT_EQ(calls_run, 0);
    }
  }
  EXPECT_THROW(TRunTarget::File(Path("out.gif")), EPictureError);
}

// WebP's side limit, checked before the work, is the only bound on its size
// (a lossy picture of 16383 x 16383 can hold its macroblocks' modes, about
// 3.5 bits each at the least, in 450 KiB of the first partition's 512): a
// picture of the longest side is written, lossy and lossless.
TEST_F(PipelineTest, WebPIsWrittenUpToItsLongestSide) {
  TBitmap long_side;
  MakeNoise(long_side, 16383, 2, 5);
  const std::string input = Saved("long.bmp", long_side);
  for (const bool lossless : {false, true}) {
    TRunOptions options;
    options.save.lossless = lossless;
    RunFile(TRunSource::File(input), TRunTarget::File(Path("long.webp")), Calls({"invert"}), options);
    const TPictureFile written = Loaded(Path("long.webp"));
    EXPECT_EQ(written.bitmap.Width(), 16383);
    EXPECT_EQ(written.bitmap.Height(), 2);
  }
}

// Each file is read once: a file changed on the disk after its first call
// read it leaves the later calls seeing it as it was, and every call still
// gets the picture as read, whatever an earlier call did to its own copy.
TEST_F(PipelineTest, PictureArgumentsAreReadOnceAndGivenAsRead) {
  TBitmap small, other;
  MakeNoise(small, 50, 30, 9);
  MakeNoise(other, 50, 30, 10);
  const std::string picture = Saved("small.bmp", small);
  const std::string input = Saved("in.bmp", NoiseWithAlpha(80, 60).bitmap);
  std::vector<EffectCall> chain;
  for (const std::string& text : std::vector<std::string>{"alphablend:" + picture + ",40",
                                                          "addbitmapframe:" + picture + ",12,80,gsRoundRect,true",
                                                          "invert", "tilebitmap:" + picture})
    chain.push_back(ParseEffectCall(text));

  TQuibrel expected;
  LoadPicture(input, expected.Picture.Bitmap());
  for (const EffectCall& call : chain) {
    EffectCall own = call;
    own.LoadBitmaps();
    own.Apply(expected);
  }

  TRunOptions options;
  options.status = [&](const std::string& step) {
    if (step.rfind("addbitmapframe", 0) == 0) SavePicture(picture, other);
  };
  RunFile(TRunSource::File(input), TRunTarget::File(Path("out.bmp")), chain, options);
  TBitmap out;
  LoadPicture(Path("out.bmp"), out);
  EXPECT_TRUE(SamePixels(out, expected.Picture.Bitmap()));

  // Read beforehand for many runs, from many threads: the file is not
  // needed again.
  SavePicture(picture, small);
  TPictureArguments pictures(chain);
  pictures.ReadAll();
  fs::remove(picture);
  std::vector<std::thread> runs;
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
    runs.emplace_back([&, name] { RunFile(TRunSource::File(input), TRunTarget::File(Path(name)), pictures); });
  for (std::thread& run : runs) run.join();
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
    LoadPicture(Path(name), out);
    EXPECT_TRUE(SamePixels(out, expected.Picture.Bitmap())) << name;
  }
}

// Two inputs may not write one output, whichever folders they come from
// and whatever extension the output takes.
TEST(OutputPathsTest, TwoInputsMayNotWriteOneOutput) {
  const std::vector<std::string> distinct = {"a/x.png", "b/y.png", "z.jpg"};
  EXPECT_EQ(OutputPathsIn("out", distinct), (std::vector<std::string>{"out/x.png", "out/y.png", "out/z.jpg"}));
  EXPECT_EQ(OutputPathsIn("out/", distinct, "bmp"), (std::vector<std::string>{"out/x.bmp", "out/y.bmp", "out/z.bmp"}));
  const struct {
    std::vector<std::string> inputs;
    std::string extension, message;
  } clashes[] = {
      {{"a/x.png", "b/y.png", "b/x.png"}, "", "'a/x.png' and 'b/x.png' would both be written to 'out/x.png'"},
      {{"x.jpg", "x.tif"}, "png", "'x.jpg' and 'x.tif' would both be written to 'out/x.png'"},
      {{"x.png", "x.png"}, "", "'x.png' and 'x.png' would both be written to 'out/x.png'"},
  };
  for (const auto& c : clashes) {
    try {
      OutputPathsIn("out", c.inputs, c.extension);
      ADD_FAILURE() << c.message;
    } catch (const EArgumentError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace qb
