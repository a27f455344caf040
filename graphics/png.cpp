#include "graphics/codecs.h"

namespace qb {

bool LooksLikePng(std::span<const std::uint8_t>) { return false; }
void DecodePng(std::span<const std::uint8_t>, TBitmap&) { throw EPictureError("png: not implemented"); }
std::string EncodePng(const TBitmap& ) { throw EPictureError("png: not implemented"); }

}  // namespace qb
