#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "component/fit.h"
#include "graphics/codecs.h"
#include "graphics/quoted.h"
#include "quibrel/component.h"
#include "quibrel/effects.h"
#include "quibrel/picture_file.h"
#include "test_support.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using test::MakeNoise;
using test::SamePixels;
using test::StoredPicturePath;

struct Outcome {
  int status;
  std::string err, out;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An 8-bit RLE BMP of width × height whose data ends at once, so the whole
// picture is palette colour 0: a few bytes for a picture of any size.
std::string RleBmp(std::uint32_t width, std::uint32_t height) {
  std::string bmp(54 + 8 + 2, '\0');
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = char(v >> (8 * i));
  };
  bmp[0] = 'B', bmp[1] = 'M';
  put32(10, 54 + 8);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  bmp[26] = 1, bmp[28] = 8, bmp[30] = 1;  // one plane, 8 bits, RLE8
  put32(46, 2);
  bmp[54] = 40, bmp[55] = 80, bmp[56] = 120;
  bmp[63] = 1;  // end of bitmap
  return bmp;
}

class CliTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quibrel-cli-XXXXXX";
    dir_ = mkdtemp(pattern);
    input_ = (dir_ / "in.bmp").string();
    fs::copy_file(StoredPicturePath("original-204x153.bmp"), input_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the tool through the shell, after `shell_setup` (e.g. a ulimit).
  Outcome Run(const std::vector<std::string>& args, const std::string& shell_setup = "") {
    std::string cmd = shell_setup + Quote(QB_CLI_PATH);
    for (const auto& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote((dir_ / "stdout").string()) + " 2>" + Quote((dir_ / "stderr").string());
    const int raw = std::system(cmd.c_str());
    Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(dir_ / "stderr"), ReadAll(dir_ / "stdout")};
    fs::remove(dir_ / "stdout");
    fs::remove(dir_ / "stderr");
    return o;
  }
  // Runs a shell command on a terminal that script(1) gives it, and returns
  // what the command wrote there.
  std::string RunUnderTerminal(const std::string& command) {
    const std::string typescript = Path("typescript");
    const std::string cmd = "script -qfec " + Quote(command) + " /dev/null </dev/null >" + Quote(typescript);
    EXPECT_EQ(std::system(cmd.c_str()), 0) << command;
    const std::string typed = ReadAll(typescript);
    fs::remove(typescript);
    return typed;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  std::string input_;
};

TEST_F(CliTest, AppliesEffectsInOrderLikeTheComponent) {
  ASSERT_EQ(Run({input_, Path("out.bmp"), "Sharpen", "contrast:40", "CHANGERGB:-5,+7,300"}).status, 0);
  TQuibrel expected;
  LoadPicture(input_, expected.Picture.Bitmap());
  expected.qb_Sharpen();
  expected.qb_Contrast(40);
  expected.qb_ChangeRgb(-5, 7, 300);
  TBitmap written;
  LoadPicture(Path("out.bmp"), written);
  EXPECT_TRUE(SamePixels(written, expected.Picture.Bitmap()));
}

TEST_F(CliTest, WritesEachFormatItsExtensionNames) {
  for (const char* name : {"a.png", "b.JPG", "c.jpeg", "d.bmp", "e.webp", "f.tif", "g.TIFF", "h.avif", "i.heic"}) {
    ASSERT_EQ(Run({"--quality", "75", input_, Path(name), "invert"}).status, 0) << name;
    TBitmap b;
    LoadPicture(Path(name), b);
    EXPECT_EQ(b.Width(), 204);
  }
}

TEST_F(CliTest, FitReducesLikeTheWindow) {
  TBitmap big;
  MakeNoise(big, 640, 480, 3);
  std::ofstream(Path("big.bmp"), std::ios::binary) << EncodePicture(big, TPictureFormat::Bmp);
  ASSERT_EQ(Run({"--fit", Path("big.bmp"), Path("fit.png")}).status, 0);
  TBitmap b;
  LoadPicture(Path("fit.png"), b);
  EXPECT_EQ(b.Width(), 204);
  EXPECT_EQ(b.Height(), 153);
}

// Phone pictures in one command: HEIC and AVIF with their EXIF data, shrunk
// to fit the size asked, sharpened and written as JPEG; --resize gives the
// exact size asked.
TEST_F(CliTest, ResizesHeifPicturesInTheBatch) {
  TPictureFile phone;
  MakeNoise(phone.bitmap, 160, 120, 9);
  phone.exif = test::MakeExif(1, false);
  for (const char* name : {"a.avif", "b.heic"})
    std::ofstream(Path(name), std::ios::binary) << EncodePicture(phone, PictureFormatOfName(name));
  ASSERT_EQ(Run({"-o", Path("web"), "--format", "jpg", "--max-size", "40", Path("a.avif"), Path("b.heic"), "--",
                 "sharpen"})
                .status,
            0);
  for (const char* name : {"web/a.jpg", "web/b.jpg"}) {
    TPictureFile read;
    LoadPicture(Path(name), read);
    EXPECT_EQ(read.bitmap.Width(), 40) << name;
    EXPECT_EQ(read.bitmap.Height(), 30) << name;
    EXPECT_EQ(read.exif, phone.exif) << name;
  }
  ASSERT_EQ(Run({"--resize", "7x90", Path("a.avif"), Path("tall.png")}).status, 0);
  TBitmap tall;
  LoadPicture(Path("tall.png"), tall);
  EXPECT_EQ(tall.Width(), 7);
  EXPECT_EQ(tall.Height(), 90);
}

// The effects change the colour of a picture with alpha exactly as of one
// without; the alpha follows the mirrors and --fit and stays as it was
// otherwise.
TEST_F(CliTest, AlphaFollowsTheMirrorsAndFit) {
  TPictureFile big;
  MakeNoise(big.bitmap, 640, 480, 5);
  big.alpha.resize(640 * 480);
  for (std::size_t i = 0; i < big.alpha.size(); ++i) big.alpha[i] = std::uint8_t(i % 640 ^ i / 640);
  std::ofstream(Path("big.png"), std::ios::binary) << EncodePicture(big, TPictureFormat::Png);
  const struct {
    std::vector<std::string> args;
    TPixelMove moves;
  } cases[] = {
      {{"invert", "grayscale"}, TPixelMove::None},
      {{"verticalmirror", "contrast:40"}, TPixelMove::FlipColumns},
      {{"horizontalmirror"}, TPixelMove::FlipRows},
      {{"--fit", "sharpen"}, TPixelMove::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = {Path("big.png"), Path("out.png")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(Run(args).status, 0);
    TQuibrel expected;
    LoadPicture(Path("big.png"), expected.Picture.Bitmap());
    std::vector<std::uint8_t> alpha = big.alpha;
    if (c.args[0] == "--fit") {
      TBitmap loaded;
      loaded.Assign(expected.Picture.Bitmap());
      FitPlane(alpha, 640, 480, FitPicture(expected, loaded));
    }
    for (const std::string& call : c.args)
      if (call != "--fit") ParseEffectCall(call).Apply(expected);
    MovePlane(c.moves, alpha, 640, 480);
    TPictureFile written;
    LoadPicture(Path("out.png"), written);
    EXPECT_TRUE(SamePixels(written.bitmap, expected.Picture.Bitmap()));
    EXPECT_EQ(written.alpha, alpha);
  }
}

// Written to JPEG, a picture with alpha is laid over --background (white
// by default).
TEST_F(CliTest, JpegShowsTheBackgroundWhereThePictureIsTransparent) {
  TPictureFile clear;
  MakeNoise(clear.bitmap, 16, 16, 2);
  clear.alpha.assign(16 * 16, 0);
  std::ofstream(Path("clear.png"), std::ios::binary) << EncodePicture(clear, TPictureFormat::Png);
  const std::pair<std::vector<std::string>, TColor> cases[] = {{{}, clWhite},
                                                               {{"--background", "#00FF00"}, RGB(0, 255, 0)}};
  for (const auto& [options, colour] : cases) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {Path("clear.png"), Path("out.jpg"), "invert"});
    ASSERT_EQ(Run(args).status, 0);
    TBitmap written;
    LoadPicture(Path("out.jpg"), written);
    const std::uint8_t* p = written.ScanLine(7) + 3 * 7;
    EXPECT_NEAR(p[0], GetBValue(colour), 2);
    EXPECT_NEAR(p[1], GetGValue(colour), 2);
    EXPECT_NEAR(p[2], GetRValue(colour), 2);
  }
}

// A JPEG tagged with each orientation comes out upright, equal to the
// tool's output on the same picture already turned upright, with its ICC
// profile and EXIF data (orientation 1); --strip drops them and
// --no-auto-orient keeps the picture and its tag as stored.
TEST_F(CliTest, TurnsJpegUprightAndKeepsItsMetadata) {
  TPictureFile photo;
  MakeNoise(photo.bitmap, 30, 20, 9);
  photo.icc_profile = test::MakeIccProfile();
  const std::string jpeg = EncodePicture(photo, TPictureFormat::Jpeg);
  TPictureFile stored;
  DecodePicture(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()), stored);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::vector<std::uint8_t> tagged =
        test::WithExif(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()), test::MakeExif(orientation, true));
    std::ofstream(Path("tagged.jpg"), std::ios::binary).write(reinterpret_cast<const char*>(tagged.data()),
                                                            std::streamsize(tagged.size()));
    TPictureFile upright;
    upright.bitmap.Assign(stored.bitmap);
    TurnUpright(upright, orientation);
    std::ofstream(Path("upright.png"), std::ios::binary) << EncodePicture(upright, TPictureFormat::Png);
    ASSERT_EQ(Run({Path("tagged.jpg"), Path("a.png"), "findedges:down"}).status, 0);
    ASSERT_EQ(Run({Path("upright.png"), Path("b.png"), "findedges:down"}).status, 0);
    TPictureFile a, b;
    LoadPicture(Path("a.png"), a);
    LoadPicture(Path("b.png"), b);
    EXPECT_TRUE(SamePixels(a.bitmap, b.bitmap));
    for (const char* name : {"a.png", "c.jpg"}) {
      ASSERT_EQ(Run({Path("tagged.jpg"), Path(name)}).status, 0);
      TPictureFile kept;
      LoadPicture(Path(name), kept, {.auto_orient = false});
      EXPECT_EQ(kept.orientation, 1) << name;
      EXPECT_EQ(kept.exif, test::MakeExif(1, true)) << name;
      EXPECT_EQ(kept.icc_profile, photo.icc_profile) << name;
    }
    ASSERT_EQ(Run({"--strip", Path("tagged.jpg"), Path("d.jpg")}).status, 0);
    TPictureFile stripped;
    LoadPicture(Path("d.jpg"), stripped);
    EXPECT_TRUE(stripped.exif.empty() && stripped.icc_profile.empty());
    const Outcome kept_as_stored = Run({"--no-auto-orient", Path("tagged.jpg"), Path("e.png")});
    ASSERT_EQ(kept_as_stored.status, 0) << kept_as_stored.err;
    TPictureFile as_stored;
    LoadPicture(Path("e.png"), as_stored, {.auto_orient = false});
    EXPECT_TRUE(SamePixels(as_stored.bitmap, stored.bitmap));
    EXPECT_EQ(as_stored.orientation, orientation);
  }
}

TEST_F(CliTest, FailuresExitWithTheirStatusAndTouchNothing) {
  std::ofstream(Path("text.txt")) << "not a picture\n";
  const std::string out = Path("out.png");
  std::ofstream(out) << "precious";
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{}, 2, "missing INPUT and OUTPUT"},
      {{input_}, 2, "missing OUTPUT"},
      {{"--bogus", input_, out}, 2, "unknown option"},
      {{input_, Path("out.gif")}, 2, ".gif"},
      {{input_, out, "nosuch"}, 2, "unknown effect 'nosuch'"},
      {{input_, out, "con\ntrast:1"}, 2, "unknown effect 'con\\ntrast'"},
      {{input_, out, "contrast:\x7f"}, 2, "VALUE must be a whole number from -255 to 255 (below -256 bytes move past 127"},
      {{input_, out, "contrast"}, 2, "takes 1 argument"},
      {{input_, out, "contrast:1,2"}, 2, "got 2"},
      {{input_, out, "contrast:x"}, 2, "VALUE"},
      {{input_, out, "contrast:2147483648"}, 2, "VALUE"},
      {{input_, out, "alphablend:" + input_ + ",256"}, 2, "ALPHA"},
      {{"--quality", "0", input_, out}, 2, "--quality"},
      {{"--compression", "zip", input_, out}, 2, "--compression must be none, deflate or lzw, not 'zip'"},
      {{"--background", "greenish", input_, out}, 2, "--background must be a colour"},
      {{"--resize", "100", input_, out}, 2, "--resize must be WxH with whole numbers from 1 to 65535, not '100'"},
      {{"--max-size", "0", input_, out}, 2, "--max-size must be N or WxH"},
      {{"--max-size", "10x", input_, out}, 2, "--max-size must be N or WxH"},
      {{"--max-size", "65536", input_, out}, 2, "--max-size must be N or WxH"},
      {{input_, out, "--background"}, 2, "--background needs a colour"},
      {{Path("missing.bmp"), out}, 1, "missing.bmp"},
      {{Path("text.txt"), out}, 1, "text.txt"},
      {{Path("line\nbreak.bmp"), out}, 1, "line\\nbreak.bmp': No such file or directory"},
      {{input_, out, "customfilter:1,1,1,1,1,1,1,1,1,0"}, 1, "CustomFilter failed: division by zero"},
      {{input_, out, "tilebitmap:" + Path("text.txt")}, 1, "text.txt"},
      {{input_, Path("no/such/dir/out.png")}, 1, "cannot write"},
  };
  for (const Case& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(o.err.rfind("quibrel: ", 0), 0u) << o.err;
    EXPECT_EQ(ReadAll(out), "precious");
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.bmp", "out.png", "text.txt"}));  // no temporaries left behind
}

// A picture over the size limit, a truncated file and a damaged one are
// refused with the file's name and the reason; OUTPUT stays as it was.
TEST_F(CliTest, RefusesOversizedTruncatedAndDamagedPictures) {
  const std::string jpeg = ReadAll(test::DataPath("pictures/coffee-600x400.jpg"));
  const std::string png = ReadAll(test::DataPath("pictures/chelsea-451x300.png"));
  std::string wide_bmp(54, '\0');  // headers only: 70000 x 1 pixels, 24 bits
  for (const auto& [at, value] : std::vector<std::pair<int, int>>{
           {0, 'B'}, {1, 'M'}, {10, 54}, {14, 40}, {18, 0x70}, {19, 0x11}, {20, 0x01}, {22, 1}, {26, 1}, {28, 24}})
    wide_bmp[at] = char(value);
  std::string tall_png = png;
  tall_png.replace(16, 8, std::string("\x00\x00\x4e\x20\x00\x00\x4e\x20", 8));  // 20000 x 20000
  std::string damaged_jpeg = jpeg;
  damaged_jpeg.replace(jpeg.size() / 2, 2, "\xFF\xD9");  // an end-of-picture marker inside the data
  std::string damaged_png = png;
  damaged_png[png.size() / 2] ^= 0x55;  // inside the image data, whose check sum no longer matches
  const struct {
    std::string name, bytes, reason;
  } cases[] = {
      {"wide.bmp", wide_bmp, "BMP: picture of 70000 x 1 pixels is too large (at most 65535 pixels on a side)"},
      {"tall.png", tall_png, "PNG: picture of 20000 x 20000 pixels is too large (at most 150000000 pixels)"},
      {"half.jpg", jpeg.substr(0, jpeg.size() / 2), "JPEG: file is truncated"},
      {"half.png", png.substr(0, png.size() / 2), "PNG: file is truncated"},
      {"damaged.jpg", damaged_jpeg, "JPEG: Corrupt JPEG data: premature end of data segment"},
      {"damaged.png", damaged_png, "PNG: IDAT: CRC error"},
  };
  const std::string out = Path("out.png");
  std::ofstream(out) << "precious";
  for (const auto& c : cases) {
    std::ofstream(Path(c.name), std::ios::binary) << c.bytes;
    const Outcome o = Run({Path(c.name), out, "invert"});
    EXPECT_EQ(o.status, 1) << c.name;
    EXPECT_EQ(o.err, "quibrel: cannot read '" + Path(c.name) + "': " + c.reason + "\n");
    EXPECT_EQ(ReadAll(out), "precious");
    fs::remove(Path(c.name));
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.bmp", "out.png"}));
}

// A full disk, simulated by a file-size limit of 1 KiB, ends the run with
// status 1 and the reason; OUTPUT keeps its old content and no temporary
// file is left behind. The noise picture's PNG and BMP are megabytes, so the
// write fails while the encoder is still at work.
TEST_F(CliTest, FullDiskLeavesOutputAsItWas) {
  TBitmap noise;
  MakeNoise(noise, 1200, 900, 4);
  SavePicture(Path("noise.bmp"), noise);
  for (const std::string& input : {input_, Path("noise.bmp")}) {
    for (const char* name : {"out.png", "out.bmp", "out.jpg"}) {
      SCOPED_TRACE(input + " -> " + name);
      const std::string out = Path(name);
      std::ofstream(out) << "precious";
      const Outcome o = Run({input, out, "invert"}, "ulimit -f 2; ");
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.err, "quibrel: cannot write '" + out + "': " + std::strerror(EFBIG) + "\n");
      EXPECT_EQ(ReadAll(out), "precious");
      EXPECT_EQ(Files(), (std::vector<std::string>{"in.bmp", "noise.bmp", name}));
      fs::remove(out);
    }
  }
}

// Allocations over 200 MB fail: by an address-space limit, or, as
// AddressSanitizer reserves far more address space than that, by its own
// allocation limit, which also reports each failed allocation on a line of
// its own.
#ifdef __SANITIZE_ADDRESS__
constexpr const char* kMemoryLimit = "export ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=200; ";
#else
constexpr const char* kMemoryLimit = "ulimit -v 200000; ";
#endif

// `err` without AddressSanitizer's reports of allocations it refused.
std::string WithoutRefusedAllocations(const std::string& err) {
  std::istringstream lines(err);
  std::string kept, line;
  while (std::getline(lines, line))
    if (line.find("WARNING: AddressSanitizer failed to allocate") == std::string::npos) kept += line + "\n";
  return kept;
}

// A refusal names the file or argument whatever the reason, running out of
// memory included; a picture the output format cannot hold is refused
// before the work.
TEST_F(CliTest, RefusalsNameTheFileOrArgument) {
  std::ofstream(Path("huge.bmp"), std::ios::binary) << RleBmp(12000, 8000);  // 288 MB of pixels
  std::ofstream(Path("wide.bmp"), std::ios::binary) << RleBmp(65501, 1);
  const std::string out = Path("out.jpg");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{Path("huge.bmp"), out}, "cannot read '" + Path("huge.bmp") + "': out of memory"},
      {{input_, out, "alphablend:" + Path("huge.bmp") + ",50"},
       "AlphaBlend: cannot read '" + Path("huge.bmp") + "': out of memory"},
      {{Path("wide.bmp"), out, "invert"},
       "cannot write '" + out + "': JPEG: picture of 65501 x 1 pixels is too large (at most 65500 pixels on a side)"},
      {{"/dev/zero", out}, "cannot read '/dev/zero': not a regular file"},
  };
  for (const auto& c : cases) {
    const Outcome o = Run(c.args, kMemoryLimit);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(WithoutRefusedAllocations(o.err), "quibrel: " + c.message + "\n");
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"huge.bmp", "in.bmp", "wide.bmp"}));
}

// Pictures named by several calls are read once; each call still gets the
// picture as the file holds it, whatever an earlier call did to its copy.
TEST_F(CliTest, PictureArgumentsGiveEveryCallThePictureAsRead) {
  TBitmap small;
  MakeNoise(small, 50, 30, 9);
  std::ofstream(Path("small.bmp"), std::ios::binary) << EncodePicture(small, TPictureFormat::Bmp);
  const std::string blend = "alphablend:" + Path("small.bmp") + ",40";
  ASSERT_EQ(Run({input_, Path("out.bmp"), blend, "addbitmapframe:" + Path("small.bmp") + ",12,80,gsRoundRect,true",
                 blend, "invert", "tilebitmap:" + Path("small.bmp")})
                .status,
            0);
  TQuibrel expected;
  LoadPicture(input_, expected.Picture.Bitmap());
  const auto fresh = [&] {
    TBitmap b;
    LoadPicture(Path("small.bmp"), b);
    return b;
  };
  TBitmap b1 = fresh(), b2 = fresh(), b3 = fresh(), b4 = fresh();
  expected.qb_AlphaBlend(b1, 40);
  expected.qb_AddBitmapFrame(b2, 12, 80, gsRoundRect, true);
  expected.qb_AlphaBlend(b3, 40);
  expected.qb_Invert();
  expected.qb_TileBitmap(expected.Picture.Bitmap(), b4);
  TBitmap written;
  LoadPicture(Path("out.bmp"), written);
  EXPECT_TRUE(SamePixels(written, expected.Picture.Bitmap()));
}

// Replacing an output keeps its permission bits but never setuid, setgid or
// sticky.
TEST_F(CliTest, ReplacedOutputKeepsItsModeWithoutSpecialBits) {
  const std::string out = Path("out.png");
  for (const mode_t mode : {mode_t(0640), mode_t(04755), mode_t(06711), mode_t(01777)}) {
    std::ofstream(out) << "old";
    ASSERT_EQ(chmod(out.c_str(), mode), 0);
    ASSERT_EQ(Run({input_, out}).status, 0);
    struct stat status {};
    ASSERT_EQ(stat(out.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode & 0777) << std::oct << mode;
  }
}

// SIGINT, SIGTERM or SIGHUP while the output is being written removes the
// temporary file and ends the tool with the signal's usual status. The
// signal is sent as soon as the temporary file appears (a 72 MB BMP takes a
// while to write); a run that finished its output first is tried again.
TEST_F(CliTest, SignalsLeaveNoTemporaryFile) {
  std::ofstream(Path("big.bmp"), std::ios::binary) << RleBmp(6000, 4000);
  const std::string out = Path("out.bmp");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    int status = 0;
    bool caught = false;  // the signal ended a run that was still writing
    for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
      fs::remove(out);
      posix_spawnattr_t attributes;
      posix_spawnattr_init(&attributes);
      sigset_t defaults;
      sigemptyset(&defaults);
      for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
      posix_spawnattr_setsigdefault(&attributes, &defaults);
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
      const std::string big = Path("big.bmp");
      const char* argv[] = {QB_CLI_PATH, big.c_str(), out.c_str(), nullptr};
      pid_t pid = 0;
      ASSERT_EQ(posix_spawn(&pid, QB_CLI_PATH, nullptr, &attributes, const_cast<char**>(argv), environ), 0);
      posix_spawnattr_destroy(&attributes);
      const auto writing = [&] {
        for (const auto& e : fs::directory_iterator(dir_))
          if (e.path().filename().string().rfind(".quibrel-", 0) == 0) return true;
        return false;
      };
      while (!writing() && waitpid(pid, &status, WNOHANG) == 0) {
      }
      kill(pid, signal);
      waitpid(pid, &status, 0);
      // A signal that lands after the rename finds the output complete: the
      // run finished its output first.
      caught = WIFSIGNALED(status) && !fs::exists(out);
    }
    ASSERT_TRUE(caught) << "the tool always finished its output before the signal";
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(Files(), (std::vector<std::string>{"big.bmp", "in.bmp"}));
  }
}

// However many files a batch writes at once, a signal removes every
// temporary: 40 at once, more than a fixed table of 32 would list. The
// signal is sent once more than 32 temporaries exist.
TEST_F(CliTest, SignalsLeaveNoTemporaryFileOfAnyJob) {
  constexpr int kFiles = 40;
  TBitmap picture;
  MakeNoise(picture, 800, 600, 5);
  const std::string bmp = EncodePicture(picture, TPictureFormat::Bmp);
  fs::create_directory(Path("in"));
  std::vector<std::string> args = {QB_CLI_PATH, "-j", std::to_string(kFiles), "-o", Path("out"), "--format", "png"};
  for (int i = 0; i < kFiles; ++i) {
    args.push_back(Path("in/" + std::to_string(i) + ".bmp"));
    std::ofstream(args.back(), std::ios::binary) << bmp;
  }
  args.insert(args.end(), {"--", "sharpen"});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto temporaries = [&] {
    std::error_code error;
    int count = 0;
    for (const auto& e : fs::directory_iterator(Path("out"), error))
      count += e.path().filename().string().rfind(".quibrel-", 0) == 0;
    return count;
  };
  bool caught = false;  // the signal came while more than 32 were being written
  for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
    fs::remove_all(Path("out"));
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, QB_CLI_PATH, nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    bool ended = false;
    while (temporaries() <= 32 && !(ended = waitpid(pid, &status, WNOHANG) != 0)) {
    }
    if (ended) continue;
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    caught = WIFSIGNALED(status);
  }
  ASSERT_TRUE(caught) << "never more than 32 temporaries at once";
  EXPECT_EQ(temporaries(), 0);
}

TEST_F(CliTest, ListHelpAndVersion) {
  const Outcome list = Run({"--list"});
  EXPECT_EQ(list.status, 0);
  for (const char* name : {"changergb:RED,GREEN,BLUE", "customfilter:K1,K2", "alphablend:PATH,ALPHA", "grayscale"})
    EXPECT_NE(list.out.find(name), std::string::npos) << name;
  for (const char* help_option : {"--help", "-h"}) {
    const Outcome help = Run({help_option});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: quibrel", 0), 0u);
    EXPECT_NE(help.out.find("quibrel --list NAME"), std::string::npos);
    EXPECT_EQ(help.out.find("changergb"), std::string::npos);  // the effects are --list's
    std::string unwrapped = help.out;
    std::replace(unwrapped.begin(), unwrapped.end(), '\n', ' ');
    EXPECT_NE(unwrapped.find(MetadataWrittenText()), std::string::npos) << help.out;
  }
  EXPECT_NE(MetadataWrittenText().find("TIFF: ICC profile, EXIF, XMP and IPTC"), std::string::npos);
  const Outcome one = Run({"--list", "AddSimpleFrame"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out.rfind("addsimpleframe:WIDTH,ALPHA,COLOR,SHAPE\n", 0), 0u) << one.out;
  EXPECT_NE(one.out.find("WIDTH (whole number, 0..50; below 0 acts as 0; larger values go on widening the band): "
                         "the band's width, in pixels\n"), std::string::npos);
  EXPECT_NE(one.out.find("e.g. addsimpleframe:"), std::string::npos);
  const Outcome misspelt = Run({"--list", "sharpn"});
  EXPECT_EQ(misspelt.status, 2);
  EXPECT_NE(misspelt.err.find("unknown effect 'sharpn' (did you mean 'sharpen'?)"), std::string::npos);
  EXPECT_EQ(Run({"--version"}).out, "quibrel 1.0.0\n");
}

// The friendlier spellings of names, colours and spacing give the bytes the
// strict ones give.
TEST_F(CliTest, FriendlierSpellingsGiveTheStrictBytes) {
  ASSERT_EQ(Run({input_, Path("strict.png"), "addsimpleframe:10,100,#FF0000,gsRoundRect",
                 "addartisticframe:8,90,gsEllipse,ftRock,true"}).status, 0);
  const std::vector<std::vector<std::string>> spellings = {
      {"addsimpleframe:10, 100, red, roundrect", "addartisticframe:8, 90, ellipse, rock, TRUE"},
      {"ADDSIMPLEFRAME:10,100,#f00,RoundRect", "AddArtisticFrame:8,90,GSELLIPSE,Rock,1"},
      {"addsimpleframe:10,100,rgb(255, 0, 0),round_rect", "addartisticframe:8,90,2,14,true"},
  };
  for (const auto& effects : spellings) {
    std::vector<std::string> args = {input_, Path("friendly.png")};
    args.insert(args.end(), effects.begin(), effects.end());
    ASSERT_EQ(Run(args).status, 0) << effects[0];
    EXPECT_EQ(ReadAll(Path("friendly.png")), ReadAll(Path("strict.png"))) << effects[0];
  }
}

// Many files in one command: each good file as its own run writes it, the
// bad ones are named one line each, the others go on, the summary counts,
// and the status is 1.
TEST_F(CliTest, BatchWritesEveryGoodFileAsItsOwnRunAndNamesTheBadOnes) {
  const std::string jpeg = ReadAll(test::DataPath("pictures/coffee-600x400.jpg"));
  fs::create_directory(Path("in"));
  fs::copy_file(test::DataPath("pictures/coffee-600x400.jpg"), Path("in/coffee.jpg"));
  fs::copy_file(test::DataPath("pictures/chelsea-451x300.png"), Path("in/chelsea.png"));
  fs::copy_file(input_, Path("in/original.bmp"));
  std::ofstream(Path("in/half.jpg"), std::ios::binary) << jpeg.substr(0, jpeg.size() / 2);
  std::ofstream(Path("in/notes.png")) << "not a picture\n";
  const std::vector<std::string> inputs = {Path("in/coffee.jpg"), Path("in/half.jpg"), Path("in/chelsea.png"),
                                           Path("in/notes.png"), Path("in/original.bmp")};
  const std::vector<std::string> effects = {"sharpen", "addcolornoise:40", "spray:3"};
  std::vector<std::string> args = {"-o", Path("out"), "-j", "2"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  args.push_back("--");
  args.insert(args.end(), effects.begin(), effects.end());
  const Outcome batch = Run(args);
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(std::count(batch.err.begin(), batch.err.end(), '\n'), 3) << batch.err;
  EXPECT_NE(batch.err.find("cannot read '" + Path("in/half.jpg") + "': JPEG: file is truncated"), std::string::npos);
  EXPECT_NE(batch.err.find("cannot read '" + Path("in/notes.png") + "'"), std::string::npos);
  EXPECT_NE(batch.err.find("quibrel: 3 of 5 files done, 2 failed\n"), std::string::npos);
  EXPECT_EQ(batch.out, "");
  for (const char* name : {"coffee.jpg", "chelsea.png", "original.bmp"}) {
    std::vector<std::string> single = {Path(std::string("in/") + name), Path(std::string("single-") + name)};
    single.insert(single.end(), effects.begin(), effects.end());
    ASSERT_EQ(Run(single).status, 0) << name;
    EXPECT_EQ(ReadAll(Path(std::string("out/") + name)), ReadAll(Path(std::string("single-") + name))) << name;
  }
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(Path("out"))) written.push_back(e.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"chelsea.png", "coffee.jpg", "original.bmp"}));

  ASSERT_EQ(Run({"-o", Path("as-png"), "--format", "png", Path("in/coffee.jpg"), Path("in/original.bmp")}).status, 0);
  EXPECT_TRUE(fs::exists(Path("as-png/coffee.png")));
  EXPECT_TRUE(fs::exists(Path("as-png/original.png")));
}

// A camera's folder holds more than pictures (an iPhone's edit records and
// films beside its photographs): the files that are not pictures are named
// one line each and left alone, the pictures written, and a record named as
// a photograph is does not stop that photograph being written.
TEST_F(CliTest, BatchLeavesAloneTheFilesThatAreNotPictures) {
  fs::create_directory(Path("dcim"));
  fs::copy_file(test::DataPath("pictures/coffee-600x400.jpg"), Path("dcim/IMG_0001.JPG"));
  fs::copy_file(test::DataPath("pictures/coffee-600x400.jpg"), Path("dcim/IMG_0003.JPG"));
  std::ofstream(Path("dcim/IMG_0003.AAE")) << "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"></plist>\n";
  std::ofstream(Path("dcim/IMG_0004.MOV"), std::ios::binary) << std::string("\0\0\0\x14" "ftypqt  \0\0\0\0qt  ", 20);
  const std::vector<std::string> inputs = {Path("dcim/IMG_0001.JPG"), Path("dcim/IMG_0003.AAE"),
                                           Path("dcim/IMG_0003.JPG"), Path("dcim/IMG_0004.MOV")};
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> written;
  } cases[] = {
      {"own formats", {}, {"IMG_0001.JPG", "IMG_0003.JPG"}},
      {"--format jpg", {"--format", "jpg"}, {"IMG_0001.jpg", "IMG_0003.jpg"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(Path("out"));
    std::vector<std::string> args = {"-o", Path("out")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"--", "invert"});
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, 1) << c.name << ": " << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 3) << c.name << ": " << o.err;
    for (const char* left : {"dcim/IMG_0003.AAE", "dcim/IMG_0004.MOV"})
      EXPECT_NE(o.err.find("quibrel: cannot read '" + Path(left) + "': not a BMP, JPEG"), std::string::npos)
          << c.name << ": " << o.err;
    EXPECT_NE(o.err.find("quibrel: 2 of 4 files done, 2 failed\n"), std::string::npos) << c.name << ": " << o.err;
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(Path("out"))) written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.written) << c.name;
  }
}

// Refused before any work: two inputs writing one output, an output whose
// format its name does not tell, standard input among many, standard output
// without a format.
TEST_F(CliTest, BatchAndStreamMistakesAreRefusedBeforeAnyWork) {
  fs::create_directory(Path("a"));
  fs::copy_file(input_, Path("a/in.bmp"));
  fs::copy_file(input_, Path("in.gif"));
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-o", Path("out"), input_, Path("a/in.bmp")}, "would both be written to"},
      {{"-o", Path("out"), input_, Path("in.gif")}, ".gif"},
      {{"-o", Path("out"), input_, "-"}, "standard input (-) cannot be one of many inputs"},
      {{"-o", Path("out")}, "at least one INPUT"},
      {{input_, "-", "invert"}, "needs --format"},
      {{"--format", "png", input_, Path("x.bmp")}, "disagrees"},
      {{"--format", "tga", input_, "-"}, "--format"},
      {{"-j", "0", "-o", Path("out"), input_}, "-j"},
      {{"-o", Path("out"), input_, "sharpen", "blur:3"}, "'sharpen' is an effect: put -- before the effects"},
      {{"-o", Path("out"), "--format", "png", input_, "contrast:40"},
       "'contrast:40' is an effect: put -- before the effects"},
      {{input_, "sharpen"}, "'sharpen' is an effect: name OUTPUT before the effects"},
  };
  for (const auto& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 2) << c.message;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
  EXPECT_FALSE(fs::exists(Path("out")));
}

// `-` reads standard input and writes standard output, and gives the bytes
// the file-to-file run gives; nothing else goes to standard output.
TEST_F(CliTest, PipesGiveTheFileToFileBytes) {
  const std::string png = test::DataPath("pictures/chelsea-451x300.png");
  ASSERT_EQ(Run({png, Path("file.png"), "sharpen"}).status, 0);
  const Outcome piped = Run({"-", "-", "--format", "png", "sharpen"}, "cat " + Quote(png) + " | ");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, ReadAll(Path("file.png")));
  const Outcome bad = Run({"-", "-", "--format", "png"}, "echo nothing | ");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.rfind("quibrel: cannot read standard input: ", 0), 0u) << bad.err;
  EXPECT_EQ(bad.out, "");
}

// A terminal on standard input is refused at once, as on standard output,
// instead of waiting for a picture typed there.
TEST_F(CliTest, RefusesATerminalOnStandardInput) {
  const std::string typed = RunUnderTerminal(Quote(QB_CLI_PATH) + " - " + Quote(Path("out.png")) + " invert; true");
  EXPECT_NE(typed.find("quibrel: standard input is a terminal: name an INPUT file or redirect it"), std::string::npos)
      << typed;
  EXPECT_FALSE(fs::exists(Path("out.png")));
}

// An OUTPUT that is a symbolic link is written through to its target, as
// cp writes, and stays a link; the temporary is made beside the target.
TEST_F(CliTest, WritesThroughASymbolicLink) {
  fs::create_directory(Path("real"));
  ASSERT_EQ(Run({input_, Path("real/target.png"), "invert"}).status, 0);
  fs::create_symlink("real/target.png", Path("link.png"));
  ASSERT_EQ(Run({input_, Path("link.png"), "sharpen"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(Path("link.png")));
  ASSERT_EQ(Run({input_, Path("direct.png"), "sharpen"}).status, 0);
  EXPECT_EQ(ReadAll(Path("real/target.png")), ReadAll(Path("direct.png")));
  // A link whose target does not exist yet makes it.
  fs::create_symlink("real/new.png", Path("dangling.png"));
  ASSERT_EQ(Run({input_, Path("dangling.png"), "sharpen"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(Path("dangling.png")));
  EXPECT_EQ(ReadAll(Path("real/new.png")), ReadAll(Path("direct.png")));
}

// What a reader leaves out of a file it reads is said in one line on
// standard error; the run goes on.
TEST_F(CliTest, WarnsOfWhatTheReaderLeftOut) {
  TPictureFile picture;
  LoadPicture(input_, picture);
  picture.icc_profile = test::MakeIccProfile();
  std::string jpeg = EncodePicture(picture, TPictureFormat::Jpeg, {});
  jpeg[jpeg.find("ICC_PROFILE") + 12] = 2;  // marker 2 of 1
  std::ofstream(Path("damaged.jpg"), std::ios::binary) << jpeg;
  const Outcome o = Run({Path("damaged.jpg"), Path("out.png"), "invert"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "quibrel: warning: " + Quoted(Path("damaged.jpg")) + ": JPEG: damaged ICC profile left out\n");
}

// --strip of a profile other than sRGB tells that the colours will look
// different; --srgb converts them as the loader's option does, and writes
// no profile.
TEST_F(CliTest, StripTellsOfAnotherProfileAndSrgbConverts) {
  TPictureFile picture;
  LoadPicture(input_, picture);
  picture.icc_profile = test::MakeAdobeRgbProfile();
  std::ofstream(Path("adobe.png"), std::ios::binary) << EncodePicture(picture, TPictureFormat::Png);
  const Outcome stripped = Run({Path("adobe.png"), Path("stripped.png"), "--strip"});
  EXPECT_EQ(stripped.status, 0);
  EXPECT_EQ(stripped.err, "quibrel: " + Quoted(Path("stripped.png")) +
                              ": the ICC profile 'Adobe RGB (1998)' is not written and is not sRGB: the colours will "
                              "look different (--srgb converts them to sRGB)\n");
  const Outcome converted = Run({Path("adobe.png"), Path("srgb.png"), "--srgb"});
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.err, "");
  TPictureFile expected;
  LoadPicture(Path("adobe.png"), expected, {.to_srgb = true});
  const TPictureFile written = test::Decoded(test::ReadBytes(Path("srgb.png")));
  EXPECT_TRUE(written.icc_profile.empty());
  EXPECT_TRUE(SamePixels(written.bitmap, expected.bitmap));
  EXPECT_FALSE(SamePixels(written.bitmap, picture.bitmap));
}

// On a terminal a progress line shows long work and is erased at the end;
// into a pipe, or with --quiet, nothing but the messages is written.
TEST_F(CliTest, ProgressLineOnlyOnATerminal) {
  TBitmap large;
  MakeNoise(large, 1600, 1200, 9);
  std::ofstream(Path("large.bmp"), std::ios::binary) << EncodePicture(large, TPictureFormat::Bmp);
  // Eight drawings: long enough, on any machine this runs on, for the line
  // to appear after its first glance.
  std::string drawings;
  for (int i = 0; i < 8; ++i) drawings += " pencildrawing:255,150";
  const std::string command = Quote(QB_CLI_PATH) + " " + Quote(Path("large.bmp")) + " " + Quote(Path("out.bmp")) + drawings;
  const std::string typed = RunUnderTerminal(command);
  EXPECT_NE(typed.find("\r\x1b[Kquibrel: pencildrawing ("), std::string::npos) << typed;
  EXPECT_EQ(typed.substr(typed.size() >= 4 ? typed.size() - 4 : 0), "\r\x1b[K") << typed;
  EXPECT_EQ(RunUnderTerminal(command + " --quiet"), "");
  const Outcome piped = Run({Path("large.bmp"), Path("out.bmp"), "pencildrawing:255,150", "pencildrawing:255,150"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
}

}  // namespace
}  // namespace qb
