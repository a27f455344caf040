// Every documented range is what the values do: the declaration says, for
// each whole-number parameter the parser takes beyond its range, what those
// values do, and running the effect shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <set>

#include "quibrel/effects.h"
#include "quibrel/picture_file.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Bytes;

// Held in 64 bits because the case table below stores its values that way.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// Runs a declared effect on one photograph with a single argument changed and hands back the
// resulting bytes, so two argument values can be compared by what they do to the picture.
class DeclaredRangeTest : public testing::Test {
 protected:
  void SetUp() override {
    // Climbs two levels above the stored pictures so that the relative path on the next line
    // resolves. The working directory stays changed for the rest of the process.
    std::filesystem::current_path(std::filesystem::path(QB_STORED_PICTURES_DIR).parent_path().parent_path());
    LoadPicture("demo/pictures/original-204x153.bmp", photo_);
  }

  // The bytes of `effect` run on the photograph with every default but
  // parameter `index`, which is `value`.
  std::vector<std::uint8_t> With(const EffectDecl& effect, std::size_t index, std::int64_t value) {
    EffectCall call{&effect, effect.DefaultArguments()};
    // Set directly, without going through ParseEffectCall, so nothing is parsed or refused on this
    // path.
    call.args[index].value = value;
    // Comes before Apply because an effect that takes a picture argument needs it loaded by then.
    call.LoadBitmaps();
    TQuibrel q;
    q.Picture.Bitmap().Assign(photo_);
    // Effects that draw random numbers share this global generator. Without the reset, two runs
    // with equal arguments could differ by their noise alone.
    RandSeed = 0;
    call.Apply(q);
    return Bytes(q.Picture.Bitmap());
  }

  // Loaded once per test and copied into each run's own component, so one effect's result is not
  // the next one's starting point.
  TBitmap photo_;
};

// The values beyond the range on each side that the parser takes: the
// nearest and the farthest.
std::vector<std::int64_t> Beyond(const ParamDecl& p) {
  std::vector<std::int64_t> values;
  // A range of 1 to 40 accepted from 0 to 255 yields 0, 0 here and 41, 255 below: where a single
  // value lies beyond an end, it appears twice, which merely repeats a check.
  if (p.AcceptedMin() < p.min) values.insert(values.end(), {p.min - 1, p.AcceptedMin()});
  if (p.AcceptedMax() > p.max) values.insert(values.end(), {p.max + 1, p.AcceptedMax()});
  return values;
}

TEST_F(DeclaredRangeTest, ValuesBeyondTheRangeDoWhatTheDeclarationSays) {
  for (const EffectDecl& e : Effects()) {
    for (std::size_t i = 0; i < e.params.size(); ++i) {
      const ParamDecl& p = e.params[i];
      if (p.kind != ParamKind::Integer && p.kind != ParamKind::Byte) continue;
      SCOPED_TRACE(std::string(e.name) + " " + p.name);
      const std::vector<std::int64_t> beyond = Beyond(p);
      // Compares two truth values, so it fails both ways: when accepted values beyond the range
      // have no declared behaviour, and when a behaviour is declared but no such value exists.
      EXPECT_EQ(beyond.empty(), p.out_of_range == TOutOfRange::None) << "say what the values beyond the range do";
      EXPECT_EQ(beyond.empty(), p.OutOfRangeText().empty());
      for (const std::int64_t v : beyond) {
        if (p.out_of_range == TOutOfRange::NearerEnd) {
          // Beyond gives values outside the range, so one below min is compared with min and the
          // rest with max.
          EXPECT_EQ(With(e, i, v), With(e, i, v < p.min ? p.min : p.max)) << v;
        } else if (p.out_of_range == TOutOfRange::LowByte) {
          // The mask works for negative values too: -1 becomes 255, and 300 becomes 44. Noted
          // parameters match neither branch and are covered by the case table.
          EXPECT_EQ(With(e, i, v), With(e, i, v & 255)) << v;
        }
      }
    }
  }
}

// What the notes say, value by value: `value` acts as `same_as`, or differs
// from it where the note says the values go on (or turn).
struct NotedCase {
  const char* effect;
  const char* param;
  std::int64_t value;
  std::int64_t compared_with;
  // True demands identical bytes; false is met by a difference in a single byte.
  bool same;
};

constexpr NotedCase kNotedCases[] = {
    {"RuggedRustyEmboss", "roughness", 355, 255, false},
    {"RuggedRustyEmboss", "roughness", -1, 0, false},
    {"Contrast", "value", -256, -255, true},
    {"Contrast", "value", -355, -255, false},
    {"Contrast", "value", 257, 255, true},
    {"Contrast", "value", 355, 255, false},
    {"AddColorNoise", "amount", 355, 255, false},
    {"AddColorNoise", "amount", -1, 0, false},
    {"AddMonoNoise", "amount", 355, 255, false},
    {"AddMonoNoise", "amount", -1, 0, false},
    {"Saturation", "value", -129, -128, true},
    {"Saturation", "value", -228, -128, false},
    {"Saturation", "value", 129, 128, true},
    {"Saturation", "value", 228, 128, false},
    // The share 1255 × 100 / 255 rounds to 492, 236 as a byte: 100 percent.
    {"Solarize", "value", 1255, 255, true},
    // -2 × 100 / 255 rounds to -1, 255 as a byte: 100 percent.
    {"Solarize", "value", -2, 255, true},
    {"Solarize", "value", -1, 0, true},
    {"MonoBrushDrawing", "brush_width", 16, 15, true},
    {"MonoBrushDrawing", "brush_width", 250, 15, true},
    {"MonoBrushDrawing", "brush_width", 251, 0, false},
    {"DrawBrushStrokes", "max_pen_width", 0, 1, true},
    {"DrawBrushStrokes", "max_pen_width", 60, 50, false},
    {"DrawBrushStrokes", "tone_variation", 355, 255, false},
    {"DrawBrushStrokes", "end_jitter", 200, 100, false},
    {"DrawBrushStrokes", "color_noise", 355, 255, false},
    {"DrawBrushStrokes", "max_length", 0, 1, false},
    {"DrawBrushStrokes", "max_length", 600, 500, false},
    {"DrawBrushStrokes", "density", -1, kInt32Min, true},
    {"DrawBrushStrokes", "density", -1, 0, false},
    {"DrawBrushStrokes", "density", 2000000, 1000000, true},
    {"AddSimpleFrame", "width", -1, 0, true},
    {"AddSimpleFrame", "width", kInt32Min, 0, true},
    {"AddSimpleFrame", "width", 60, 50, false},
    {"AddGradientFrame", "width", -1, 0, true},
    {"AddGradientFrame", "width", 60, 50, false},
    {"AddArtisticFrame", "width", -1, 0, true},
    {"AddArtisticFrame", "width", 60, 50, false},
    {"AddBitmapFrame", "width", -1, 0, true},
    {"AddBitmapFrame", "width", 60, 50, false},
};

// Works in both directions: each case must belong to a parameter declared as Noted, and each Noted
// parameter must have a case.
TEST_F(DeclaredRangeTest, EveryNoteIsWhatTheValuesDo) {
  std::set<std::pair<std::string, std::string>> checked;
  for (const NotedCase& c : kNotedCases) {
    SCOPED_TRACE(std::string(c.effect) + " " + c.param + " " + std::to_string(c.value));
    const EffectDecl& e = EffectNamed(c.effect);
    std::size_t i = 0;
    while (i < e.params.size() && std::string_view(e.params[i].identifier) != c.param) ++i;
    // Stops the test when the name is not found, since i would then index past the end of params.
    ASSERT_LT(i, e.params.size());
    EXPECT_EQ(e.params[i].out_of_range, TOutOfRange::Noted);
    EXPECT_EQ(With(e, i, c.value) == With(e, i, c.compared_with), c.same);
    // Reached even when the expectations above fail, so the loop below reports missing cases and
    // not failed ones.
    checked.emplace(c.effect, c.param);
  }
  for (const EffectDecl& e : Effects())
    for (const ParamDecl& p : e.params)
      if (p.out_of_range == TOutOfRange::Noted) {
        EXPECT_TRUE(checked.contains({e.name, p.identifier})) << e.name << " " << p.name << ": a case for its note";
      }
}

// What the tool shows is the range a refusal quotes.
TEST(DeclaredRangeMessageTest, RefusalsQuoteTheDocumentedRange) {
  // Effect names are written in lower case here, while the messages show them as declared.
  const std::pair<const char*, const char*> cases[] = {
      {"alphablend:x,300", "AlphaBlend: ALPHA must be a whole number from 0 to 100 (101 to 255 act as 100), not '300'"},
      {"gaussianblur:256", "GaussianBlur: AMOUNT must be a whole number from 1 to 40 (0 acts as 1, 41 to 255 act as 40), "
                           "not '256'"},
      {"ruggedrustyemboss:0,x,0,true",
       "RuggedRustyEmboss: AMOUNT must be a whole number from 0 to 255 (other values act as their low byte, the value "
       "modulo 256), not 'x'"},
      {"spray:-1", "Spray: AMOUNT must be a whole number from 0 to 255, not '-1'"},
  };
  for (const auto& [text, message] : cases) {
    try {
      ParseEffectCall(text);
      // Reached when the text was accepted, which is a failure for these cases.
      ADD_FAILURE() << text;
    } catch (const EArgumentError& e) {
      EXPECT_EQ(e.what(), std::string(message));
    }
  }
}

}  // namespace
}  // namespace qb
