// The effect declaration: every effect runs with its defaults, its
// parameters match its text syntax, and calls written as text parse or are
// refused in one line.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "quibrel/effects.h"
#include "quibrel/picture_file.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Bytes;

// Every effect's defaults parse back from their text and run on the stored
// photograph: the declaration, the parser and the component agree on every
// operation's parameters.
TEST(EffectDeclarationTest, EveryEffectRunsWithItsDefaultsOnThePhotograph) {
  std::filesystem::current_path(std::filesystem::path(QB_STORED_PICTURES_DIR).parent_path().parent_path());
  for (const EffectDecl& e : Effects()) {
    SCOPED_TRACE(e.name);
    EffectCall call = ParseEffectCall(e.ExampleCall());
    ASSERT_EQ(call.args.size(), e.params.size());
    for (std::size_t i = 0; i < e.params.size(); ++i) {
      const ParamDecl& p = e.params[i];
      EXPECT_EQ(call.args[i].value, p.kind == ParamKind::Kernel || p.kind == ParamKind::Bitmap ? 0 : p.default_value);
      if (p.kind == ParamKind::Kernel) {
        EXPECT_EQ(call.args[i].kernel, p.default_kernel);
      }
      if (p.kind != ParamKind::Bitmap && p.kind != ParamKind::Kernel) {
        EXPECT_LE(p.min, p.default_value) << p.name;
        EXPECT_LE(p.default_value, p.max) << p.name;
      }
      // The example names the installed copy of the project's stored picture.
      if (p.kind == ParamKind::Bitmap) {
        EXPECT_EQ(call.args[i].path,
                  InstalledPicturesDir() + "/" + std::filesystem::path(p.sample_path).filename().string());
        EXPECT_EQ(std::filesystem::path(p.sample_path).parent_path(), "demo/pictures");
        call.args[i].path = p.sample_path;
      }
    }
    call.LoadBitmaps();
    TQuibrel q;
    LoadPicture("demo/pictures/original-204x153.bmp", q.Picture.Bitmap());
    const std::vector<std::uint8_t> before = Bytes(q.Picture.Bitmap());
    call.Apply(q);
    EXPECT_EQ(q.Picture.Bitmap().Width(), 204);
    EXPECT_EQ(q.Picture.Bitmap().Height(), 153);
    EXPECT_NE(Bytes(q.Picture.Bitmap()), before) << "the effect left the photograph as it was";
  }
}

// How many times each effect repaints the control, run with its defaults:
// once, from its own Invalidate or from the picture's change notice; twice
// where the engine replaces the picture (a notice) and the method repaints as
// well; and for the effects made of several steps, as their steps do.
constexpr std::pair<const char*, int> kRepaints[] = {
    {"ChangeRgb", 1},         {"AntiAlias", 1},        {"GrayScale", 1},           {"Laplace", 1},
    {"HiPass", 1},            {"Sharpen", 1},          {"Soften", 1},              {"SoftenLess", 1},
    {"FindEdges", 1},         {"Blur", 1},             {"GaussianBlur", 6},        {"SplitBlur", 1},
    {"EdgeEnhance", 1},       {"DraftOutlines", 1},    {"Invert", 1},              {"Chalk", 5},
    {"Emboss", 1},            {"RuggedRustyEmboss", 4}, {"TopographicalEmboss", 3}, {"CustomFilter", 1},
    {"Contrast", 1},          {"Brightness", 1},       {"AddColorNoise", 1},       {"AddMonoNoise", 1},
    {"Saturation", 1},        {"Mosaic", 1},           {"Solarize", 2},            {"Posterize", 1},
    {"PencilDrawing", 2},     {"MonoBrushDrawing", 2}, {"DrawBrushStrokes", 2},    {"AddAlphaGradient", 1},
    {"Interlaced", 1},        {"Spray", 2},            {"HorizontalMirror", 1},    {"VerticalMirror", 1},
    {"AddSimpleFrame", 1},    {"AddGradientFrame", 1}, {"AddArtisticFrame", 1},    {"AddBitmapFrame", 1},
    {"AlphaBlend", 2},        {"TileBitmap", 1},
};

TEST(EffectDeclarationTest, EveryEffectRepaintsAsOftenAsItsStepsDo) {
  std::filesystem::current_path(std::filesystem::path(QB_STORED_PICTURES_DIR).parent_path().parent_path());
  ASSERT_EQ(std::size(kRepaints), Effects().size());
  for (const auto& [name, expected] : kRepaints) {
    EffectCall call{&EffectNamed(name), EffectNamed(name).DefaultArguments()};
    call.LoadBitmaps();
    TQuibrel q;
    LoadPicture("demo/pictures/original-204x153.bmp", q.Picture.Bitmap());
    int repaints = 0;
    q.OnInvalidate = [&] { ++repaints; };
    call.Apply(q);
    EXPECT_EQ(repaints, expected) << name;
  }
}

TEST(EffectDeclarationTest, NamesAndNamedValuesParseInAnyCaseOrByNumber) {
  EXPECT_EQ(FindEffect("ADDSIMPLEFRAME"), FindEffect("AddSimpleFrame"));
  EXPECT_EQ(FindEffect("qb_Contrast"), nullptr);
  const EffectCall by_number = ParseEffectCall("addartisticframe:5,100,1,14,1");
  for (const char* text : {"addartisticframe:5,100,GSROUNDRECT,ftrock,true", "addartisticframe:5, 100, roundrect, Rock, true",
                           "addartisticframe:5,100,round_rect,FT-ROCK,TRUE"}) {
    SCOPED_TRACE(text);
    const EffectCall by_name = ParseEffectCall(text);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(by_name.args[i].value, by_number.args[i].value);
  }
  EXPECT_EQ(ParseEffectCall("emboss:1,downright,0").args[1].value, 7);
  EXPECT_EQ(ParseEffectCall("drawbrushstrokes:0,0,1,1,1,1,1,1,both,0").args[8].value, 2);
  EXPECT_EQ(ParseEffectCall("addsimpleframe:1,1,#FF8000,255").args[2].value, RGB(255, 128, 0));
  EXPECT_EQ(ParseEffectCall("addsimpleframe:1,1,16744448,255").args[2].value, TColor(16744448));
  for (const char* red : {"#FF0000", "#f00", "rgb(255,0,0)", "RGB( 255 , 0 , 0 )", "red", "Red", "255"})
    EXPECT_EQ(ParseEffectCall(std::string("addsimpleframe:1,1,") + red + ",0").args[2].value, RGB(255, 0, 0)) << red;
  EXPECT_EQ(ParseEffectCall("addsimpleframe:1,1,rebeccapurple,0").args[2].value, RGB(0x66, 0x33, 0x99));
  const EffectCall custom = ParseEffectCall("customfilter:1,2,3,4,5,6,7,8,-9,3");
  EXPECT_EQ(custom.args[0].kernel, (KernelWeights{1, 2, 3, 4, 5, 6, 7, 8, -9}));
  EXPECT_EQ(custom.args[1].value, 3);
  for (const char* bad : {"addsimpleframe:1,1,#FF80,0", "addsimpleframe:1,1,#000000,256",
                          "addsimpleframe:1,1,#000000,gsNothing", "emboss:1,2,yes", "customfilter:1,2,3,4,5,6,7,8,9",
                          "addsimpleframe:1,1,rgb(256,0,0),0", "addsimpleframe:1,1,rgb(1,2),0", "addsimpleframe:1,1,#ff,0",
                          "addsimpleframe:1,1,reddish,0",
                          "contrast", "sharpen:1"})
    EXPECT_THROW(ParseEffectCall(bad), EArgumentError) << bad;
}

// A call written back as text is read as the same call: every effect at its
// defaults, and values off the defaults of every kind.
TEST(EffectDeclarationTest, CallsWrittenAsTextParseBackToTheSameCall) {
  std::vector<std::string> texts;
  for (const EffectDecl& e : Effects()) texts.push_back(e.ExampleCall());
  texts.insert(texts.end(), {"addartisticframe:5,100,1,14,false", "addsimpleframe:1,1,#FF8000,255",
                             "customfilter:1,2,3,4,5,6,7,8,-9,3", "emboss:1,downright,true", "contrast:-300"});
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const EffectCall call = ParseEffectCall(text);
    const EffectCall again = ParseEffectCall(call.Text());
    ASSERT_EQ(again.effect, call.effect);
    for (std::size_t i = 0; i < call.args.size(); ++i) {
      EXPECT_EQ(again.args[i].value, call.args[i].value);
      EXPECT_EQ(again.args[i].kernel, call.args[i].kernel);
      EXPECT_EQ(again.args[i].path, call.args[i].path);
    }
  }
  EXPECT_EQ(ParseEffectCall("addsimpleframe:1,1,red,roundrect").Text(), "addsimpleframe:1,1,#FF0000,gsRoundRect");
}

// The public header reads as the reference: every qb_ method's comment is
// its declaration's description. TileBitmap's method fills the picture it is
// given, where the declared effect fills the control's own, so its comment
// says so instead.
TEST(EffectDeclarationTest, EveryMethodsCommentIsItsDescription) {
  std::ifstream header(std::filesystem::path(QB_STORED_PICTURES_DIR).parent_path().parent_path() /
                       "include/quibrel/component.h");
  std::string line, comment;
  std::set<std::string> commented;
  while (std::getline(header, line)) {
    const std::size_t method = line.find("void qb_");
    if (method != std::string::npos) {
      const std::string name = line.substr(method + 8, line.find('(') - method - 8);
      const EffectDecl* effect = FindEffect(name);
      ASSERT_NE(effect, nullptr) << name << " is not declared";
      if (name != "TileBitmap") {
        std::string described = effect->description;
        described[0] = char(std::toupper(static_cast<unsigned char>(described[0])));
        EXPECT_EQ(comment, described + ".") << name;
      }
      commented.insert(name);
    }
    const std::size_t slashes = line.find("// ");
    comment = slashes == std::string::npos ? "" : line.substr(slashes + 3);
  }
  EXPECT_EQ(commented.size(), Effects().size());
}

// Found by fuzz_arguments: a line break in the text broke the message in two.
TEST(EffectDeclarationTest, RefusalsStayOnOneLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"An\niAAtias", "unknown effect 'An\\niAAtias' (did you mean 'antialias'?)"},
      {"brightness:1\r", "Brightness: VALUE must be a whole number from -255 to 255 (values below -255 act as -255, "
                        "values above 255 act as 255), not '1\\r'"},
      {"emboss:1,2,\ttrue", "Emboss: ISCOLOR must be true, false, 1 or 0, not '\\ttrue'"},
  };
  for (const auto& [text, message] : cases) {
    try {
      ParseEffectCall(text);
      ADD_FAILURE() << text;
    } catch (const EArgumentError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

}  // namespace
}  // namespace qb
