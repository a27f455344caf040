// Pictures between numpy and the library: uint8 arrays of shape (H, W, 3) in
// and out, in RGB or BGR channel order, and (H, W, 4) out with the alpha
// after the colour. (The Python module makes every other picture it takes
// one of these, with its alpha apart.)
//
// A bitmap's pixels are rows of blue, green, red bytes. Every result is an
// ordinary C-contiguous array. A BGR result without alpha whose rows lie
// packed goes to Python without a copy: the array is a view of the bitmap,
// which the array keeps alive, and such an array handed back whole is shared
// with a new bitmap, again without a copy. Other results are copied once
// into a new array; any other array is copied into a new bitmap once,
// through its strides.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include <quibrel/bitmap.h>

namespace qb::python {

namespace py = pybind11;

enum class Channels { Rgb, Bgr };

// "rgb" or "bgr"; throws py::value_error for anything else.
Channels ParseChannels(const std::string& text);

// The pixels of a result, owned by the Python object every view of them
// holds as its base.
struct PixelOwner {
  TBitmap bitmap;
};

// Registers PixelOwner with the module, so results can point at it.
void RegisterPixelOwner(py::module_& module);

// A picture handed over by Python. Made with the GIL held (it checks the
// array and keeps it alive); read into a bitmap without it.
class PictureInput {
 public:
  // `what` names the argument in errors ("img", "path"). Throws
  // py::value_error naming what was given when `object` is not a uint8
  // array of shape (H, W, 3).
  PictureInput(py::handle object, Channels channels, const char* what);

  // Makes `bitmap` this picture: shares the pixels of a whole result of this
  // module, or copies any other array's pixels into new rows.
  void ReadInto(TBitmap& bitmap) const;
  py::ssize_t Height() const { return height_; }
  py::ssize_t Width() const { return width_; }

 private:
  py::array array_;
  const TBitmap* shared_ = nullptr;  // the result this array views whole, if any
  const std::uint8_t* data_ = nullptr;
  py::ssize_t height_ = 0, width_ = 0;
  py::ssize_t row_stride_ = 0, pixel_stride_ = 0;
  py::ssize_t blue_ = 0, green_ = 0, red_ = 0;  // byte offsets of the channels in a pixel
};

// The array that shows `bitmap`, which it takes over, in `channels` order,
// of shape (H, W, 3), or (H, W, 4) with `alpha` (one byte per pixel) after
// the colour when it is not empty. Needs the GIL.
py::array ToArray(TBitmap&& bitmap, Channels channels, const std::vector<std::uint8_t>& alpha = {});

}  // namespace qb::python
