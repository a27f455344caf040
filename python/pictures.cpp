#include "pictures.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <quibrel/engine.h>
#include <quibrel/picture_file.h>

namespace qb::python {
namespace {

// Pictures of at least this many pixels are copied in on every core.
constexpr py::ssize_t kParallelPixels = 1 << 18;

// Where a non-empty bitmap's bytes sit as an array of shape (H, W, 3).
struct ViewLayout {
  const std::uint8_t* data;    // the first pixel's first channel
  py::ssize_t row_stride;
  py::ssize_t channel_stride;  // +1 for BGR, -1 for RGB read from the red byte
};

ViewLayout LayoutOf(const TBitmap& bitmap, Channels channels) {
  const std::uint8_t* first = bitmap.ScanLine(0);
  const py::ssize_t row_stride = bitmap.Height() > 1 ? bitmap.ScanLine(1) - first : py::ssize_t(bitmap.Width()) * 3;
  if (channels == Channels::Bgr) return {first, row_stride, 1};
  return {first + 2, row_stride, -1};
}

std::string ShapeText(const py::array& array) {
  std::string text = "(";
  for (py::ssize_t i = 0; i < array.ndim(); ++i)
    text += (i ? ", " : "") + std::to_string(array.shape(i));
  return text + (array.ndim() == 1 ? ",)" : ")");
}

// The array `object` stands for, as numpy.asarray makes it.
py::array AsArray(py::handle object, const char* what) {
  py::array array = py::array::ensure(object);
  if (!array)
    throw EArgumentError(std::string(what) + " must be an array, not " +
                         std::string(py::str(py::type::of(object).attr("__name__"))));
  return array;
}

bool IsUint8(const py::array& array) {
  return array.dtype().kind() == 'u' && array.dtype().itemsize() == 1;
}

// The side a picture of `size` pixels has as the bitmap layer sees it: sizes
// beyond int stay beyond the layer's limit.
int Side(py::ssize_t size) { return int(std::min<py::ssize_t>(size, kMaxBitmapSide + py::ssize_t(1))); }

// Pixels of `stride` bytes, blue at `blue` and red at 2 − `blue`, into
// packed blue-green-red: a fixed shuffle the vectoriser sees.
template <std::size_t stride, std::size_t blue>
inline void CopyPixels(const std::uint8_t* in, std::uint8_t* out, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    out[3 * x] = in[stride * x + blue];
    out[3 * x + 1] = in[stride * x + 1];
    out[3 * x + 2] = in[stride * x + 2 - blue];
  }
}

// One row of an array into a bitmap's row. Packed RGB rows are a byte
// shuffle the vectoriser makes fast only with SSSE3 or later, hence the
// clones chosen at run time.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))  //
void CopyRow(const std::uint8_t* in, std::uint8_t* out, std::size_t width, py::ssize_t pixel_stride, py::ssize_t blue,
             py::ssize_t green, py::ssize_t red) {
  if (pixel_stride == 3 && green - blue == 1 && red - green == 1) {
    std::memcpy(out, in + blue, width * 3);
  } else if (pixel_stride == 3 && blue - green == 1 && green - red == 1) {  // packed RGB
    CopyPixels<3, 2>(in + red, out, width);
  } else if (pixel_stride == 4 && green - blue == 1 && red - green == 1) {  // BGRA
    CopyPixels<4, 0>(in + blue, out, width);
  } else if (pixel_stride == 4 && blue - green == 1 && green - red == 1) {  // RGBA
    CopyPixels<4, 2>(in + red, out, width);
  } else {
    for (std::size_t x = 0; x < width; ++x, in += pixel_stride) {
      out[3 * x] = in[blue];
      out[3 * x + 1] = in[green];
      out[3 * x + 2] = in[red];
    }
  }
}

}  // namespace

Channels ParseChannels(const std::string& text) {
  if (text == "rgb") return Channels::Rgb;
  if (text == "bgr") return Channels::Bgr;
  throw py::value_error("channels must be 'rgb' or 'bgr', not '" + text + "'");
}

void RegisterPixelOwner(py::module_& module) {
  py::class_<PixelOwner>(module, "_Pixels", "the pixels of a result, kept alive by the arrays that show them");
}

PictureInput::PictureInput(py::handle object, Channels channels, const char* what) : array_(AsArray(object, what)) {
  if (!IsUint8(array_))
    throw EArgumentError(std::string(what) + " must be an array of uint8, not " +
                         std::string(py::str(array_.dtype())));
  if (array_.ndim() != 3 || array_.shape(2) != 3)
    throw EArgumentError(std::string(what) + " must have shape (height, width, 3), not " + ShapeText(array_));
  height_ = array_.shape(0);
  width_ = array_.shape(1);
  TBitmap::CheckSize(Side(width_), Side(height_));
  // The effects' intermediate pictures may be larger than their input: the
  // input keeps to the limits of the picture files, as the tool's do.
  if (width_ > kMaxPictureSide || height_ > kMaxPictureSide ||
      std::uint64_t(width_) * std::uint64_t(height_) > kMaxPicturePixels)
    throw EArgumentError(std::string(what) + " of " + std::to_string(width_) + " x " + std::to_string(height_) +
                         " pixels is larger than the effects take (at most " + std::to_string(kMaxPictureSide) +
                         " pixels on a side and " + std::to_string(kMaxPicturePixels) + " in all)");
  data_ = static_cast<const std::uint8_t*>(array_.data());
  row_stride_ = array_.strides(0);
  pixel_stride_ = array_.strides(1);
  const py::ssize_t channel_stride = array_.strides(2);
  blue_ = channels == Channels::Bgr ? 0 : 2 * channel_stride;
  green_ = channel_stride;
  red_ = channels == Channels::Bgr ? 2 * channel_stride : 0;

  const py::handle base = array_.base();
  if (base && py::isinstance<PixelOwner>(base)) {
    const TBitmap& bitmap = base.cast<const PixelOwner&>().bitmap;
    if (bitmap.Width() == width_ && bitmap.Height() == height_ && !bitmap.Empty()) {
      const ViewLayout whole = LayoutOf(bitmap, channels);
      if (whole.data == data_ && whole.row_stride == row_stride_ && pixel_stride_ == 3 &&
          whole.channel_stride == channel_stride)
        shared_ = &bitmap;
    }
  }
}

void PictureInput::ReadInto(TBitmap& bitmap) const {
  if (shared_) {
    bitmap.Assign(*shared_);
    return;
  }
  bitmap.SetSizeForOverwrite(int(width_), int(height_));
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  if (bitmap.Empty()) return;
  const ViewLayout rows = LayoutOf(bitmap, Channels::Bgr);
  std::uint8_t* first = bitmap.ScanLine(0);
  // Large pictures are copied on every core, as the effects run.
  const bool large = height_ * width_ >= kParallelPixels;
#pragma omp parallel for num_threads(ThreadCount()) if (large)
  for (py::ssize_t y = 0; y < height_; ++y)
    CopyRow(data_ + y * row_stride_, first + y * rows.row_stride, std::size_t(width_), pixel_stride_, blue_, green_,
            red_);
}

namespace {

// One bitmap row into a row of an array in `order`, with the alpha after
// the colour when `alpha` is given. Each layout is a loop of its own, for
// the vectoriser to see its fixed shuffle.
template <Channels order, bool with_alpha>
void CopyRowOutAs(const std::uint8_t* bgr, const std::uint8_t* alpha, std::uint8_t* out, std::size_t width) {
  constexpr std::size_t depth = with_alpha ? 4 : 3, first = order == Channels::Bgr ? 0 : 2, last = 2 - first;
  for (std::size_t x = 0; x < width; ++x) {
    out[depth * x] = bgr[3 * x + first];
    out[depth * x + 1] = bgr[3 * x + 1];
    out[depth * x + 2] = bgr[3 * x + last];
    if constexpr (with_alpha) out[depth * x + 3] = alpha[x];
  }
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))  //
void CopyRowOut(const std::uint8_t* bgr, const std::uint8_t* alpha, std::uint8_t* out, std::size_t width,
                Channels order) {
  if (order == Channels::Bgr && !alpha) std::memcpy(out, bgr, 3 * width);
  else if (order == Channels::Bgr) CopyRowOutAs<Channels::Bgr, true>(bgr, alpha, out, width);
  else if (!alpha) CopyRowOutAs<Channels::Rgb, false>(bgr, alpha, out, width);
  else CopyRowOutAs<Channels::Rgb, true>(bgr, alpha, out, width);
}

// A new C-contiguous array holding the bitmap's pixels and the alpha.
py::array CopyToArray(const TBitmap& bitmap, Channels channels, const std::vector<std::uint8_t>& alpha) {
  const py::ssize_t height = bitmap.Height(), width = bitmap.Width();
  const std::size_t depth = alpha.empty() ? 3 : 4;
  py::array_t<std::uint8_t> array({height, width, py::ssize_t(depth)});
  std::uint8_t* out = array.mutable_data();
  {
    py::gil_scoped_release unlocked;
    const bool large = height * width >= kParallelPixels;
#pragma omp parallel for num_threads(ThreadCount()) if (large)
    for (py::ssize_t y = 0; y < height; ++y)
      CopyRowOut(bitmap.ScanLine(int(y)), alpha.empty() ? nullptr : &alpha[std::size_t(y * width)],
                 out + std::size_t(y * width) * depth, std::size_t(width), channels);
  }
  return array;
}

}  // namespace

py::array ToArray(TBitmap&& bitmap, Channels channels, const std::vector<std::uint8_t>& alpha) {
  const py::ssize_t height = bitmap.Height(), width = bitmap.Width();
  if (bitmap.Empty()) return py::array_t<std::uint8_t>({height, width, py::ssize_t(alpha.empty() ? 3 : 4)});
  if (!alpha.empty() || channels != Channels::Bgr || LayoutOf(bitmap, channels).row_stride != 3 * width)
    return CopyToArray(bitmap, channels, alpha);
  auto owner = std::make_unique<PixelOwner>();
  owner->bitmap = std::move(bitmap);
  owner->bitmap.ScanLine(0);  // pixels of its own, which the array may write into
  const ViewLayout view = LayoutOf(owner->bitmap, channels);
  const py::object base = py::cast(std::move(owner));
  return py::array(py::dtype::of<std::uint8_t>(), {height, width, py::ssize_t(3)},
                   {view.row_stride, py::ssize_t(3), view.channel_stride}, view.data, base);
}

}  // namespace qb::python
