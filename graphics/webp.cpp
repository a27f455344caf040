// WebP through libwebp: still pictures decoded to blue-green-red rows with
// the alpha beside them (for a caller that will shrink the picture, shrunk
// by 1/2, 1/4 or 1/8 as they are decoded); lossy or lossless encoding, the
// colour under transparent pixels kept as it is. Animations are refused. The
// ICC profile (ICCP), EXIF data (EXIF, read also where a writer put JPEG's
// "Exif\0\0" before it) and XMP packet ("XMP ") are read from the
// container's chunks, each length checked against the file, and written
// through libwebp's muxer around the encoded picture.
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>
#include <string_view>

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

// Where the encoder's bytes go, and what stopped them if anything did.
struct TWebPOutput {
  TByteSink& sink;
  std::exception_ptr failure;
};

// Passes what the encoder writes on to the sink; a sink that fails stops
// the encoder, and its exception is thrown once the encoder has returned.
int PassOn(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  auto* output = static_cast<TWebPOutput*>(picture->custom_ptr);
  try {
    output->sink.Write(std::span(data, size));
  } catch (...) {
    output->failure = std::current_exception();
    return 0;
  }
  return 1;
}

// The first byte of a bitmap's rows, which lie packed one after another, top
// first: libwebp reads and writes them in place.
std::uint8_t* PackedRows(TBitmap& bitmap) { return bitmap.ScanLine(0); }
const std::uint8_t* PackedRows(const TBitmap& bitmap) { return bitmap.ScanLine(0); }

std::uint32_t LittleEndian32(std::span<const std::uint8_t> data, std::size_t at) {
  return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16 |
         std::uint32_t(data[at + 3]) << 24;
}

// Where a metadata chunk of the file goes in the picture; null for chunks
// that hold none.
std::vector<std::uint8_t>* MetadataOf(std::string_view fourcc, TPictureFile& picture) {
  if (fourcc == "ICCP") return &picture.icc_profile;
  if (fourcc == "EXIF") return &picture.exif;
  if (fourcc == "XMP ") return &picture.xmp;
  return nullptr;
}

// Reads the metadata chunks (the first of each kind) of a file whose picture
// has been decoded. The chunks are walked here rather than by libwebp's
// demuxer, which gives up the whole file for one chunk running past its
// end: such a chunk is left out, with a warning, and the chunks before it
// are kept (none after it can be found).
void ReadMetadata(std::span<const std::uint8_t> file, TPictureFile& picture) {
  const std::size_t end = std::min<std::size_t>(file.size(), std::size_t(LittleEndian32(file, 4)) + 8);
  for (std::size_t at = 12; at + 8 <= end;) {
    const std::string_view fourcc(reinterpret_cast<const char*>(&file[at]), 4);
    const std::size_t size = LittleEndian32(file, at + 4);
    std::vector<std::uint8_t>* metadata = MetadataOf(fourcc, picture);
    if (size > end - at - 8) {
      if (metadata)
        picture.warnings.push_back("WebP: the " + std::string(fourcc.substr(0, fourcc.find(' '))) +
                                   " chunk runs past the end of the file, left out");
      break;
    }
    const auto data = file.subspan(at + 8, size);
    if (metadata && metadata->empty()) metadata->assign(data.begin(), data.end());
    at += 8 + size + size % 2;
  }
  constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
  if (picture.exif.size() >= sizeof kExifHeader && std::equal(std::begin(kExifHeader), std::end(kExifHeader), picture.exif.begin()))
    picture.exif.erase(picture.exif.begin(), picture.exif.begin() + sizeof kExifHeader);
  picture.orientation = ExifOrientation(picture.exif);
}

// A mux object, deleted when it goes out of scope.
struct TMux {
  ~TMux() { WebPMuxDelete(mux); }
  WebPMux* mux;
};

// Writes the encoded picture `encoded` into `sink` with the metadata
// chunks the options keep.
void WriteWithMetadata(const std::string& encoded, const TPictureFile& picture, TByteSink& sink) {
  const WebPData image{reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()};
  const TMux mux{WebPMuxCreate(&image, 0)};
  if (!mux.mux) Refuse("out of memory");
  const std::vector<std::uint8_t> exif = ExifToWrite(picture);
  const struct {
    const char* fourcc;
    std::span<const std::uint8_t> data;
  } chunks[] = {{"ICCP", picture.icc_profile}, {"EXIF", exif}, {"XMP ", picture.xmp}};
  for (const auto& chunk : chunks) {
    const WebPData data{chunk.data.data(), chunk.data.size()};
    if (!chunk.data.empty() && WebPMuxSetChunk(mux.mux, chunk.fourcc, &data, 0) != WEBP_MUX_OK)
      Refuse(std::string("cannot add the ") + chunk.fourcc + " chunk");
  }
  WebPData assembled{nullptr, 0};
  if (WebPMuxAssemble(mux.mux, &assembled) != WEBP_MUX_OK) Refuse("cannot assemble the file");
  try {
    sink.Write(std::span(assembled.bytes, assembled.size));
  } catch (...) {
    WebPDataClear(&assembled);
    throw;
  }
  WebPDataClear(&assembled);
}

// The first partition holds every macroblock's modes and, with more than
// one segment, its segment. libwebp keeps it within its 512 KiB by giving up
// 4 x 4 modes, a whole pass over the picture for each step, but a large busy
// picture can outgrow it with 16 x 16 modes and segments alone. The second
// try takes one segment, and 16 x 16 prediction from the start (partition
// limit 100), which leaves 1.2 bits for the macroblock's kind and at most
// 2.4 and 3.8 for its luma and chroma modes (about 3.4 in all when they are
// DC, as they mostly are): a grainy photograph of 16383 x 16383 pixels that
// overflows with four segments takes 440 KiB so.
void SimplifyForTheFirstPartition(WebPConfig& config) {
  config.segments = 1;
  config.partition_limit = 100;
}

constexpr const char* kSimplerModesNotice =
    "lossy WebP: the picture's macroblock modes outgrew the 512 KiB first partition, so it is written with 16 x 16 "
    "prediction alone and one quantizer (--lossless keeps every pixel)";

// Encodes the imported picture into `sink`; false when lossy WebP's first
// partition overflowed, when the sink holds the start of a file to drop. A
// failing sink's exception is thrown; any other failure is refused.
bool EncodeInto(const WebPConfig& config, WebPPicture& picture, TByteSink& sink) {
  TWebPOutput output{sink, nullptr};
  picture.writer = PassOn;
  picture.custom_ptr = &output;
  const bool encoded = WebPEncode(&config, &picture) != 0;
  if (output.failure) std::rethrow_exception(output.failure);
  if (encoded) return true;
  if (picture.error_code == VP8_ENC_ERROR_PARTITION0_OVERFLOW) return false;
  Refuse("cannot encode (libwebp error " + std::to_string(int(picture.error_code)) + ")");
}

// Encodes the imported picture lossy into `sink`, a second time with
// simpler modes when the first partition overflows. libwebp writes
// the file's headers, and the alpha chunk, before it finds the overflow, so
// each try is held until it is whole.
void EncodeLossy(WebPConfig config, WebPPicture& picture, const TSaveOptions& options, TByteSink& sink) {
  TStringSink first;
  if (EncodeInto(config, picture, first)) return sink.Write(first.Take());
  first.Take();  // drops the start of the file that overflowed
  SimplifyForTheFirstPartition(config);
  TStringSink second;
  if (!EncodeInto(config, picture, second))
    Refuse("picture of " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
           " pixels has more detail than lossy WebP holds (its macroblocks' modes outgrow the 512 KiB first "
           "partition even with 16 x 16 prediction alone and one segment): write it lossless or smaller");
  if (options.notice) options.notice(kSimplerModesNotice);
  sink.Write(second.Take());
}

bool HasMetadata(const TPictureFile& picture) {
  return !picture.icc_profile.empty() || !picture.exif.empty() || !picture.xmp.empty();
}

}  // namespace

bool LooksLikeWebP(std::span<const std::uint8_t> data) {
  return data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 && std::memcmp(data.data() + 8, "WEBP", 4) == 0;
}

void DecodeWebP(std::span<const std::uint8_t> data, TPictureFile& picture) { DecodeWebPReduced(data, picture, 0, 0); }

void DecodeWebPReduced(std::span<const std::uint8_t> data, TPictureFile& picture, int box_width, int box_height) {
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
  CheckPictureSize("WebP", config.input.width, config.input.height);
  // Only the extended format (a VP8X chunk first) holds metadata; its
  // orientation decides the reduction.
  if (data.size() >= 16 && std::memcmp(data.data() + 12, "VP8X", 4) == 0) ReadMetadata(data, picture);
  // libwebp's own scaler shrinks the rows as they are decoded.
  const int reduction = ReductionForBox(picture, config.input.width, config.input.height, box_width, box_height);
  const int width = (config.input.width + reduction - 1) / reduction;
  const int height = (config.input.height + reduction - 1) / reduction;
  picture.file_width = config.input.width;
  picture.file_height = config.input.height;
  config.options.use_scaling = reduction > 1;
  config.options.scaled_width = width;
  config.options.scaled_height = height;
  const bool alpha = config.input.has_alpha != 0;
  const std::size_t channels = alpha ? 4 : 3, stride = channels * std::size_t(width);
  // Without alpha the rows are decoded straight into the bitmap; with it,
  // into interleaved rows that are then split.
  TBitmap& bitmap = picture.bitmap;
  bitmap.SetSizeForOverwrite(width, height);
  std::vector<std::uint8_t> bgra(alpha ? stride * std::size_t(height) : 0);
  config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = alpha ? bgra.data() : PackedRows(bitmap);
  config.output.u.RGBA.stride = int(stride);
  config.output.u.RGBA.size = stride * std::size_t(height);
  const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) Refuse(ReasonOf(status));
  if (alpha) SplitBgra(bgra.data(), stride, picture);
  bitmap.SetPixelFormat(alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
}

void EncodeWebP(const TPictureFile& picture, const TSaveOptions& options, TByteSink& sink) {
  // Metadata goes into the container around the picture, which the muxer
  // builds from the encoded picture whole.
  if (options.keep_metadata && HasMetadata(picture)) {
    TStringSink encoded;
    TSaveOptions bare = options;
    bare.keep_metadata = false;
    EncodeWebP(picture, bare, encoded);
    return WriteWithMetadata(encoded.Take(), picture, sink);
  }
  const TBitmap& bitmap = picture.bitmap;
  const int quality = QualityOf("WebP", options.quality, 90);
  CheckPictureSize("WebP", bitmap.Width(), bitmap.Height());
  if (bitmap.Width() > WEBP_MAX_DIMENSION || bitmap.Height() > WEBP_MAX_DIMENSION)
    Refuse("picture of " + std::to_string(bitmap.Width()) + " x " + std::to_string(bitmap.Height()) +
           " pixels is too large (at most " + std::to_string(WEBP_MAX_DIMENSION) + " pixels on a side)");
  WebPConfig config;
  if (!WebPConfigInit(&config)) Refuse("libwebp version mismatch");
  config.quality = float(quality);
  config.lossless = options.lossless ? 1 : 0;
  config.exact = 1;
  TWebPPicture out;
  out.picture.use_argb = config.lossless;
  out.picture.width = bitmap.Width();
  out.picture.height = bitmap.Height();
  const bool imported =
      picture.HasAlpha()
          ? WebPPictureImportBGRA(&out.picture, JoinBgra(picture).data(), 4 * bitmap.Width()) != 0
          : WebPPictureImportBGR(&out.picture, PackedRows(bitmap), 3 * bitmap.Width()) != 0;
  if (!imported) Refuse("out of memory");
  if (config.lossless) {
    EncodeInto(config, out.picture, sink);  // lossless WebP has no first partition to overflow
    return;
  }
  EncodeLossy(config, out.picture, options, sink);
}

}  // namespace qb
