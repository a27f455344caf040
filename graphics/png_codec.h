// What the PNG reader (png_read.cpp), writer (png_write.cpp) and strip
// encoder (png_strips.cpp) share: libpng's errors turned into
// EPictureError, and the strip encoder's entry points.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <string_view>

#include "graphics/codecs.h"

namespace qb {

// The keyword (with its terminating zero) of the iTXt chunk that holds the
// XMP packet.
constexpr std::string_view kXmpKeyword{"XML:com.adobe.xmp\0", 18};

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

// The picture's rows as PNG image data (8-bit RGB, or RGBA when the picture
// has alpha), filtered and deflated in strips of `strip_rows` rows, written
// into `stream` as one zlib stream. Its bytes depend on the picture and
// `strip_rows` alone, never on the threads.
void WritePngImageData(const TPictureFile& picture, int strip_rows, TByteSink& stream);
// The strip height EncodePng uses for `picture`.
int PngStripRows(const TPictureFile& picture);

}  // namespace qb
