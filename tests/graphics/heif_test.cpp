// HEIF and AVIF: the stored pictures decoded against their PNG sources, the
// encoders' round trips with alpha and metadata, the rotation and mirror
// boxes applied, and damaged files refused.
#include <libheif/heif.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <span>
#include <string_view>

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

std::string XmpWithOrientation(int orientation) {
  return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" tiff:Orientation=\"" +
         std::to_string(orientation) + "\"/></rdf:RDF></x:xmpmeta>";
}

TPictureFile MakePicture() {
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, 24, 16, 5);
  picture.bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  picture.alpha.resize(24 * 16);
  for (std::size_t i = 0; i < picture.alpha.size(); ++i) picture.alpha[i] = std::uint8_t(i * 37);
  picture.icc_profile = test::MakeIccProfile();
  picture.exif = test::MakeExif(6, false);
  picture.xmp = test::AsBytes(XmpWithOrientation(6));
  return picture;
}

TEST(HeifTest, LosslessAvifKeepsPixelsAlphaAndMetadata) {
  const TPictureFile picture = MakePicture();
  const TPictureFile read =
      Decoded(test::AsBytes(EncodePicture(picture, TPictureFormat::Avif, {.lossless = true})));
  EXPECT_TRUE(test::SamePixels(read.bitmap, picture.bitmap));
  EXPECT_EQ(read.alpha, picture.alpha);
  EXPECT_EQ(read.icc_profile, picture.icc_profile);
  // Neither the EXIF nor the XMP orientation turns a HEIF picture: its
  // boxes do, so both read as 1.
  EXPECT_EQ(read.exif, test::MakeExif(1, false));
  EXPECT_EQ(read.xmp, test::AsBytes(XmpWithOrientation(1)));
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

// The file libheif writes of `context`.
TBytes Written(heif_context* context) {
  TBytes bytes;
  heif_writer writer{1, [](heif_context*, const void* data, std::size_t size, void* user) {
                       auto* out = static_cast<TBytes*>(user);
                       out->insert(out->end(), static_cast<const std::uint8_t*>(data),
                                   static_cast<const std::uint8_t*>(data) + size);
                       return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                     }};
  heif_context_write(context, &writer, &bytes);
  return bytes;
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
  const TBytes bytes = Written(context);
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

// A tiny ISOBMFF writer for files with hostile claims.
// `value` in `size` bytes, most significant first (zeros beyond its eight).
TBytes Be(std::uint64_t value, int size) {
  TBytes bytes;
  for (int i = size - 1; i >= 0; --i) bytes.push_back(i < 8 ? std::uint8_t(value >> (8 * i)) : 0);
  return bytes;
}
TBytes Cat(std::initializer_list<TBytes> parts) {
  TBytes joined;
  for (const TBytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}
TBytes Text(std::string_view text) { return TBytes(text.begin(), text.end()); }
TBytes Box(std::string_view type, const TBytes& payload) { return Cat({Be(8 + payload.size(), 4), Text(type), payload}); }
TBytes FullBox(std::string_view type, int version, const TBytes& payload) {
  return Box(type, Cat({Be(std::uint64_t(version), 1), Be(0, 3), payload}));
}

// Bits, first the highest, as HEVC and AV1 parameters hold them.
struct TBitWriter {
  TBytes bytes;
  int used = 8;
  void Put(std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (used == 8) bytes.push_back(0), used = 0;
      bytes.back() |= std::uint8_t((value >> i & 1) << (7 - used++));
    }
  }
  void Golomb(std::uint64_t value) {
    const int width = std::bit_width(value + 1);
    Put(0, width - 1);
    Put(value + 1, width);
  }
};

// An HEVC sequence parameter set NAL unit of a 4:2:0 picture of `width` ×
// `height`, cut off after the size: only our checks read it.
TBytes Sps(std::uint64_t width, std::uint64_t height) {
  TBitWriter bits;
  bits.Put(0x4201, 16);   // NAL unit type 33
  bits.Put(0x1, 8);       // parameter set 0, one layer, nested
  bits.Put(0x01, 8);      // main profile
  bits.Put(0xFFFFFFFF, 32);  // compatibility flags, no runs of zeros
  bits.Put(0xFFFFFFFFFFFF, 48);
  bits.Put(90, 8);        // level
  bits.Golomb(0);
  bits.Golomb(1);
  bits.Golomb(width);
  bits.Golomb(height);
  bits.Put(1, 1);
  return bits.bytes;
}
TBytes Hvcc(const TBytes& sps) {
  return Box("hvcC", Cat({Be(1, 1), Be(0, 20), Be(3, 1), Be(1, 1), Be(0x80 | 33, 1), Be(1, 2), Be(sps.size(), 2), sps}));
}
// An AV1 configuration whose sequence header (reduced, still) allows
// frames of at most `width` × `height`.
TBytes Av1c(std::uint64_t width, std::uint64_t height) {
  TBitWriter bits;
  bits.Put(0b00011, 5);  // profile 0, still, reduced header
  bits.Put(0, 5);        // level
  bits.Put(15, 4), bits.Put(15, 4);
  bits.Put(width - 1, 16), bits.Put(height - 1, 16);
  bits.Put(0, 8);
  return Box("av1C", Cat({Be(0x81, 1), Be(0, 1), Be(0x0C, 1), Be(0, 1), Be(0x0A, 1), Be(bits.bytes.size(), 1), bits.bytes}));
}
TBytes Ispe(std::uint64_t width, std::uint64_t height) { return FullBox("ispe", 0, Cat({Be(width, 4), Be(height, 4)})); }
TBytes AlphaAuxC() { return FullBox("auxC", 0, Text(std::string_view("urn:mpeg:hevc:2015:auxid:1\0", 28))); }
// A grid's description: rows × columns tiles on a canvas of 32-bit sides.
TBytes GridData(int rows, int columns, std::uint64_t width, std::uint64_t height) {
  return Cat({Be(0, 1), Be(1, 1), Be(std::uint64_t(rows - 1), 1), Be(std::uint64_t(columns - 1), 1), Be(width, 4), Be(height, 4)});
}
// A coded slice, which no decoder gets to.
const TBytes kSlice = Cat({Be(4, 4), Be(0x2601AF00, 4)});

struct TItemOfTest {
  std::uint16_t id;
  std::string type;
  TBytes data;
  std::vector<TBytes> properties;
};
struct TReferenceOfTest {
  std::string type;
  std::uint16_t from;
  std::vector<std::uint16_t> to;
};

// A HEIF file of `items` (each in mdat), `primary` and `references`.
TBytes HeifFile(std::string_view brand, std::uint16_t primary, const std::vector<TItemOfTest>& items,
                const std::vector<TReferenceOfTest>& references = {}) {
  const TBytes ftyp = Box("ftyp", Cat({Text(brand), Be(0, 4), Text("mif1heicavif")}));
  TBytes infos, properties, associations, refs, data;
  std::uint64_t property = 0;
  for (const TItemOfTest& item : items) {
    infos = Cat({infos, FullBox("infe", 2, Cat({Be(item.id, 2), Be(0, 2), Text(item.type), Be(0, 1)}))});
    TBytes indices;
    for (const TBytes& box : item.properties) properties = Cat({properties, box}), indices.push_back(std::uint8_t(++property));
    associations = Cat({associations, Be(item.id, 2), Be(indices.size(), 1), indices});
    data = Cat({data, item.data});
  }
  for (const TReferenceOfTest& reference : references) {
    TBytes to;
    for (const std::uint16_t id : reference.to) to = Cat({to, Be(id, 2)});
    refs = Cat({refs, Box(reference.type, Cat({Be(reference.from, 2), Be(reference.to.size(), 2), to}))});
  }
  const auto meta = [&](std::uint64_t at) {
    TBytes locations;
    for (const TItemOfTest& item : items)
      locations = Cat({locations, Be(item.id, 2), Be(0, 2), Be(1, 2), Be(at, 4), Be(item.data.size(), 4)}), at += item.data.size();
    return FullBox("meta", 0,
                   Cat({FullBox("hdlr", 0, Cat({Be(0, 4), Text("pict"), Be(0, 12), Be(0, 1)})),
                        FullBox("pitm", 0, Be(primary, 2)), FullBox("iinf", 0, Cat({Be(items.size(), 2), infos})),
                        FullBox("iloc", 0, Cat({Be(0x4400, 2), Be(items.size(), 2), locations})),
                        FullBox("iref", 0, refs),
                        Box("iprp", Cat({Box("ipco", properties), FullBox("ipma", 0, Cat({Be(items.size(), 4), associations}))}))}));
  };
  return Cat({ftyp, meta(ftyp.size() + meta(0).size() + 8), Box("mdat", data)});
}

// An HEVC tile or picture stating `stated` and coding `coded`.
TItemOfTest HevcItem(std::uint16_t id, std::array<std::uint64_t, 2> stated, std::array<std::uint64_t, 2> coded,
                     std::vector<TBytes> more = {}) {
  std::vector<TBytes> properties{Hvcc(Sps(coded[0], coded[1])), Ispe(stated[0], stated[1])};
  properties.insert(properties.end(), more.begin(), more.end());
  return {id, "hvc1", kSlice, properties};
}

// A grid item 1 of rows × columns tiles (items 2 on) stating `tile` and
// coding `coded`, on a canvas of `canvas`, naming `named` tiles.
TBytes GridFile(int rows, int columns, std::array<std::uint64_t, 2> canvas, std::array<std::uint64_t, 2> tile,
                std::array<std::uint64_t, 2> coded, int named) {
  std::vector<TItemOfTest> items{{1, "grid", GridData(rows, columns, canvas[0], canvas[1]), {Ispe(canvas[0], canvas[1])}}};
  TReferenceOfTest tiles{"dimg", 1, {}};
  for (int i = 0; i < named; ++i) {
    items.push_back(HevcItem(std::uint16_t(2 + i), tile, coded));
    tiles.to.push_back(std::uint16_t(2 + i));
  }
  return HeifFile("heic", 1, items, {tiles});
}

// Each claim is checked against the file and the limits before anything is
// decoded or allocated, and refused on one line saying which.
TEST(HeifTest, RefusesHostileClaimsBeforeDecoding) {
  const struct {
    const char* name;
    TBytes file;
    const char* reason;
  } cases[] = {
      {"grid tiles claiming more than they code", GridFile(2, 2, {2000, 2000}, {1000, 1000}, {64, 64}, 4),
       "HEIF: image 2 is coded as 64 x 64 pixels but states 1000 x 1000"},
      {"grid canvas over libheif's side", GridFile(1, 2, {40000, 64}, {20000, 64}, {20000, 64}, 2),
       "HEIF: Memory allocation error: Security limit exceeded: Image size 40000x64 exceeds the maximum image size "
       "32768x32768"},
      {"grid canvas over the pixel limit", GridFile(2, 2, {32000, 32000}, {16000, 16000}, {16000, 16000}, 4),
       "HEIF: picture of 32000 x 32000 pixels is too large (at most 150000000 pixels)"},
      {"more tiles than the canvas needs", GridFile(4, 4, {64, 64}, {64, 64}, {64, 64}, 16),
       "HEIF: image 1 has 4 x 4 tiles of 64 x 64 pixels for a canvas of 64 x 64"},
      {"tiles missing from the grid", GridFile(2, 2, {128, 128}, {64, 64}, {64, 64}, 3),
       "HEIF: image 1 is a grid of 2 x 2 tiles but names 3"},
      {"alpha coded far larger than stated",
       HeifFile("heic", 1, {HevcItem(1, {320, 240}, {320, 240}), HevcItem(2, {320, 240}, {33682, 54099}, {AlphaAuxC()})},
                {{"auxl", 2, {1}}}),
       "HEIF: image 2 is coded as 33682 x 54099 pixels but states 320 x 240"},
      {"ispe far larger than the coded picture", HeifFile("heic", 1, {HevcItem(1, {30000, 2288}, {320, 240})}),
       "HEIF: image 1 is coded as 320 x 240 pixels but states 30000 x 2288"},
      {"ispe over libheif's side", HeifFile("heic", 1, {HevcItem(1, {65534, 64}, {65534, 64})}),
       "HEIF: Memory allocation error: Security limit exceeded: Image size 65534x64 exceeds the maximum image size "
       "32768x32768"},
      {"AV1 frames larger than the limits",
       HeifFile("avif", 1, {{1, "av01", Cat({Be(0x12, 1), Be(0, 1)}), {Av1c(40000, 40000), Ispe(64, 64)}}}),
       "AVIF: picture of 40000 x 40000 pixels is too large (at most 32768 pixels on a side)"},
      {"AV1 frames smaller than stated",
       HeifFile("avif", 1, {{1, "av01", Cat({Be(0x12, 1), Be(0, 1)}), {Av1c(64, 64), Ispe(6400, 6400)}}}),
       "AVIF: image 1 is coded as 64 x 64 pixels but states 6400 x 6400"},
  };
  for (const auto& c : cases) {
    try {
      Decoded(c.file);
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const EPictureError& e) {
      EXPECT_EQ(std::string(e.what()), c.reason) << c.name;
    }
  }
}

// A file whose main brand names an image sequence is read by its primary
// still image, from the first 12 bytes on.
TEST(HeifTest, ReadsSequenceBrandsByTheirPrimaryImage) {
  for (const char* brand : {"msf1", "hevc"}) {
    TBytes file = test::ReadBytes(test::DataPath("formats/rgb.heic"));
    std::copy(brand, brand + 4, file.begin() + 8);
    EXPECT_TRUE(LooksLikeHeif(std::span(file).first(12))) << brand;
    const TPictureFile picture = Decoded(file);
    EXPECT_EQ(picture.bitmap.Width(), 24) << brand;
    EXPECT_TRUE(test::SamePixels(picture.bitmap, DecodedFile("rgb.heic").bitmap)) << brand;
  }
}

// A file naming its thumbnail primary shows the picture the thumbnail
// belongs to, as heif-convert and vips do.
TEST(HeifTest, ShowsThePictureAPrimaryThumbnailBelongsTo) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(context, heif_compression_AV1, &encoder);
  heif_image* image = nullptr;
  heif_image_create(64, 48, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, 64, 48, 8);
  heif_image_handle* picture = nullptr;
  heif_image_handle* thumbnail = nullptr;
  heif_context_encode_image(context, image, encoder, nullptr, &picture);
  heif_context_encode_thumbnail(context, image, picture, encoder, nullptr, 16, &thumbnail);
  heif_context_set_primary_image(context, thumbnail);
  const TBytes file = Written(context);
  heif_image_handle_release(thumbnail);
  heif_image_handle_release(picture);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(context);
  const TPictureFile read = Decoded(file);
  EXPECT_EQ(read.bitmap.Width(), 64);
  EXPECT_EQ(read.bitmap.Height(), 48);
}

// The box named `type` in a file libheif wrote, found by its name.
TBytes BoxNamed(const TBytes& file, std::string_view type) {
  const auto name = std::search(file.begin(), file.end(), type.begin(), type.end());
  const auto start = name - 4;
  const std::size_t size = std::size_t(start[0]) << 24 | std::size_t(start[1]) << 16 | std::size_t(start[2]) << 8 | start[3];
  return TBytes(start, start + std::ptrdiff_t(size));
}

// A layered AVIF decodes to the layer the decoder gives, within the limits,
// whatever its ispe; an AVIF of one layer must decode to its ispe.
TEST(HeifTest, LayeredAvifTakesTheDecodedSize) {
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, 48, 32, 3);
  picture.bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  const TBytes coded = test::AsBytes(EncodePicture(picture, TPictureFormat::Avif, {.keep_metadata = false}));
  const TBytes mdat = BoxNamed(coded, "mdat");
  const TBytes data(mdat.begin() + 8, mdat.end());
  const TBytes a1lx = Box("a1lx", Cat({Be(0, 1), Be(0, 6)}));
  const TPictureFile layered =
      Decoded(HeifFile("avif", 1, {{1, "av01", data, {BoxNamed(coded, "av1C"), Ispe(24, 16), a1lx}}}));
  EXPECT_EQ(layered.bitmap.Width(), 48);
  EXPECT_EQ(layered.bitmap.Height(), 32);
  try {
    Decoded(HeifFile("avif", 1, {{1, "av01", data, {BoxNamed(coded, "av1C"), Ispe(24, 16)}}}));
    ADD_FAILURE() << "one layer decoded to another size";
  } catch (const EPictureError& e) {
    EXPECT_STREQ(e.what(), "AVIF: the decoded picture differs in size from the one the file states");
  }
}

// Pixels kept as stored (--no-auto-orient) are written with their
// orientation as rotation and mirror boxes, so that the file shows them
// upright, and its EXIF orientation is 1.
TEST(HeifTest, WritesTheStoredOrientationAsBoxes) {
  for (const TPictureFormat format : {TPictureFormat::Avif, TPictureFormat::Heic}) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::to_string(int(format)) + " orientation " + std::to_string(orientation));
      TPictureFile picture;
      test::MakeGray(picture.bitmap, 3, 2, {10, 40, 70, 100, 130, 160});
      picture.orientation = orientation;
      picture.exif = test::MakeExif(orientation, false);
      const TPictureFile read = Decoded(test::AsBytes(EncodePicture(picture, format, {.lossless = true})));
      TurnUpright(picture, orientation);
      EXPECT_TRUE(test::SamePixels(read.bitmap, picture.bitmap));
      EXPECT_EQ(read.exif, test::MakeExif(1, false));
    }
  }
}

// With no quality given, AVIF and HEIC come out smaller than the JPEG of a
// photograph.
TEST(HeifTest, DefaultQualityIsSmallerThanTheJpeg) {
  TPictureFile photograph = Decoded(test::ReadBytes(test::DataPath("pictures/chelsea-451x300.png")));
  const std::size_t jpeg = EncodePicture(photograph, TPictureFormat::Jpeg, {}).size();
  for (const TPictureFormat format : {TPictureFormat::Avif, TPictureFormat::Heic})
    EXPECT_LT(EncodePicture(photograph, format, {}).size(), jpeg) << int(format);
}

// Files the fuzzer made: refusals that came with libheif's line break, and
// an AV1 item with no data behind fields of a size libheif reads as none.
TEST(HeifTest, RefusesFuzzedFilesOnOneLine) {
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {
      {"fuzz-iloc-outside-file.heic", "HEIF: Invalid input: Unexpected end of file: Extent in iloc box references"},
      {"fuzz-huge-image-size.heic", "HEIF: Memory allocation error: Security limit exceeded: Image size 4294967054x64"},
      {"fuzz-empty-av1-data.avif", "AVIF: the 'iloc' box has fields of 5 bytes"},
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
