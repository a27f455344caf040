// The size step of the file pipeline: the sizes --resize and --max-size ask
// for, and the picture and its alpha resampled to them (graphics/resample.cpp),
// the colour premultiplied by the alpha.
#include "quibrel/resize.h"

#include <utility>

#include "graphics/codecs.h"
#include "graphics/resample.h"

namespace qb {
namespace {

// n × num / den rounded to the nearest whole number, halves up, at least 1.
int ScaledSide(std::int64_t n, std::int64_t num, std::int64_t den) {
  // Adding den before dividing by 2 × den rounds halves up: 333 × 100 / 1000 gives 67600 / 2000 =
  // 33. A 3000×1 picture made 100 wide would get height 0, hence the floor of 1.
  return int(std::max<std::int64_t>(1, (2 * n * num + den) / (2 * den)));
}

// Rows of `channels` bytes per pixel, packed.
TPlaneView PackedPlane(const std::uint8_t* pixels, int width, int height, int channels) {
  return {pixels, width, height, channels, std::size_t(width) * std::size_t(channels)};
}

}  // namespace

TPictureSize ResizedSize(int width, int height, const TResizeOptions& options) {
  switch (options.mode) {
    case TResizeOptions::TMode::None: break;
    case TResizeOptions::TMode::Exact: return {options.width, options.height};
    case TResizeOptions::TMode::MaxSize:
      if (width <= options.width && height <= options.height) break;
      // Cross-multiplying compares the two scales without fractions, in 64 bits; the smaller scale
      // wins so that both sides fit. For 4000×3000 in 1000×1000 the width decides, giving
      // 1000×750.
      if (std::int64_t(options.width) * height <= std::int64_t(options.height) * width)
        return {options.width, ScaledSide(height, options.width, width)};
      return {ScaledSide(width, options.height, height), options.height};
  }
  return {width, height};
}

bool TurnsSideways(int orientation) { return orientation >= 5 && orientation <= 8; }

int ReductionForBox(const TPictureFile& picture, int width, int height, int box_width, int box_height) {
  if (box_width <= 0 || box_height <= 0) return 1;
  if (TurnsSideways(picture.orientation)) std::swap(box_width, box_height);
  // One side still reaching the box is enough, since the fit then never has to enlarge. For
  // 4000×3000 and a 1000×1000 box, 8 leaves 500×375, too small, and 4 leaves 1000×750, so 4 is
  // returned.
  for (int reduction = 8; reduction > 1; reduction /= 2)
    if ((width + reduction - 1) / reduction >= box_width || (height + reduction - 1) / reduction >= box_height)
      return reduction;
  return 1;
}

void ReduceOnLoad(const TResizeOptions& options, TLoadOptions& load) {
  if (options.mode != TResizeOptions::TMode::MaxSize) return;
  load.reduce_to_width = options.width;
  load.reduce_to_height = options.height;
}

void ResizePicture(TPictureFile& picture, const TResizeOptions& options) {
  TBitmap& bitmap = picture.bitmap;
  const int width = bitmap.Width(), height = bitmap.Height();
  // The target comes from the file's size, as a reduced load has rounded sides: 1000×333 fitted to
  // 100 wide is 33 high, but from 125×42 it would be 34.
  const bool reduced = picture.file_width > 0 && (picture.file_width != width || picture.file_height != height);
  const TPictureSize size = reduced ? ResizedSize(picture.file_width, picture.file_height, options)
                                    : ResizedSize(width, height, options);
  if (size == TPictureSize{width, height}) return;
  CheckPictureSize("resize", size.width, size.height);
  TBitmap resized;
  resized.SetSizeForOverwrite(size.width, size.height);
  resized.SetPixelFormat(bitmap.PixelFormat());
  // One pointer and a stride of width × 3 require the bitmap's rows to follow row 0 without
  // padding.
  const TPlaneView colour = PackedPlane(std::as_const(bitmap).ScanLine(0), width, height, 3);
  const TPlaneTarget colour_out{resized.ScanLine(0), size.width, size.height, std::size_t(size.width) * 3};
  if (picture.HasAlpha()) {
    std::vector<std::uint8_t> alpha(std::size_t(size.width) * std::size_t(size.height));
    ResampleWithAlpha(colour, PackedPlane(picture.alpha.data(), width, height, 1), colour_out,
                      {alpha.data(), size.width, size.height, std::size_t(size.width)});
    picture.alpha = std::move(alpha);
  } else {
    ResamplePlane(colour, colour_out);
  }
  // The view in colour points into the old pixels, so they are replaced only after resampling.
  bitmap = std::move(resized);
}

}  // namespace qb
