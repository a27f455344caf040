// libFuzzer target: any bytes must either decode or be refused with
// EPictureError; sanitizers catch everything else.
#include <cstddef>
#include <cstdint>

#include "graphics/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::TBitmap bitmap;
  try {
    qb::DecodePicture({data, size}, bitmap);
  } catch (const qb::EPictureError&) {
  }
  return 0;
}
