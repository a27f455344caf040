// What the PNG reader (png_read.cpp, png_image_data.cpp), writer
// (png_write.cpp) and strip encoder (png_strips.cpp) share: libpng's errors
// turned into EPictureError, the row filters, the reader of whole image data
// and the strip encoder's entry points.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "graphics/codecs.h"

namespace qb {

// The keyword (with its terminating zero) of the iTXt chunk that holds the
// XMP packet.
constexpr std::string_view kXmpKeyword{"XML:com.adobe.xmp\0", 18};

// The most a chunk other than IDAT may hold, and the most libpng may inflate
// from a compressed one (iCCP, zTXt, iTXt): ample for real ICC profiles,
// EXIF and XMP text.
constexpr std::uint32_t kMaxPngChunkBytes = 16u << 20;

// ---------------------------------------------------------------- Text (png_text.cpp)

// The text one file may still keep, in bytes.
struct TPngTextBudget {
  std::size_t left = kMaxPngChunkBytes;
};
// Whether a chunk of `type` holds text: tEXt, zTXt or iTXt.
bool IsPngText(std::string_view type);
// Reads the text chunk of `type` and `length` bytes at the reader's
// position into the picture's XMP packet, comments or texts, by its
// keyword, within the budget; a damaged chunk, or text beyond the budget, is
// left out with a warning.
void ReadPngText(TFileReader& reader, std::string_view type, std::uint32_t length, TPngTextBudget& budget,
                 TPictureFile& picture);
// Hands libpng the picture's comments (keyword "Comment") and texts to
// write, those that fit MetadataRoomOf(PNG).
void SetPngTexts(png_structp png, png_infop info, const TPictureFile& picture);

// Why libpng stopped, filled in by StopOnPngError.
struct TPngErrors {
  char message[256] = "";
};

// Records libpng's reason and jumps back to the guarded step.
[[noreturn]] inline void StopOnPngError(png_structp png, png_const_charp message) {
  auto* errors = static_cast<TPngErrors*>(png_get_error_ptr(png));
  std::snprintf(errors->message, sizeof errors->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings concern ancillary data the codec does not use.
inline void IgnorePngWarning(png_structp, png_const_charp) {}

// Runs libpng calls; an error they raise comes back here as EPictureError.
// `step` must own no objects with destructors while it calls libpng.
template <class Step>
void PngGuarded(png_structp png, const TPngErrors& errors, Step&& step) {
  if (setjmp(png_jmpbuf(png))) throw EPictureError(std::string("PNG: ") + errors.message);
  step();
}

// The five PNG row filters.
enum TFilter : std::uint8_t { kNone, kSub, kUp, kAverage, kPaeth, kFilterCount };

// What `filter` predicts a byte to be from its left, upper and upper-left
// neighbours (0 where there are none).
template <TFilter filter>
[[gnu::always_inline]] inline int Predicted(int left, int up, int up_left) {
  if constexpr (filter == kSub) return left;
  if constexpr (filter == kUp) return up;
  if constexpr (filter == kAverage) return (left + up) >> 1;
  if constexpr (filter == kPaeth) {
    const int to_left = std::abs(up - up_left), to_up = std::abs(left - up_left),
              to_up_left = std::abs(left + up - 2 * up_left);
    return to_left <= to_up && to_left <= to_up_left ? left : to_up <= to_up_left ? up : up_left;
  }
  return 0;
}

// What a reader says of bytes after the end of the compressed image data,
// which it skips.
constexpr const char* kDataAfterStreamWarning = "PNG: bytes after the end of the compressed image data skipped";

// Whether ReadPngImageData reads the image data of a file with this IHDR
// and no tRNS chunk: 8-bit RGB or RGBA, not interlaced.
bool ReadsPngImageDataWhole(int bit_depth, int color_type, int interlace_type);
// Reads the image data of a picture of `width` x `height` pixels whose first
// IDAT chunk's data starts at `reader`'s position, and the chunks after it up
// to IEND, into `picture`'s bitmap and, when `alpha`, its alpha plane; or
// returns false, the reader where it was, when the compressed data is too
// large a share of the picture to be worth holding whole.
bool ReadPngImageData(TFileReader& reader, int width, int height, bool alpha, TPictureFile& picture);

// The picture's rows as PNG image data (8-bit RGB, or RGBA when the picture
// has alpha), filtered and deflated in strips of `strip_rows` rows, written
// into `stream` as one zlib stream. Its bytes depend on the picture and
// `strip_rows` alone, never on the threads.
void WritePngImageData(const TPictureFile& picture, int strip_rows, TByteSink& stream);
// The strip height EncodePng uses for `picture`.
int PngStripRows(const TPictureFile& picture);

}  // namespace qb
