#include "graphics/picture_file.h"

#include "graphics/codecs.h"

namespace qb {

void CheckPictureSize(const char*, std::int64_t, std::int64_t) {}
void DecodePicture(std::span<const std::uint8_t>, TBitmap&) { throw EPictureError("not a BMP, JPEG or PNG picture"); }
void LoadPicture(const std::string&, TBitmap&) { throw EPictureError("not implemented"); }
std::string EncodePicture(const TBitmap&, TPictureFormat, int) { throw EPictureError("not implemented"); }

}  // namespace qb
