// The effect declaration: every effect runs with its defaults, its
// parameters match its text syntax, and calls written as text parse or are
// refused in one line.
#include <gtest/gtest.h>

#include <filesystem>

#include "quibrel/effects.h"
#include "quibrel/picture_file.h"
#include "test_support.h"

namespace qb {
namespace {

// Every effect's defaults parse back from their text and run on the stored
// photograph: the declaration, the parser and the component agree on every
// operation's parameters.
TEST(EffectDeclarationTest, EveryEffectRunsWithItsDefaultsOnThePhotograph) {
  std::filesystem::current_path(std::filesystem::path(QB_STORED_PICTURES_DIR).parent_path().parent_path());
  for (const EffectDecl& e : Effects()) {
    SCOPED_TRACE(e.name);
    EffectCall call = ParseEffectCall(std::string(e.name) + (e.params.empty() ? "" : ":") + e.DefaultArgumentsText());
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
    }
    call.LoadBitmaps();
    TQuibrel q;
    LoadPicture("demo/pictures/original-204x153.bmp", q.Picture.Bitmap());
    call.Apply(q);
    EXPECT_EQ(q.Picture.Bitmap().Width(), 204);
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

// Found by fuzz_arguments: a line break in the text broke the message in two.
TEST(EffectDeclarationTest, RefusalsStayOnOneLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"An\niAAtias", "unknown effect 'An\\niAAtias' (did you mean 'antialias'?)"},
      {"brightness:1\r", "Brightness: VALUE must be a whole number from -2147483648 to 2147483647, not '1\\r'"},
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
