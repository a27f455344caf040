// libFuzzer target: any bytes must either decode into a picture within the
// size limits or be refused with EPictureError, whose message is one line
// naming the reason; sanitizers catch everything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "quibrel/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::TBitmap bitmap;
  try {
    qb::DecodePicture({data, size}, bitmap);
    const bool within = bitmap.Width() >= 1 && bitmap.Height() >= 1 && bitmap.Width() <= qb::kMaxPictureSide &&
                        bitmap.Height() <= qb::kMaxPictureSide &&
                        std::uint64_t(bitmap.Width()) * std::uint64_t(bitmap.Height()) <= qb::kMaxPicturePixels;
    if (!within) std::abort();
  } catch (const qb::EPictureError& error) {
    const char* message = error.what();
    if (message[0] == '\0' || std::strchr(message, '\n')) std::abort();
  }
  return 0;
}
