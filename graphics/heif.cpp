// HEIF (HEIC from phones) and AVIF through libheif, with its HEVC (libde265)
// and AV1 (dav1d, aom) decoders; AVIF written with aom and HEIC with x265
// where libheif has those encoders.
//
// Reader choices:
// - The primary image is read; other images, thumbnails and depth maps are
//   ignored.
// - libheif applies the file's transformations (clean aperture, rotation
//   and mirror boxes): they are the picture's geometry, which every HEIF
//   reader shows, so the pixels arrive upright whatever --no-auto-orient
//   says. The orientation is reported as 1, and an EXIF orientation tag is
//   set to 1 so that no later reader turns the picture a second time.
// - The colour is converted to RGB by libheif as the file's nclx box (or the
//   codec's defaults) says; an ICC profile is kept, an nclx colour
//   description is not turned into one.
// - 10- and 12-bit samples are reduced to 8 bits by libheif (the high
//   bits); the file's bits per sample are reported.
// - Alpha is kept; premultiplied alpha is divided out.
// - EXIF (whose leading offset is checked against its block) and XMP are
//   kept; other metadata is ignored.
// - Every size and count the file states is checked before memory is
//   asked for: the picture against the picture limits (and libheif's own
//   limit set to the same side), metadata blocks against the file's size.
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "graphics/codecs.h"
#include "graphics/heif_boxes.h"

namespace qb {
namespace {

[[noreturn]] void Refuse(const char* format, const std::string& reason) {
  throw EPictureError(std::string(format) + ": " + reason);
}

// libheif's reason on one line: its messages may end in a line break.
std::string OneLine(const char* message) {
  std::string line = message ? message : "";
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  line.erase(line.find_last_not_of(' ') + 1);
  return line.empty() ? "cannot decode" : line;
}

// Throws libheif's reason unless `error` reports success.
void Check(const char* format, const heif_error& error) {
  if (error.code != heif_error_Ok) Refuse(format, OneLine(error.message));
}

// Loads libheif's plugins once for the process: a heif_deinit would unload
// them under any other caller of libheif in it.
void InitialiseLibheif() {
  static const bool initialised = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)initialised;
}

struct TContextDeleter {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct THandleDeleter {
  void operator()(const heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct TImageDeleter {
  void operator()(const heif_image* i) const { heif_image_release(i); }
};
struct TEncoderDeleter {
  void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
using TContext = std::unique_ptr<heif_context, TContextDeleter>;
using THandle = std::unique_ptr<const heif_image_handle, THandleDeleter>;
using TImage = std::unique_ptr<const heif_image, TImageDeleter>;

// The brands that name a still HEIF picture (HEVC-coded, AV1-coded or any)
// or an image sequence, which may hold a primary still image beside it.
constexpr const char* kBrands[] = {"heic", "heix", "heim", "heis", "mif1", "mif2", "avif", "miaf", "msf1", "hevc", "avis"};

TContext NewContext(const char* format) {
  TContext context(heif_context_alloc());
  if (!context) Refuse(format, "out of memory");
  return context;
}

// The name a file's brand gives its format in messages.
const char* FormatNameOf(std::span<const std::uint8_t> data) {
  return std::memcmp(data.data() + 8, "avi", 3) == 0 ? "AVIF" : "HEIF";
}

// Copies one metadata block, whose size is a claim checked against the
// whole file's size.
std::vector<std::uint8_t> MetadataBlock(const char* format, const heif_image_handle* handle, heif_item_id id,
                                        std::size_t file_size) {
  const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
  if (size > file_size) Refuse(format, "a metadata block claims more bytes than the file holds");
  std::vector<std::uint8_t> block(size);
  Check(format, heif_image_handle_get_metadata(handle, id, block.data()));
  return block;
}

// The EXIF block's TIFF data: it starts with the offset of the TIFF header
// after its own 4 bytes; an offset outside the block leaves no EXIF.
std::vector<std::uint8_t> ExifOfBlock(const std::vector<std::uint8_t>& block) {
  if (block.size() < 4) return {};
  const std::uint64_t offset = std::uint64_t(block[0]) << 24 | std::uint64_t(block[1]) << 16 |
                               std::uint64_t(block[2]) << 8 | block[3];
  if (offset >= block.size() - 4) return {};
  return {block.begin() + std::ptrdiff_t(4 + offset), block.end()};
}

// A text libheif returns, empty where it returns none.
std::string TextOf(const char* text) { return text ? text : ""; }

// Reads the EXIF data and the XMP packet. libheif turns the picture by its
// rotation and mirror boxes, which alone say how it is shown: the
// orientation either states is set to 1, as it is of a picture turned
// upright.
void ReadMetadata(const char* format, const heif_image_handle* handle, std::size_t file_size, TPictureFile& picture) {
  const int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
  if (count <= 0) return;
  if (std::size_t(count) > file_size / 8) Refuse(format, "more metadata blocks than the file can hold");
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
  for (const heif_item_id id : ids) {
    const std::string type = TextOf(heif_image_handle_get_metadata_type(handle, id));
    const std::string content = TextOf(heif_image_handle_get_metadata_content_type(handle, id));
    if (type == "Exif" && picture.exif.empty()) {
      picture.exif = ExifOfBlock(MetadataBlock(format, handle, id, file_size));
      ResetExifOrientation(picture.exif);
    } else if (type == "mime" && content == "application/rdf+xml" && picture.xmp.empty()) {
      picture.xmp = MetadataBlock(format, handle, id, file_size);
      ResetXmpOrientation(picture.xmp);
    }
  }
}

void ReadIccProfile(const char* format, const heif_image_handle* handle, std::size_t file_size,
                    TPictureFile& picture) {
  const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
  if (size == 0) return;
  if (size > file_size) Refuse(format, "the colour profile claims more bytes than the file holds");
  picture.icc_profile.resize(size);
  Check(format, heif_image_handle_get_raw_color_profile(handle, picture.icc_profile.data()));
}

// A colour sample of premultiplied alpha divided by its alpha, rounded.
std::uint8_t Unpremultiplied(std::uint8_t colour, std::uint8_t alpha) {
  if (alpha == 0) return 0;
  return std::uint8_t(std::min(255, (colour * 255 + alpha / 2) / alpha));
}

// Copies the decoded interleaved RGB or RGBA rows into the picture, whose
// bitmap has the decoded size.
void TakePixels(const char* format, const heif_image* image, bool alpha, bool premultiplied, TPictureFile& picture) {
  int stride = 0;
  const std::uint8_t* rows = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  if (!rows) Refuse(format, "the decoder gave no pixels");
  TBitmap& bitmap = picture.bitmap;
  const int width = bitmap.Width(), height = bitmap.Height(), channels = alpha ? 4 : 3;
  if (alpha) picture.alpha.resize(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = rows + std::size_t(y) * std::size_t(stride);
    std::uint8_t* dst = bitmap.ScanLine(y);
    std::uint8_t* a = alpha ? picture.alpha.data() + std::size_t(y) * std::size_t(width) : nullptr;
    for (int x = 0; x < width; ++x, src += channels, dst += 3) {
      const std::uint8_t opacity = alpha ? src[3] : 255;
      for (int c = 0; c < 3; ++c) dst[c] = premultiplied ? Unpremultiplied(src[2 - c], opacity) : src[2 - c];
      if (a) a[x] = opacity;
    }
  }
}

// Passes what libheif writes on to the sink; a sink that fails stops the
// writer, and its exception is thrown once libheif has returned.
struct THeifOutput {
  TByteSink& sink;
  std::exception_ptr failure;
};
heif_error PassOn(heif_context*, const void* data, std::size_t size, void* user) {
  auto* output = static_cast<THeifOutput*>(user);
  try {
    output->sink.Write(std::span(static_cast<const std::uint8_t*>(data), size));
  } catch (...) {
    output->failure = std::current_exception();
    return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "cannot write"};
  }
  return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Adds a `width` × `height` plane of 8 bits and fills each row with `fill`.
template <class Fill>
void AddPlane(const char* format, heif_image* image, heif_channel channel, int width, int height, Fill fill) {
  Check(format, heif_image_add_plane(image, channel, width, height, 8));
  int stride = 0;
  std::uint8_t* rows = heif_image_get_plane(image, channel, &stride);
  for (int y = 0; y < height; ++y) fill(y, rows + std::size_t(y) * std::size_t(stride));
}

// Sets the image's nclx description: full-range samples, and for
// `unconverted` colour coded as it is, green, blue and red.
void DescribeColour(const char* format, heif_image* image, bool unconverted) {
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  nclx->full_range_flag = 1;
  if (unconverted) nclx->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
  const heif_error described = heif_image_set_nclx_color_profile(image, nclx);
  heif_nclx_color_profile_free(nclx);
  Check(format, described);
}

// The picture for the encoder. Lossy: interleaved RGB or RGBA rows, which
// libheif converts to subsampled YCbCr. Lossless: planes of the colour as it
// is (Y green, Cb blue, Cr red), which libheif passes through unconverted,
// so that the decoder gives back the same bytes.
TImage ImageOf(const char* format, const TPictureFile& picture, const TSaveOptions& options) {
  const TBitmap& bitmap = picture.bitmap;
  const bool alpha = picture.HasAlpha();
  const int width = bitmap.Width(), height = bitmap.Height();
  heif_image* raw = nullptr;
  const heif_chroma chroma = options.lossless ? heif_chroma_444
                             : alpha          ? heif_chroma_interleaved_RGBA
                                              : heif_chroma_interleaved_RGB;
  Check(format, heif_image_create(width, height, options.lossless ? heif_colorspace_YCbCr : heif_colorspace_RGB,
                                  chroma, &raw));
  TImage image(raw);
  const auto alpha_row = [&](int y) { return picture.alpha.data() + std::size_t(y) * std::size_t(width); };
  if (options.lossless) {
    const heif_channel planes[] = {heif_channel_Cb, heif_channel_Y, heif_channel_Cr};  // blue, green, red
    for (int c = 0; c < 3; ++c)
      AddPlane(format, raw, planes[c], width, height, [&](int y, std::uint8_t* row) {
        const std::uint8_t* src = bitmap.ScanLine(y) + c;
        for (int x = 0; x < width; ++x) row[x] = src[3 * x];
      });
    if (alpha)
      AddPlane(format, raw, heif_channel_Alpha, width, height,
               [&](int y, std::uint8_t* row) { std::memcpy(row, alpha_row(y), std::size_t(width)); });
  } else {
    const int channels = alpha ? 4 : 3;
    AddPlane(format, raw, heif_channel_interleaved, width, height, [&](int y, std::uint8_t* row) {
      const std::uint8_t* src = bitmap.ScanLine(y);
      for (int x = 0; x < width; ++x, src += 3, row += channels) {
        for (int c = 0; c < 3; ++c) row[c] = src[2 - c];
        if (alpha) row[3] = alpha_row(y)[x];
      }
    });
  }
  DescribeColour(format, raw, options.lossless);
  if (options.keep_metadata && !picture.icc_profile.empty())
    Check(format, heif_image_set_raw_color_profile(raw, "prof", picture.icc_profile.data(), picture.icc_profile.size()));
  return image;
}

// An encoder for `compression` set to the options' quality, or lossless
// with full-resolution colour.
std::unique_ptr<heif_encoder, TEncoderDeleter> EncoderFor(const char* format, heif_context* context,
                                                         heif_compression_format compression,
                                                         const TSaveOptions& options) {
  if (!heif_have_encoder_for_format(compression)) Refuse(format, "libheif has no encoder for this format here");
  heif_encoder* raw = nullptr;
  Check(format, heif_context_get_encoder_for_format(context, compression, &raw));
  std::unique_ptr<heif_encoder, TEncoderDeleter> encoder(raw);
  const int quality = compression == heif_compression_AV1 ? 70 : 60;
  Check(format, heif_encoder_set_lossy_quality(raw, QualityOf(format, options.quality, quality)));
  Check(format, heif_encoder_set_lossless(raw, options.lossless ? 1 : 0));
  if (options.lossless) heif_encoder_set_parameter_string(raw, "chroma", "444");
  return encoder;
}

}  // namespace

bool LooksLikeHeif(std::span<const std::uint8_t> data) {
  if (data.size() < 12 || std::memcmp(data.data() + 4, "ftyp", 4) != 0) return false;
  return std::any_of(std::begin(kBrands), std::end(kBrands),
                     [&](const char* brand) { return std::memcmp(data.data() + 8, brand, 4) == 0; });
}

// The image to show: the primary one, unless the file names a thumbnail
// primary, when it is the first image that is no thumbnail, as
// heif-convert and vips show.
heif_item_id ImageToShow(const char* format, heif_context* context) {
  heif_item_id id = 0;
  Check(format, heif_context_get_primary_image_ID(context, &id));
  if (!heif_context_is_top_level_image_ID(context, id) && heif_context_get_number_of_top_level_images(context) > 0)
    heif_context_get_list_of_top_level_image_IDs(context, &id, 1);
  return id;
}

void DecodeHeif(std::span<const std::uint8_t> data, TPictureFile& picture) {
  const char* format = FormatNameOf(data);
  InitialiseLibheif();
  TContext context = NewContext(format);
  heif_context_set_maximum_image_size_limit(context.get(), int(kMaxHeifSide));
  Check(format, heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(), nullptr));
  const THeifClaims claims = CheckHeifClaims(format, data);
  const heif_item_id id = ImageToShow(format, context.get());
  heif_image_handle* raw_handle = nullptr;
  Check(format, heif_context_get_image_handle(context.get(), id, &raw_handle));
  const THandle handle(raw_handle);
  const int width = heif_image_handle_get_width(raw_handle), height = heif_image_handle_get_height(raw_handle);
  CheckPictureSize(format, width, height, kMaxHeifSide);
  const bool alpha = heif_image_handle_has_alpha_channel(raw_handle) != 0;
  std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)> options(heif_decoding_options_alloc(),
                                                                                       heif_decoding_options_free);
  options->convert_hdr_to_8bit = 1;
  heif_image* raw_image = nullptr;
  Check(format, heif_decode_image(raw_handle, &raw_image, heif_colorspace_RGB,
                                  alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get()));
  const TImage image(raw_image);
  const int decoded_width = heif_image_get_width(raw_image, heif_channel_interleaved);
  const int decoded_height = heif_image_get_height(raw_image, heif_channel_interleaved);
  // A layered image decodes to the layer the decoder shows.
  if (!claims.IsLayered(id) && (decoded_width != width || decoded_height != height))
    Refuse(format, "the decoded picture differs in size from the one the file states");
  CheckPictureSize(format, decoded_width, decoded_height, kMaxHeifSide);
  picture.bitmap.SetSizeForOverwrite(decoded_width, decoded_height);
  TakePixels(format, raw_image, alpha, heif_image_handle_is_premultiplied_alpha(raw_handle) != 0, picture);
  picture.bitmap.SetPixelFormat(alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
  picture.file_bits_per_sample = std::clamp(heif_image_handle_get_luma_bits_per_pixel(raw_handle), 1, 16);
  ReadIccProfile(format, raw_handle, data.size(), picture);
  ReadMetadata(format, raw_handle, data.size(), picture);
  picture.orientation = 1;
}

void EncodeHeif(const TPictureFile& picture, TPictureFormat format, const TSaveOptions& options, TByteSink& sink) {
  const bool avif = format == TPictureFormat::Avif;
  const char* name = avif ? "AVIF" : "HEIC";
  CheckPictureSize(name, picture.bitmap.Width(), picture.bitmap.Height());
  InitialiseLibheif();
  TContext context = NewContext(name);
  const auto encoder = EncoderFor(name, context.get(), avif ? heif_compression_AV1 : heif_compression_HEVC, options);
  const TImage image = ImageOf(name, picture, options);
  std::unique_ptr<heif_encoding_options, decltype(&heif_encoding_options_free)> encoding(
      heif_encoding_options_alloc(), heif_encoding_options_free);
  // The nclx box says how the colour was coded (for lossless, unconverted
  // RGB); without it beside an ICC profile a reader would assume YCbCr.
  encoding->save_two_colr_boxes_when_ICC_and_nclx_available = 1;
  // Pixels kept as stored (--no-auto-orient) are written with their
  // orientation as rotation and mirror boxes, which every HEIF reader
  // applies; their EXIF orientation is 1, as the reader sets it.
  encoding->image_orientation = heif_orientation(std::clamp(picture.orientation, 1, 8));
  heif_image_handle* raw_handle = nullptr;
  Check(name, heif_context_encode_image(context.get(), image.get(), encoder.get(), encoding.get(), &raw_handle));
  const THandle handle(raw_handle);
  if (options.keep_metadata && !picture.exif.empty()) {
    std::vector<std::uint8_t> exif = ExifToWrite(picture);
    ResetExifOrientation(exif);
    Check(name, heif_context_add_exif_metadata(context.get(), raw_handle, exif.data(), int(exif.size())));
  }
  if (options.keep_metadata && !picture.xmp.empty())
    Check(name, heif_context_add_XMP_metadata(context.get(), raw_handle, picture.xmp.data(), int(picture.xmp.size())));
  THeifOutput output{sink, nullptr};
  heif_writer writer{1, PassOn};
  const heif_error written = heif_context_write(context.get(), &writer, &output);
  if (output.failure) std::rethrow_exception(output.failure);
  Check(name, written);
}

}  // namespace qb
