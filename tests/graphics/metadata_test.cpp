// The metadata a picture file carries through every format: a phone's photo
// (ICC profile, EXIF with GPS and a thumbnail, XMP, IPTC, a comment, turned
// by orientation 6) kept upright in every format that holds each piece, and
// what each format cannot hold told.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "graphics/codecs.h"
#include "quibrel/picture_file.h"
#include "test_support.h"

namespace qb {
namespace {

using test::AsBytes;
using test::Decoded;
using testing::HasSubstr;
using TBytes = std::vector<std::uint8_t>;

TBytes Text(std::string_view text) { return TBytes(text.begin(), text.end()); }

// Little-endian EXIF as a phone writes it: orientation, the date, a link to
// the GPS directory and, after the first IFD, a thumbnail IFD.
TBytes PhoneExif(int orientation) {
  TBytes exif = {'I', 'I'};
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) exif.push_back(std::uint8_t(value >> (8 * i)));
  };
  put(42, 2), put(8, 4);
  // IFD0 at 8: 3 entries, ends at 8 + 2 + 36 + 4 = 50.
  put(3, 2);
  put(0x0112, 2), put(3, 2), put(1, 4), put(std::uint32_t(orientation), 2), put(0, 2);
  put(0x0132, 2), put(2, 2), put(20, 4), put(68, 4);  // DateTime, at 68
  put(0x8825, 2), put(4, 2), put(1, 4), put(50, 4);   // GPS IFD at 50
  put(88, 4);                                         // the thumbnail's IFD at 88
  // GPS IFD at 50: 1 entry (latitude ref "N"), ends at 50 + 2 + 12 + 4 = 68.
  put(1, 2);
  put(0x0001, 2), put(2, 2), put(2, 4), put('N', 4);
  put(0, 4);
  const std::string date = "2026:06:01 12:00:00";
  exif.insert(exif.end(), date.begin(), date.end() + 1);  // 68..88
  // The thumbnail's IFD at 88: its compression, and no next.
  put(1, 2);
  put(0x0103, 2), put(3, 2), put(1, 4), put(6, 4);
  put(0, 4);
  return exif;
}

std::string PhoneXmp(int orientation) {
  const std::string o = std::to_string(orientation);
  return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description tiff:Orientation=\"" + o +
         "\" xmp:Rating=\"4\"><tiff:Orientation>" + o + "</tiff:Orientation></rdf:Description></rdf:RDF></x:xmpmeta>";
}

// EXIF data as a camera writes it, in either byte order: the first IFD
// (orientation, the EXIF pointer), the EXIF IFD (PixelXDimension a SHORT,
// PixelYDimension a LONG) and a thumbnail IFD with its description, JPEG
// data and strip (16 bytes each, starting "THUMB-") after it, before the
// EXIF IFD or at the end of the data.
TBytes CameraExif(bool big_endian, bool thumbnail_last, int orientation, std::uint32_t width, std::uint32_t height) {
  TBytes exif(2, big_endian ? 'M' : 'I');
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) exif.push_back(std::uint8_t(value >> (8 * (big_endian ? bytes - 1 - i : i))));
  };
  const std::uint32_t thumbnail = thumbnail_last ? 68 : 38, exif_ifd = thumbnail_last ? 38 : 152;
  put(42, 2), put(8, 4);
  // IFD0 at 8, to 38.
  put(2, 2);
  put(0x0112, 2), put(3, 2), put(1, 4), put(std::uint32_t(orientation), 2), put(0, 2);
  put(0x8769, 2), put(4, 2), put(1, 4), put(exif_ifd, 4);
  put(thumbnail, 4);
  const auto add_exif_ifd = [&] {  // 30 bytes
    put(2, 2);
    put(0xA002, 2), put(3, 2), put(1, 4), put(width, 2), put(0, 2);
    put(0xA003, 2), put(4, 2), put(1, 4), put(height, 4);
    put(0, 4);
  };
  const auto add_thumbnail = [&] {  // 66 + 48 bytes
    const std::uint32_t data = thumbnail + 66;
    put(5, 2);
    put(0x010E, 2), put(2, 2), put(16, 4), put(data, 4);
    put(0x0111, 2), put(4, 2), put(1, 4), put(data + 32, 4);
    put(0x0117, 2), put(4, 2), put(1, 4), put(16, 4);
    put(0x0201, 2), put(4, 2), put(1, 4), put(data + 16, 4);
    put(0x0202, 2), put(4, 2), put(1, 4), put(16, 4);
    put(0, 4);
    for (const std::string_view text : {std::string_view("THUMB-IFD-TEXT-", 16), std::string_view("THUMB-JPEG-DATA-"),
                                        std::string_view("THUMB-STRIP-DATA")})
      exif.insert(exif.end(), text.begin(), text.end());
  };
  if (thumbnail_last) add_exif_ifd(), add_thumbnail();
  else add_thumbnail(), add_exif_ifd();
  return exif;
}

// CameraExif as it is written: the link to the thumbnail cut, its bytes
// blanked, or dropped where they end the data.
TBytes CameraExifWritten(bool big_endian, bool thumbnail_last, int orientation, std::uint32_t width,
                         std::uint32_t height) {
  TBytes exif = CameraExif(big_endian, thumbnail_last, orientation, width, height);
  std::fill_n(exif.begin() + 34, 4, 0);
  if (thumbnail_last) exif.resize(68);
  else std::fill(exif.begin() + 38, exif.begin() + 152, 0);
  return exif;
}

bool Holds(const TBytes& file, std::string_view bytes) {
  return std::string_view(reinterpret_cast<const char*>(file.data()), file.size()).find(bytes) != std::string_view::npos;
}

constexpr TPictureFormat kMetadataFormats[] = {TPictureFormat::Jpeg, TPictureFormat::Png,  TPictureFormat::WebP,
                                               TPictureFormat::Tiff, TPictureFormat::Avif, TPictureFormat::Heic};

const TBytes kIptc = {0x1C, 0x02, 0x19, 0x00, 0x05, 'b', 'e', 'a', 'c', 'h'};  // 2:25 keyword "beach"

// A 3 × 2 photo stored turned (orientation 6) with every piece of metadata,
// as a phone's JPEG.
TBytes PhonePhoto() {
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, 3, 2, 7);
  picture.icc_profile = test::MakeIccProfile();
  picture.exif = PhoneExif(6);
  picture.xmp = Text(PhoneXmp(6));
  picture.iptc = kIptc;
  picture.comments = {"taken on a phone"};
  return AsBytes(EncodePicture(picture, TPictureFormat::Jpeg, {.quality = 100}));
}

// Read back, the photo stands upright with orientation 1 in its EXIF and
// XMP, the thumbnail link cut, and keeps in each format what it holds.
TEST(MetadataTest, PhonePhotoKeepsWhatEachFormatHolds) {
  const TPictureFile upright = Decoded(PhonePhoto());
  ASSERT_EQ(upright.bitmap.Width(), 2);
  ASSERT_EQ(upright.bitmap.Height(), 3);
  EXPECT_EQ(upright.orientation, 1);
  EXPECT_EQ(ExifOrientation(upright.exif), 1);
  EXPECT_EQ(upright.xmp, Text(PhoneXmp(1)));
  EXPECT_EQ(upright.iptc, kIptc);
  EXPECT_EQ(upright.comments, std::vector<std::string>{"taken on a phone"});
  EXPECT_EQ(upright.icc_profile, test::MakeIccProfile());
  // The thumbnail's IFD, at the end, goes; the link to it is cut.
  TBytes unlinked = PhoneExif(1);
  unlinked.resize(88);
  std::fill_n(unlinked.begin() + 46, 4, 0);
  for (const TPictureFormat format :
       {TPictureFormat::Jpeg, TPictureFormat::Png, TPictureFormat::WebP, TPictureFormat::Tiff, TPictureFormat::Bmp}) {
    SCOPED_TRACE(int(format));
    const TMetadataRoom room = MetadataRoomOf(format);
    const TPictureFile read = Decoded(AsBytes(EncodePicture(upright, format, {.lossless = true})));
    EXPECT_EQ(read.bitmap.Width(), 2);
    EXPECT_EQ(read.icc_profile, room.icc ? upright.icc_profile : TBytes());
    // TIFF holds EXIF as directories of its own, from which it is made again.
    if (format == TPictureFormat::Tiff)
      EXPECT_EQ(read.exif, ExifOfTiffFile(AsBytes(EncodePicture(upright, format))));
    else
      EXPECT_EQ(read.exif, room.exif ? unlinked : TBytes());
    EXPECT_EQ(read.xmp, room.xmp ? upright.xmp : TBytes());
    EXPECT_EQ(read.iptc, room.iptc ? kIptc : TBytes());
    EXPECT_EQ(read.comments, room.comment ? upright.comments : std::vector<std::string>());
    const TPictureFile stripped = Decoded(AsBytes(EncodePicture(upright, format, {.keep_metadata = false})));
    EXPECT_TRUE(stripped.icc_profile.empty() && stripped.exif.empty() && stripped.xmp.empty() &&
                stripped.iptc.empty() && stripped.comments.empty());
  }
}

// A TIFF file's EXIF data is its photograph's tags and directories: read
// again and written again, the same; turned by its orientation like any.
TEST(MetadataTest, TiffCarriesExifAsDirectoriesOfItsOwn) {
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, 3, 2, 7);
  picture.exif = PhoneExif(6);
  for (const bool big_endian : {false, true}) {
    if (big_endian) picture.exif = test::MakeExif(6, true);
    const TBytes file = AsBytes(EncodePicture(picture, TPictureFormat::Tiff));
    EXPECT_EQ(file[0], big_endian ? 'M' : 'I');
    const TPictureFile kept = Decoded(file, {.auto_orient = false});
    EXPECT_EQ(ExifOrientation(kept.exif), 6);
    if (!big_endian) {
      const std::string exif(kept.exif.begin(), kept.exif.end());
      EXPECT_THAT(exif, HasSubstr("2026:06:01 12:00:00"));
    }
    EXPECT_EQ(Decoded(AsBytes(EncodePicture(kept, TPictureFormat::Tiff)), {.auto_orient = false}).exif, kept.exif);
    const TPictureFile upright = Decoded(file);
    EXPECT_EQ(upright.bitmap.Width(), 2);
    EXPECT_EQ(ExifOrientation(upright.exif), 1);
  }
}

// Damaged directories are left out, never read past: every byte of the
// EXIF data changed in turn, written to TIFF and read back.
TEST(MetadataTest, DamagedExifDirectoriesAreLeftOut) {
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, 2, 2, 1);
  const TBytes exif = PhoneExif(1);
  for (std::size_t at = 0; at < exif.size(); ++at)
    for (const std::uint8_t value : {0x00, 0x7F, 0xFF}) {
      picture.exif = exif;
      picture.exif[at] = value;
      const TPictureFile read = Decoded(AsBytes(EncodePicture(picture, TPictureFormat::Tiff)));
      EXPECT_LE(read.exif.size(), 2 * exif.size());
    }
}

// EXIF's thumbnail is written to no format, neither linked nor as bytes
// left in the data: the file holds none of its bytes, and the EXIF data
// read back is the rest as it was.
TEST(MetadataTest, ExifThumbnailIsWrittenToNoFormat) {
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, 6, 4, 3);
  for (const bool big_endian : {false, true})
    for (const bool thumbnail_last : {false, true}) {
      picture.exif = CameraExif(big_endian, thumbnail_last, 1, 6, 4);
      for (const TPictureFormat format : kMetadataFormats) {
        SCOPED_TRACE(testing::Message() << "big endian " << big_endian << ", thumbnail last " << thumbnail_last
                                        << ", format " << int(format));
        const TBytes file = AsBytes(EncodePicture(picture, format, {.lossless = true}));
        EXPECT_FALSE(Holds(file, "THUMB-"));
        if (format != TPictureFormat::Tiff) {
          EXPECT_EQ(Decoded(file).exif, CameraExifWritten(big_endian, thumbnail_last, 1, 6, 4));
        }
      }
    }
}

// PixelXDimension and PixelYDimension state the size of the picture
// written, each in its own type: turned upright or kept as stored.
TEST(MetadataTest, ExifPixelDimensionsAreThoseOfThePictureWritten) {
  TPictureFile stored;
  test::MakeNoise(stored.bitmap, 6, 4, 3);
  for (const bool big_endian : {false, true}) {
    stored.exif = CameraExif(big_endian, true, 6, 4032, 3024);
    const TBytes jpeg = AsBytes(EncodePicture(stored, TPictureFormat::Jpeg));
    for (const bool auto_orient : {true, false}) {
      const TPictureFile picture = Decoded(jpeg, {.auto_orient = auto_orient});
      const int width = picture.bitmap.Width(), height = picture.bitmap.Height();
      ASSERT_EQ(width, auto_orient ? 4 : 6);
      // The EXIF IFD's two entries as written, found in each file.
      const TBytes exif = CameraExif(big_endian, true, 1, std::uint32_t(width), std::uint32_t(height));
      const std::string_view entries(reinterpret_cast<const char*>(&exif[40]), 24);
      for (const TPictureFormat format : kMetadataFormats) {
        SCOPED_TRACE(testing::Message() << "big endian " << big_endian << ", auto-orient " << auto_orient
                                        << ", format " << int(format));
        EXPECT_TRUE(Holds(AsBytes(EncodePicture(picture, format, {.lossless = true})), entries));
      }
    }
  }
}

// EXIF data whose first IFD states the orientation twice: the first turns
// the picture, and both are set to 1.
TEST(MetadataTest, EveryExifOrientationEntryIsReset) {
  const auto exif = [](int first, int second) {
    TBytes bytes = test::MakeExif(first, false);
    bytes[8] = 3;  // entries: the orientation again, as the third
    bytes.resize(8 + 2 + 24);
    const TBytes again = {0x12, 0x01, 3, 0, 1, 0, 0, 0, std::uint8_t(second), 0, 0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.end(), again.begin(), again.end());
    return bytes;
  };
  TPictureFile stored;
  test::MakeNoise(stored.bitmap, 6, 4, 3);
  stored.exif = exif(6, 3);
  const TBytes png = AsBytes(EncodePicture(stored, TPictureFormat::Png));
  EXPECT_EQ(ExifOrientation(Decoded(png, {.auto_orient = false}).exif), 6);
  const TPictureFile upright = Decoded(png);
  TPictureFile turned = Decoded(png, {.auto_orient = false});
  TurnUpright(turned, 6);
  EXPECT_TRUE(test::SamePixels(upright.bitmap, turned.bitmap));
  EXPECT_EQ(upright.exif, exif(1, 1));
  for (const TPictureFormat format : {TPictureFormat::Jpeg, TPictureFormat::Png, TPictureFormat::WebP}) {
    SCOPED_TRACE(int(format));
    EXPECT_EQ(Decoded(AsBytes(EncodePicture(upright, format)), {.auto_orient = false}).exif, exif(1, 1));
  }
}

// XMP's orientation alone turns nothing, and is left as found.
TEST(MetadataTest, XmpOrientationAloneIsLeftAsFound) {
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, 6, 4, 3);
  picture.xmp = Text(PhoneXmp(6));
  for (const TPictureFormat format : {TPictureFormat::Jpeg, TPictureFormat::Png, TPictureFormat::WebP, TPictureFormat::Tiff}) {
    SCOPED_TRACE(int(format));
    const TPictureFile read = Decoded(AsBytes(EncodePicture(picture, format, {.lossless = true})));
    EXPECT_EQ(read.bitmap.Width(), 6);
    EXPECT_EQ(read.xmp, picture.xmp);
  }
}

TEST(MetadataTest, XmpOrientationIsResetInEveryFormOnly) {
  const struct {
    std::string stored, reset;
  } cases[] = {
      {R"(<d tiff:Orientation="6"/>)", R"(<d tiff:Orientation="1"/>)"},
      {R"(<d tiff:Orientation='8'/>)", R"(<d tiff:Orientation='1'/>)"},
      {"<tiff:Orientation>3</tiff:Orientation>", "<tiff:Orientation>1</tiff:Orientation>"},
      {R"(<d tiff:Orientation="9"/>)", R"(<d tiff:Orientation="9"/>)"},        // not an orientation
      {R"(<d tiff:Orientation="66"/>)", R"(<d tiff:Orientation="66"/>)"},      // nor this
      {R"(<d exif:Orientation="6"/>)", R"(<d exif:Orientation="6"/>)"},        // another property
      {"<tiff:Orientation>6", "<tiff:Orientation>6"},                          // cut short
      {R"(<d tiff:Orientation = "6"/>)", R"(<d tiff:Orientation = "1"/>)"},
      {R"(<d tiff:Orientation=" 6 "/>)", R"(<d tiff:Orientation=" 1 "/>)"},
      {"<tiff:Orientation>\n 6 </tiff:Orientation>", "<tiff:Orientation>\n 1 </tiff:Orientation>"},
      {R"(<tiff:Orientation rdf:datatype="http://www.w3.org/2001/XMLSchema#integer">6</tiff:Orientation>)",
       R"(<tiff:Orientation rdf:datatype="http://www.w3.org/2001/XMLSchema#integer">1</tiff:Orientation>)"},
      {R"(<d xmlns:t="http://ns.adobe.com/tiff/1.0/" t:Orientation="6"><t:Orientation>8</t:Orientation></d>)",
       R"(<d xmlns:t="http://ns.adobe.com/tiff/1.0/" t:Orientation="1"><t:Orientation>1</t:Orientation></d>)"},
      {R"(<d xmlns:t = 'http://ns.adobe.com/tiff/1.0/' t:Orientation="6"/>)",
       R"(<d xmlns:t = 'http://ns.adobe.com/tiff/1.0/' t:Orientation="1"/>)"},
      {R"(<d xmlns:t="http://example.com/" t:Orientation="6"/>)",                 // another namespace
       R"(<d xmlns:t="http://example.com/" t:Orientation="6"/>)"},
      {R"(<d xtiff:Orientation="6" tiff:Orientations="6"/>)", R"(<d xtiff:Orientation="6" tiff:Orientations="6"/>)"},
      {R"(<tiff:Orientation a=">"/>6<b/>)", R"(<tiff:Orientation a=">"/>6<b/>)"},  // empty
  };
  for (const auto& c : cases) {
    TBytes xmp = Text(c.stored);
    ResetXmpOrientation(xmp);
    EXPECT_EQ(std::string(xmp.begin(), xmp.end()), c.reset);
  }
}

// Photoshop's resources: the IPTC block found among others, and nothing
// taken from resources whose lengths claim more than the segment holds.
TEST(MetadataTest, ReadsIptcFromPhotoshopResourcesCheckingEveryLength) {
  TBytes segment = PhotoshopResourcesOfIptc(kIptc);
  EXPECT_EQ(IptcOfPhotoshopResources(segment), kIptc);
  // A resource before it, with a name of odd length and odd-sized data.
  const TBytes other = {'8', 'B', 'I', 'M', 0x04, 0x0C, 1, 'n', 0, 0, 0, 3, 'a', 'b', 'c', 0};
  TBytes both(segment.begin(), segment.begin() + 14);
  both.insert(both.end(), other.begin(), other.end());
  both.insert(both.end(), segment.begin() + 14, segment.end());
  EXPECT_EQ(IptcOfPhotoshopResources(both), kIptc);
  TBytes overlong = segment;
  overlong[14 + 8 + 3] = 0xFF;  // the size's low byte: more than there is
  EXPECT_TRUE(IptcOfPhotoshopResources(overlong).empty());
  EXPECT_TRUE(IptcOfPhotoshopResources(TBytes(segment.begin(), segment.begin() + 20)).empty());
  EXPECT_TRUE(IptcOfPhotoshopResources(Text("Photoshop 3.0")).empty());
}

TEST(MetadataTest, TellsWhatAnOutputLoses) {
  TPictureFile picture = Decoded(PhonePhoto());
  using testing::ElementsAre;
  EXPECT_THAT(LossesOnSave(picture, TPictureFormat::Bmp, {}),
              ElementsAre("the ICC profile, the EXIF data, the XMP packet, the IPTC records and the comment are "
                          "dropped: BMP cannot hold them"));
  EXPECT_THAT(LossesOnSave(picture, TPictureFormat::Png, {}),
              ElementsAre("the IPTC records are dropped: PNG cannot hold them"));
  EXPECT_THAT(LossesOnSave(picture, TPictureFormat::Tiff, {}),
              ElementsAre("the comment is dropped: TIFF cannot hold it"));
  for (const auto& [format, name] : {std::pair{TPictureFormat::Avif, "AVIF"}, std::pair{TPictureFormat::Heic, "HEIC"}})
    EXPECT_THAT(LossesOnSave(picture, format, {}),
                ElementsAre(std::string("the IPTC records and the comment are dropped: ") + name + " cannot hold them"));
  EXPECT_THAT(LossesOnSave(picture, TPictureFormat::Jpeg, {}), ElementsAre());
  EXPECT_THAT(LossesOnSave(picture, TPictureFormat::Bmp, {.keep_metadata = false}), ElementsAre());
  picture.xmp.resize(70000, ' ');
  picture.file_bits_per_sample = 16;
  picture.alpha.assign(6, 255);
  EXPECT_THAT(LossesOnSave(picture, TPictureFormat::Jpeg, {}),
              ElementsAre("the XMP packet of 70000 bytes is dropped: JPEG holds at most 65504",
                          "16-bit samples are written with 8 bits"));
  picture.alpha[5] = 254;
  EXPECT_THAT(LossesOnSave(picture, TPictureFormat::Jpeg, {.keep_metadata = false}),
              ElementsAre("16-bit samples are written with 8 bits", HasSubstr("transparency is lost")));
  EXPECT_THAT(LossesOnSave(picture, TPictureFormat::Png, {.keep_metadata = false}),
              ElementsAre("16-bit samples are written with 8 bits"));
  // What is too large for a JPEG segment is not written.
  EXPECT_TRUE(Decoded(AsBytes(EncodePicture(picture, TPictureFormat::Jpeg))).xmp.empty());
}

// Each notice agrees with what it names: one piece, several, or a plural
// kind alone.
TEST(MetadataTest, LossNoticesAgreeInNumber) {
  const auto losses = [](auto change, TPictureFormat format) {
    TPictureFile picture;
    test::MakeNoise(picture.bitmap, 2, 2, 1);
    change(picture);
    return LossesOnSave(picture, format, {});
  };
  using testing::ElementsAre;
  EXPECT_THAT(losses([](TPictureFile& p) { p.iptc = kIptc; }, TPictureFormat::Png),
              ElementsAre("the IPTC records are dropped: PNG cannot hold them"));
  EXPECT_THAT(losses([](TPictureFile& p) { p.comments = {"a", "b"}; }, TPictureFormat::WebP),
              ElementsAre("the comments are dropped: WebP cannot hold them"));
  EXPECT_THAT(losses([](TPictureFile& p) { p.comments = {std::string(70000, 'x')}; }, TPictureFormat::Jpeg),
              ElementsAre("the comment of 70000 bytes is dropped: JPEG holds at most 65533"));
  EXPECT_THAT(losses([](TPictureFile& p) { p.comments = {"short", std::string(70000, 'x')}; }, TPictureFormat::Jpeg),
              ElementsAre("a comment of 70000 bytes is dropped: JPEG holds at most 65533"));
}

// The first `fourcc` chunk's size field in a RIFF or PNG file.
std::size_t ChunkSizeAt(const TBytes& file, std::string_view fourcc, bool big_endian) {
  const std::string bytes(file.begin(), file.end());
  const std::size_t at = bytes.find(fourcc);
  EXPECT_NE(at, std::string::npos) << fourcc;
  return big_endian ? at - 4 : at + 4;
}

// A metadata chunk whose length runs past the end of the file is left out
// with a warning; the metadata before it is kept.
TEST(MetadataTest, ChunkRunningPastTheEndLosesOnlyItself) {
  TPictureFile picture = Decoded(PhonePhoto());
  TBytes file = AsBytes(EncodePicture(picture, TPictureFormat::WebP, {.lossless = true}));
  const std::size_t size_at = ChunkSizeAt(file, "XMP ", false);
  std::fill_n(file.begin() + std::ptrdiff_t(size_at), 4, 0x7F);
  const TPictureFile read = Decoded(file);
  EXPECT_EQ(read.icc_profile, picture.icc_profile);
  EXPECT_EQ(ExifOrientation(read.exif), 1);
  EXPECT_FALSE(read.exif.empty());
  EXPECT_TRUE(read.xmp.empty());
  EXPECT_THAT(read.warnings, testing::ElementsAre("WebP: the XMP chunk runs past the end of the file, left out"));
}

// JPEG's extended XMP: split over as many APP1 segments as it needs, read
// back whole under the GUID the main packet names; its segments damaged or
// not named, left out with a warning; told where a format cannot hold it.
TEST(MetadataTest, JpegKeepsTheExtendedXmpPacket) {
  const std::string guid = "0123456789ABCDEF0123456789ABCDEF";
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, 8, 8, 5);
  picture.xmp = Text("<x:xmpmeta><rdf:Description xmpNote:HasExtendedXMP=\"" + guid + "\"/></x:xmpmeta>");
  picture.xmp_extended.resize(150000);
  for (std::size_t i = 0; i < picture.xmp_extended.size(); ++i) picture.xmp_extended[i] = std::uint8_t('a' + i % 26);
  const TBytes file = AsBytes(EncodePicture(picture, TPictureFormat::Jpeg));
  const TPictureFile read = Decoded(file);
  EXPECT_EQ(read.xmp, picture.xmp);
  EXPECT_EQ(read.xmp_extended, picture.xmp_extended);
  EXPECT_TRUE(read.warnings.empty());
  EXPECT_THAT(LossesOnSave(read, TPictureFormat::Png, {}),
              testing::ElementsAre("the extended XMP packet is dropped: PNG cannot hold it"));
  EXPECT_THAT(LossesOnSave(read, TPictureFormat::Jpeg, {}), testing::ElementsAre());
  const std::string bytes(file.begin(), file.end());
  const std::size_t second = bytes.find("http://ns.adobe.com/xmp/extension/", bytes.find("http://ns.adobe.com/xmp/extension/") + 1);
  ASSERT_NE(second, std::string::npos);
  const struct {
    const char* name;
    std::size_t at;  // from the second segment's header
    const char* warning;
  } damages[] = {
      {"offset", 35 + 32 + 4 + 3, "JPEG: damaged extended XMP left out (its segments do not make up the packet they state)"},
      {"length", 35 + 32 + 3, "JPEG: damaged extended XMP left out (its segments do not make up the packet they state)"},
      {"GUID", 35 + 5, "JPEG: extended XMP that the XMP packet does not name left out"},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    TBytes damaged = file;
    damaged[second + damage.at] ^= 0x01;
    const TPictureFile kept = Decoded(damaged);
    EXPECT_EQ(kept.xmp, picture.xmp);
    EXPECT_TRUE(kept.xmp_extended.empty());
    EXPECT_THAT(kept.warnings, testing::Contains(damage.warning));
  }
}

TEST(MetadataTest, ReadersTellTheFileBitsPerSample) {
  const struct {
    const char* name;
    int bits;
  } cases[] = {{"formats/rgba16.png", 16}, {"formats/gray16.tif", 16}, {"formats/rgb.png", 8}, {"formats/palette.tif", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPictureFile picture;
    LoadPicture(test::DataPath(c.name), picture);
    EXPECT_EQ(picture.file_bits_per_sample, c.bits);
  }
}

}  // namespace
}  // namespace qb
