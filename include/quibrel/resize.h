// Resizing a picture file's pixels and alpha with a Lanczos-3 filter: the
// size step of the file pipeline, after the picture is turned upright and
// before the effects.
#pragma once

#include "quibrel/export.h"
#include "quibrel/picture_file.h"

namespace qb {

struct TResizeOptions {
  enum class TMode {
    None,     // keep the size
    Exact,    // width × height exactly
    MaxSize,  // within width × height, proportions kept, never enlarged
  };
  TMode mode = TMode::None;
  int width = 0, height = 0;
};

struct TPictureSize {
  int width = 0, height = 0;
  bool operator==(const TPictureSize&) const = default;
};

// The size a width × height picture gets: for MaxSize the larger of the two
// scales that fit it in the box, each side rounded to the nearest pixel
// (halves up) and at least 1.
QB_API TPictureSize ResizedSize(int width, int height, const TResizeOptions& options);

// The load options that let a decoder decode at a reduced scale for this
// resizing: the box of MaxSize, nothing for the others (an exact size needs
// both sides, which a box cannot promise before the picture's proportions
// are known).
QB_API void ReduceOnLoad(const TResizeOptions& options, TLoadOptions& load);

// Resizes the bitmap and its alpha to ResizedSize of the picture's size in
// the file (file_width × file_height, of which a reduced decode gives a
// part; else the bitmap's), the colour filtered
// premultiplied by the alpha so that transparent pixels lend it nothing
// (uniform alpha gives the bytes of none); a picture already of that size
// is left as it is. Throws EPictureError for a size outside the
// picture limits.
QB_API void ResizePicture(TPictureFile& picture, const TResizeOptions& options);

}  // namespace qb
