#include "graphics/codecs.h"

namespace qb {

bool LooksLikeBmp(std::span<const std::uint8_t>) { return false; }
void DecodeBmp(std::span<const std::uint8_t>, TBitmap&) { throw EPictureError("bmp: not implemented"); }
std::string EncodeBmp(const TBitmap& ) { throw EPictureError("bmp: not implemented"); }

}  // namespace qb
