// libFuzzer target: any bytes must either decode into a picture within the
// size limits (its alpha plane, when there is one, the size of its pixels)
// or be refused with EPictureError, whose message is one line naming the
// reason; sanitizers catch everything else. Pictures are turned upright as
// the program does, so the orientation and metadata readers run too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "quibrel/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::TPictureFile picture;
  try {
    qb::DecodePicture({data, size}, picture);
    const qb::TBitmap& bitmap = picture.bitmap;
    const std::uint64_t pixels = std::uint64_t(bitmap.Width()) * std::uint64_t(bitmap.Height());
    const bool within = bitmap.Width() >= 1 && bitmap.Height() >= 1 && bitmap.Width() <= qb::kMaxPictureSide &&
                        bitmap.Height() <= qb::kMaxPictureSide && pixels <= qb::kMaxPicturePixels;
    if (!within || (picture.HasAlpha() && picture.alpha.size() != pixels) || picture.orientation != 1) std::abort();
  } catch (const qb::EPictureError& error) {
    const char* message = error.what();
    if (message[0] == '\0' || std::strchr(message, '\n')) std::abort();
  }
  return 0;
}
