#include "graphics/codecs.h"

namespace qb {

bool LooksLikeJpeg(std::span<const std::uint8_t>) { return false; }
void DecodeJpeg(std::span<const std::uint8_t>, TBitmap&) { throw EPictureError("jpeg: not implemented"); }
std::string EncodeJpeg(const TBitmap&, int ) { throw EPictureError("jpeg: not implemented"); }

}  // namespace qb
