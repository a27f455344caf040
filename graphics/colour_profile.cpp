// A picture's ICC profile through LittleCMS: whether it is an RGB profile
// other than sRGB, and the colour converted from it to sRGB.
//
// Choices:
// - A profile counts as sRGB when LittleCMS's transform from it to its own
//   sRGB moves no colour of a grid over the RGB cube by more than one level:
//   sRGB profiles differ in their bytes (versions, descriptions, tables) but
//   not in what they do.
// - Only RGB profiles are converted: a grey or CMYK picture's colour has been
//   turned into RGB by the reader, which such a profile does not describe.
// - The conversion is relative colourimetric, as LittleCMS and vips do by
//   default: colours sRGB holds keep their colourimetry, the white point
//   maps to sRGB's, and colours beyond sRGB are clipped to its gamut edge.
//   It goes through LittleCMS's 8-bit transform (a 16-bit table, sampled
//   from the profiles when the transform is made, interpolated in integer
//   arithmetic), so the same LittleCMS gives the same bytes on every
//   platform; the rows are converted in parallel, each on its own.
// - The converted picture gets no profile: untagged colour is taken as
//   sRGB everywhere, and LittleCMS's own sRGB profile would carry the date it
//   was made, so the same run would not give the same bytes.
#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "graphics/codecs.h"
#include "graphics/threads.h"

namespace qb {
namespace {

struct TCloseProfile {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TDeleteTransform {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using TProfile = std::unique_ptr<void, TCloseProfile>;
using TTransform = std::unique_ptr<void, TDeleteTransform>;

// The profile's RGB-to-sRGB transform of blue-green-red bytes; null when the
// profile is not an RGB profile LittleCMS can read and use as a source.
TTransform TransformToSrgb(std::span<const std::uint8_t> icc) {
  if (icc.empty()) return nullptr;
  const TProfile source(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
  if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return nullptr;
  const TProfile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return nullptr;
  return TTransform(cmsCreateTransform(source.get(), TYPE_BGR_8, srgb.get(), TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOCACHE));
}

// Whether the transform leaves every colour of a 9 x 9 x 9 grid within one
// level of itself.
bool KeepsColours(void* transform) {
  constexpr int kSteps = 9;
  std::uint8_t grid[kSteps * kSteps * kSteps * 3], out[sizeof grid];
  std::size_t at = 0;
  for (int b = 0; b < kSteps; ++b)
    for (int g = 0; g < kSteps; ++g)
      for (int r = 0; r < kSteps; ++r)
        for (const int level : {b, g, r}) grid[at++] = std::uint8_t(std::min(255, level * 32));
  cmsDoTransform(transform, grid, out, kSteps * kSteps * kSteps);
  for (std::size_t i = 0; i < sizeof grid; ++i)
    if (std::abs(int(out[i]) - int(grid[i])) > 1) return false;
  return true;
}

}  // namespace

bool IsOtherRgbProfile(std::span<const std::uint8_t> icc) {
  const TTransform transform = TransformToSrgb(icc);
  return transform && !KeepsColours(transform.get());
}

std::string ProfileDescription(std::span<const std::uint8_t> icc) {
  const TProfile profile(icc.empty() ? nullptr : cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
  char text[256] = "";
  if (profile) cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", text, sizeof text);
  return text;
}

bool ConvertToSrgb(TPictureFile& picture) {
  const TTransform transform = TransformToSrgb(picture.icc_profile);
  if (!transform || KeepsColours(transform.get())) return false;
  TBitmap& bitmap = picture.bitmap;
  const int width = bitmap.Width(), height = bitmap.Height();
  void* const rows_transform = transform.get();
#pragma omp parallel for num_threads(ThreadsFor(3 * std::int64_t(width) * height)) schedule(static)
  for (int y = 0; y < height; ++y)
    cmsDoTransform(rows_transform, bitmap.ScanLine(y), bitmap.ScanLine(y), cmsUInt32Number(width));
  picture.icc_profile.clear();
  return true;
}

}  // namespace qb
