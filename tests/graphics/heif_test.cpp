// HEIF and AVIF: the stored pictures decoded against their PNG sources, the
// encoders' round trips with alpha and metadata, the rotation and mirror
// boxes applied, and damaged files refused.
#include <libheif/heif.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/codecs.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Decoded;
using TBytes = std::vector<std::uint8_t>;

TPictureFile DecodedFile(const std::string& name) { return Decoded(test::ReadBytes(test::DataPath("formats/" + name))); }

// The largest difference of any colour sample between two pictures of one size.
int LargestDifference(const TBitmap& a, const TBitmap& b) {
  const TBytes x = test::Bytes(a), y = test::Bytes(b);
  int largest = 0;
  for (std::size_t i = 0; i < x.size(); ++i) largest = std::max(largest, std::abs(int(x[i]) - int(y[i])));
  return largest;
}

TEST(HeifTest, DecodesTheStoredPicturesCloseToTheirSources) {
  const struct {
    const char* file;
    const char* source;
    bool alpha;
    int bits;
  } cases[] = {
      {"rgb.heic", "rgb.png", false, 8},
      {"rgb.avif", "rgb.png", false, 8},
      {"rgba12.heic", "rgba16.png", true, 12},
      {"rgb10.avif", "rgba16.png", false, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const TPictureFile picture = DecodedFile(c.file), source = DecodedFile(c.source);
    ASSERT_EQ(picture.bitmap.Width(), 24);
    ASSERT_EQ(picture.bitmap.Height(), 16);
    EXPECT_EQ(picture.HasAlpha(), c.alpha);
    EXPECT_EQ(picture.file_bits_per_sample, c.bits);
    // Lossy and subsampled, but no channel swapped or shifted.
    EXPECT_LE(LargestDifference(picture.bitmap, source.bitmap), 40);
    if (c.alpha) {
      EXPECT_EQ(picture.alpha.size(), source.alpha.size());
    }
    // Written as 8 bits, with the notice a 16-bit PNG gets.
    if (c.bits > 8) {
      EXPECT_EQ(LossesOnSave(picture, TPictureFormat::Png, {.keep_metadata = false}),
                std::vector<std::string>{std::to_string(c.bits) + "-bit samples are written with 8 bits"});
    }
  }
}

TPictureFile MakePicture() {
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, 24, 16, 5);
  picture.bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  picture.alpha.resize(24 * 16);
  for (std::size_t i = 0; i < picture.alpha.size(); ++i) picture.alpha[i] = std::uint8_t(i * 37);
  picture.icc_profile = test::MakeIccProfile();
  picture.exif = test::MakeExif(6, false);
  picture.xmp = test::AsBytes("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
  return picture;
}

TEST(HeifTest, LosslessAvifKeepsPixelsAlphaAndMetadata) {
  const TPictureFile picture = MakePicture();
  const TPictureFile read =
      Decoded(test::AsBytes(EncodePicture(picture, TPictureFormat::Avif, {.lossless = true})));
  EXPECT_TRUE(test::SamePixels(read.bitmap, picture.bitmap));
  EXPECT_EQ(read.alpha, picture.alpha);
  EXPECT_EQ(read.icc_profile, picture.icc_profile);
  // The EXIF orientation never turns a HEIF picture: its boxes do.
  EXPECT_EQ(read.exif, test::MakeExif(1, false));
  EXPECT_EQ(read.xmp, picture.xmp);
  const TPictureFile stripped =
      Decoded(test::AsBytes(EncodePicture(picture, TPictureFormat::Avif, {.keep_metadata = false})));
  EXPECT_TRUE(stripped.exif.empty() && stripped.icc_profile.empty() && stripped.xmp.empty());
}

TEST(HeifTest, LossyEncodersComeClose) {
  TPictureFile picture = MakePicture();
  TBitmap gradient(64, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* pixel = gradient.ScanLine(y) + 3 * x;
      pixel[0] = std::uint8_t(x * 4), pixel[1] = std::uint8_t(y * 8), pixel[2] = std::uint8_t(255 - x * 4);
    }
  picture.bitmap.Assign(gradient);
  picture.alpha.clear();
  for (const TPictureFormat format : {TPictureFormat::Avif, TPictureFormat::Heic}) {
    SCOPED_TRACE(int(format));
    const TPictureFile read = Decoded(test::AsBytes(EncodePicture(picture, format, {.quality = 90})));
    ASSERT_EQ(read.bitmap.Width(), 64);
    EXPECT_LE(LargestDifference(read.bitmap, gradient), 24);
    EXPECT_FALSE(read.HasAlpha());
  }
}

// A 3 × 2 HEIF picture written losslessly with `orientation` as its
// rotation and mirror boxes.
TBytes WithOrientation(const TPictureFile& picture, heif_orientation orientation) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(context, heif_compression_AV1, &encoder);
  heif_encoder_set_lossless(encoder, 1);
  heif_encoder_set_parameter_string(encoder, "chroma", "444");
  heif_image* image = nullptr;
  heif_image_create(3, 2, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, 3, 2, 8);
  int stride = 0;
  std::uint8_t* rows = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c) rows[y * stride + x * 3 + c] = picture.bitmap.ScanLine(y)[x * 3 + 2 - c];
  heif_encoding_options* options = heif_encoding_options_alloc();
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  nclx->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
  options->output_nclx_profile = nclx;
  options->image_orientation = orientation;
  heif_context_encode_image(context, image, encoder, options, nullptr);
  TBytes bytes;
  heif_writer writer{1, [](heif_context*, const void* data, std::size_t size, void* user) {
                       auto* out = static_cast<TBytes*>(user);
                       out->insert(out->end(), static_cast<const std::uint8_t*>(data),
                                   static_cast<const std::uint8_t*>(data) + size);
                       return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                     }};
  heif_context_write(context, &writer, &bytes);
  heif_nclx_color_profile_free(nclx);
  heif_encoding_options_free(options);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return bytes;
}

// The rotation and mirror boxes turn the picture as the same EXIF
// orientation would, also when the options keep EXIF orientations as stored.
TEST(HeifTest, AppliesRotationAndMirrorBoxes) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    TPictureFile picture;
    test::MakeGray(picture.bitmap, 3, 2, {10, 40, 70, 100, 130, 160});
    const TBytes file = WithOrientation(picture, heif_orientation(orientation));
    TurnUpright(picture, orientation);
    for (const bool auto_orient : {true, false}) {
      const TPictureFile read = Decoded(file, {.auto_orient = auto_orient});
      EXPECT_TRUE(test::SamePixels(read.bitmap, picture.bitmap));
      EXPECT_EQ(read.orientation, 1);
    }
  }
}

// Files the fuzzer made: refusals that came with libheif's line break, and
// an AV1 item with no data, which dav1d refuses (losing a few bytes of its own).
TEST(HeifTest, RefusesFuzzedFilesOnOneLine) {
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {
      {"fuzz-iloc-outside-file.heic", "HEIF: Invalid input: Unexpected end of file: Extent in iloc box references"},
      {"fuzz-huge-image-size.heic", "HEIF: Memory allocation error: Security limit exceeded: Image size 4294967054x64"},
      {"fuzz-empty-av1-data.avif", "AVIF: Decoder plugin generated an error"},
  };
  for (const auto& c : cases) {
    try {
      DecodedFile(c.file);
      ADD_FAILURE() << c.file << " decoded";
    } catch (const EPictureError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind(c.reason, 0), 0u) << message;
      EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
      EXPECT_NE(message.back(), ' ') << message;
    }
  }
}

TEST(HeifTest, RefusesDamagedFiles) {
  const TBytes whole = test::ReadBytes(test::DataPath("formats/rgb.heic"));
  for (const std::size_t keep : {std::size_t(12), std::size_t(40), whole.size() / 2, whole.size() - 8}) {
    SCOPED_TRACE(keep);
    try {
      Decoded(TBytes(whole.begin(), whole.begin() + std::ptrdiff_t(keep)));
      ADD_FAILURE() << "decoded";
    } catch (const EPictureError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("HEIF: ", 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace qb
