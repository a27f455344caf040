// Converting a picture's colour from its ICC profile to sRGB: an Adobe RGB
// (1998) profile made here by LittleCMS, its colours checked against the
// colourimetry worked out in double precision; sRGB-tagged and untagged
// pictures untouched; and --strip of such a profile told.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lcms2.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/codecs.h"
#include "quibrel/picture_file.h"
#include "test_support.h"

namespace qb {
namespace {

using test::AsBytes;
using test::Decoded;
using testing::ElementsAre;
using testing::HasSubstr;
using TBytes = std::vector<std::uint8_t>;

TBytes SavedProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  TBytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

constexpr double kAdobeGamma = 563.0 / 256.0;
const TBytes kAdobeRgb = test::MakeAdobeRgbProfile();

TBytes SrgbProfile() { return SavedProfile(cmsCreate_sRGBProfile()); }

// An Adobe RGB colour in sRGB: linear light through both primaries' matrices
// (the white points are the same), clipped to sRGB and encoded by its curve.
std::array<int, 3> SrgbOfAdobeRgb(const std::array<int, 3>& rgb) {
  constexpr double kAdobeToXyz[3][3] = {{0.5767309, 0.1855540, 0.1881852},
                                        {0.2973769, 0.6273491, 0.0752741},
                                        {0.0270343, 0.0706872, 0.9911085}};
  constexpr double kXyzToSrgb[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                       {-0.9692660, 1.8760108, 0.0415560},
                                       {0.0556434, -0.2040259, 1.0572252}};
  double linear[3], xyz[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c) linear[c] = std::pow(rgb[std::size_t(c)] / 255.0, kAdobeGamma);
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) xyz[i] += kAdobeToXyz[i][c] * linear[c];
  std::array<int, 3> srgb{};
  for (int i = 0; i < 3; ++i) {
    double v = 0;
    for (int c = 0; c < 3; ++c) v += kXyzToSrgb[i][c] * xyz[c];
    v = std::clamp(v, 0.0, 1.0);
    v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    srgb[std::size_t(i)] = int(std::lround(255 * v));
  }
  return srgb;
}

struct TColourCase {
  const char* name;
  std::array<int, 3> rgb;
};
constexpr TColourCase kColours[] = {
    {"black", {0, 0, 0}},          {"white", {255, 255, 255}},     {"grey", {128, 128, 128}},
    {"skin", {200, 150, 120}},     {"sky", {90, 140, 210}},        {"leaf", {60, 170, 50}},
    {"dark red", {120, 20, 30}},   {"pure green", {0, 255, 0}},    {"teal", {0, 128, 128}},
};

// A picture of the cases' colours in a row, red-green-blue as given.
TPictureFile PictureOfColours(TBytes profile) {
  TPictureFile picture;
  picture.bitmap.SetSize(int(std::size(kColours)), 1);
  for (std::size_t i = 0; i < std::size(kColours); ++i)
    for (int c = 0; c < 3; ++c) picture.bitmap.ScanLine(0)[3 * i + std::size_t(2 - c)] = std::uint8_t(kColours[i].rgb[std::size_t(c)]);
  picture.icc_profile = std::move(profile);
  return picture;
}

// LittleCMS's 8-bit transform interpolates a 16-bit table: within two
// levels of the exact colour.
TEST(ColourProfileTest, ConvertsAdobeRgbToSrgb) {
  TPictureFile picture = PictureOfColours(kAdobeRgb);
  ASSERT_TRUE(IsOtherRgbProfile(picture.icc_profile));
  EXPECT_EQ(ProfileDescription(picture.icc_profile), "Adobe RGB (1998)");
  ASSERT_TRUE(ConvertToSrgb(picture));
  EXPECT_TRUE(picture.icc_profile.empty());
  for (std::size_t i = 0; i < std::size(kColours); ++i) {
    const std::array<int, 3> expected = SrgbOfAdobeRgb(kColours[i].rgb);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(picture.bitmap.ScanLine(0)[3 * i + std::size_t(2 - c)], expected[std::size_t(c)], 2)
          << kColours[i].name << ", x " << i << ", channel " << "RGB"[c];
  }
  // Loaded with the option, the picture has the converted colour and no
  // profile.
  const TBytes file = AsBytes(EncodePicture(PictureOfColours(kAdobeRgb), TPictureFormat::Png));
  const TPictureFile loaded = Decoded(file, {.to_srgb = true});
  EXPECT_TRUE(loaded.icc_profile.empty());
  EXPECT_TRUE(test::SamePixels(loaded.bitmap, picture.bitmap));
  EXPECT_EQ(Decoded(file).icc_profile, kAdobeRgb);
}

TEST(ColourProfileTest, SrgbTaggedAndUntaggedPicturesAreUntouched) {
  const struct {
    const char* name;
    TBytes profile;
  } cases[] = {{"sRGB", SrgbProfile()}, {"untagged", {}}, {"damaged", TBytes(200, 7)}, {"test profile", test::MakeIccProfile()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPictureFile picture;
    test::MakeNoise(picture.bitmap, 5, 3, 11);
    picture.icc_profile = c.profile;
    TBitmap before;
    before.Assign(picture.bitmap);
    EXPECT_FALSE(IsOtherRgbProfile(picture.icc_profile));
    EXPECT_FALSE(ConvertToSrgb(picture));
    EXPECT_TRUE(test::SamePixels(picture.bitmap, before));
    EXPECT_EQ(picture.icc_profile, c.profile);
    EXPECT_THAT(LossesOnSave(picture, TPictureFormat::Png, {.keep_metadata = false}), ElementsAre());
  }
}

// Dropping a profile other than sRGB changes how the colours look: told,
// with the way to convert them.
TEST(ColourProfileTest, StrippingAnotherRgbProfileIsTold) {
  const TPictureFile picture = PictureOfColours(kAdobeRgb);
  EXPECT_THAT(LossesOnSave(picture, TPictureFormat::Jpeg, {.keep_metadata = false}),
              ElementsAre("the ICC profile 'Adobe RGB (1998)' is not written and is not sRGB: the colours will look "
                          "different (--srgb converts them to sRGB)"));
  EXPECT_THAT(LossesOnSave(picture, TPictureFormat::Bmp, {}),
              ElementsAre(HasSubstr("the ICC profile is dropped: BMP cannot hold it")));
}

}  // namespace
}  // namespace qb
