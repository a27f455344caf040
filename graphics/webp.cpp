// WebP through libwebp: still pictures decoded to blue-green-red rows with
// the alpha beside them; lossy or lossless encoding, the colour under
// transparent pixels kept as it is. Animations are refused; metadata chunks
// are neither read nor written.
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

#include "graphics/codecs.h"

namespace qb {
namespace {

[[noreturn]] void Refuse(const std::string& reason) { throw EPictureError("WebP: " + reason); }

// The reason libwebp's status gives.
std::string ReasonOf(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "file is truncated";
    case VP8_STATUS_BITSTREAM_ERROR: return "damaged data";
    default: return "cannot decode (libwebp status " + std::to_string(int(status)) + ")";
  }
}

// Releases a WebPPicture's memory when it goes out of scope.
struct TWebPPicture {
  TWebPPicture() { WebPPictureInit(&picture); }
  ~TWebPPicture() { WebPPictureFree(&picture); }
  TWebPPicture(const TWebPPicture&) = delete;
  TWebPPicture& operator=(const TWebPPicture&) = delete;
  WebPPicture picture;
};

// Collects what the encoder writes.
int Collect(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  auto* bytes = static_cast<std::string*>(picture->custom_ptr);
  try {
    bytes->append(reinterpret_cast<const char*>(data), size);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

// The bitmap's rows, packed blue-green-red.
std::vector<std::uint8_t> PackedBgr(const TBitmap& bitmap) {
  const std::size_t row = 3 * std::size_t(bitmap.Width());
  std::vector<std::uint8_t> bgr(row * std::size_t(bitmap.Height()));
  for (int y = 0; y < bitmap.Height(); ++y) std::memcpy(&bgr[row * std::size_t(y)], bitmap.ScanLine(y), row);
  return bgr;
}

}  // namespace

bool LooksLikeWebP(std::span<const std::uint8_t> data) {
  return data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 && std::memcmp(data.data() + 8, "WEBP", 4) == 0;
}

void DecodeWebP(std::span<const std::uint8_t> data, TPictureFile& picture) {
  // libwebp decodes a lossy picture cut short to its full size before it
  // notices; the RIFF header's size tells at once.
  const std::uint32_t riff_size = std::uint32_t(data[4]) | std::uint32_t(data[5]) << 8 |
                                  std::uint32_t(data[6]) << 16 | std::uint32_t(data[7]) << 24;
  if (std::uint64_t(riff_size) + 8 > data.size()) Refuse("file is truncated");
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) Refuse("libwebp version mismatch");
  const VP8StatusCode features = WebPGetFeatures(data.data(), data.size(), &config.input);
  if (features != VP8_STATUS_OK) Refuse(ReasonOf(features));
  if (config.input.has_animation) Refuse("animated pictures are not supported");
  const int width = config.input.width, height = config.input.height;
  CheckPictureSize("WebP", width, height);
  const bool alpha = config.input.has_alpha != 0;
  const std::size_t channels = alpha ? 4 : 3, stride = channels * std::size_t(width);
  std::vector<std::uint8_t> pixels(stride * std::size_t(height));
  config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.data();
  config.output.u.RGBA.stride = int(stride);
  config.output.u.RGBA.size = pixels.size();
  const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) Refuse(ReasonOf(status));
  TBitmap& bitmap = picture.bitmap;
  bitmap.SetSize(width, height);
  if (alpha) {
    SplitBgra(pixels.data(), stride, picture);
  } else {
    for (int y = 0; y < height; ++y) std::memcpy(bitmap.ScanLine(y), &pixels[stride * std::size_t(y)], stride);
  }
  bitmap.SetPixelFormat(alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
}

std::string EncodeWebP(const TPictureFile& picture, const TSaveOptions& options) {
  const TBitmap& bitmap = picture.bitmap;
  if (options.quality < 1 || options.quality > 100)
    Refuse("quality must be 1..100, not " + std::to_string(options.quality));
  CheckPictureSize("WebP", bitmap.Width(), bitmap.Height());
  if (bitmap.Width() > WEBP_MAX_DIMENSION || bitmap.Height() > WEBP_MAX_DIMENSION)
    Refuse("picture of " + std::to_string(bitmap.Width()) + " x " + std::to_string(bitmap.Height()) +
           " pixels is too large (at most " + std::to_string(WEBP_MAX_DIMENSION) + " pixels on a side)");
  WebPConfig config;
  if (!WebPConfigInit(&config)) Refuse("libwebp version mismatch");
  config.quality = float(options.quality);
  config.lossless = options.lossless ? 1 : 0;
  config.exact = 1;
  TWebPPicture out;
  std::string bytes;
  out.picture.use_argb = config.lossless;
  out.picture.width = bitmap.Width();
  out.picture.height = bitmap.Height();
  out.picture.writer = Collect;
  out.picture.custom_ptr = &bytes;
  const bool imported =
      picture.HasAlpha()
          ? WebPPictureImportBGRA(&out.picture, JoinBgra(picture).data(), 4 * bitmap.Width()) != 0
          : WebPPictureImportBGR(&out.picture, PackedBgr(bitmap).data(), 3 * bitmap.Width()) != 0;
  if (!imported) Refuse("out of memory");
  if (!WebPEncode(&config, &out.picture))
    Refuse("cannot encode (libwebp error " + std::to_string(int(out.picture.error_code)) + ")");
  return bytes;
}

}  // namespace qb
