// PNG's text chunks: tEXt, zTXt and iTXt read into the comments, the other
// keywords' texts and the XMP packet, written back, within one bound for all
// the text of a file, and a damaged chunk left out alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "graphics/codecs.h"
#include "quibrel/picture_file.h"
#include "test_support.h"

namespace qb {
namespace {

using test::AsBytes;
using test::Decoded;
using testing::ElementsAre;
using testing::HasSubstr;
using TBytes = std::vector<std::uint8_t>;

void PutBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char(value >> shift);
}

// A chunk of `type` holding `data`, with its CRC.
std::string Chunk(std::string_view type, const std::string& data) {
  std::string chunk;
  PutBigEndian(chunk, std::uint32_t(data.size()));
  chunk += type;
  chunk += data;
  const auto* bytes = reinterpret_cast<const Bytef*>(chunk.data() + 4);
  PutBigEndian(chunk, std::uint32_t(crc32(0, bytes, uInt(4 + data.size()))));
  return chunk;
}

std::string Deflated(const std::string& text) {
  uLongf size = compressBound(uLong(text.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()));
  out.resize(size);
  return out;
}

std::string Z(std::string_view text) { return std::string(text) + '\0'; }

// A 2 x 2 PNG with `chunks` after its IHDR.
TBytes PngWith(const std::vector<std::string>& chunks) {
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, 2, 2, 3);
  std::string file = EncodePicture(picture, TPictureFormat::Png);
  std::string joined;
  for (const std::string& chunk : chunks) joined += chunk;
  file.insert(8 + 25, joined);
  return AsBytes(file);
}

const std::string kXmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";

// Each kind of text chunk, plain and compressed, Latin-1 and UTF-8, read by
// its keyword; written and read again, the same.
TEST(PngTextTest, ReadsAndWritesEveryKindOfTextChunk) {
  const std::string long_text(3000, 'w');
  const TBytes file = PngWith({
      Chunk("tEXt", Z("Comment") + "caf\xE9"),                                   // Latin-1
      Chunk("zTXt", Z("Author") + '\0' + Deflated("Ana \xD6z")),                 // Latin-1, compressed
      Chunk("iTXt", Z("Title") + '\0' + '\0' + Z("ja") + Z("") + "\xE5\xB1\xB1"),  // UTF-8
      Chunk("iTXt", Z("Description") + '\1' + '\0' + Z("") + Z("") + Deflated(long_text)),
      Chunk("iTXt", Z("XML:com.adobe.xmp") + '\1' + '\0' + Z("") + Z("") + Deflated(kXmp)),  // compressed XMP
      Chunk("tEXt", Z("comment") + "second"),  // as ImageMagick writes it
  });
  const TPictureFile read = Decoded(file);
  EXPECT_THAT(read.comments, ElementsAre("caf\xC3\xA9", "second"));
  EXPECT_THAT(read.texts, ElementsAre(TPictureText{"Author", "Ana \xC3\x96z"}, TPictureText{"Title", "\xE5\xB1\xB1"},
                                      TPictureText{"Description", long_text}));
  EXPECT_EQ(std::string(read.xmp.begin(), read.xmp.end()), kXmp);
  EXPECT_TRUE(read.warnings.empty());
  const std::string written = EncodePicture(read, TPictureFormat::Png);
  EXPECT_THAT(written, HasSubstr(Chunk("tEXt", Z("Comment") + "caf\xE9")));  // Latin-1 again
  EXPECT_THAT(written, HasSubstr("iTXtTitle"));
  EXPECT_THAT(written, HasSubstr("zTXtDescription"));  // long, so compressed
  const TPictureFile again = Decoded(AsBytes(written));
  EXPECT_EQ(again.comments, read.comments);
  EXPECT_EQ(again.texts, read.texts);
  EXPECT_EQ(again.xmp, read.xmp);
  const TPictureFile stripped = Decoded(AsBytes(EncodePicture(read, TPictureFormat::Png, {.keep_metadata = false})));
  EXPECT_TRUE(stripped.comments.empty() && stripped.texts.empty());
}

// A text over 1 MiB is written plainly: Pillow refuses a picture with a
// compressed text that inflates to more than that.
TEST(PngTextTest, TextsOverAMebibyteAreWrittenPlainly) {
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, 2, 2, 3);
  picture.texts = {{"Big", std::string((1u << 20) + 1, 'b')}, {"Small", std::string(2000, 's')}};
  const std::string written = EncodePicture(picture, TPictureFormat::Png);
  EXPECT_THAT(written, HasSubstr("tEXtBig"));
  EXPECT_THAT(written, HasSubstr("zTXtSmall"));
  EXPECT_EQ(Decoded(AsBytes(written)).texts, picture.texts);
}

// A JPEG's comment goes to PNG as its "Comment" text, and back; the texts
// that JPEG cannot hold are told.
TEST(PngTextTest, JpegCommentsTravelThroughPng) {
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, 4, 4, 1);
  picture.comments = {"from the camera", "Gr\xFC\xDF"};  // the second in an old code page, not UTF-8
  const TPictureFile jpeg = Decoded(AsBytes(EncodePicture(picture, TPictureFormat::Jpeg)));
  EXPECT_THAT(LossesOnSave(jpeg, TPictureFormat::Png, {}), ElementsAre());
  const std::string png = EncodePicture(jpeg, TPictureFormat::Png);
  EXPECT_THAT(png, HasSubstr(Chunk("tEXt", Z("Comment") + "Gr\xFC\xDF")));  // taken as Latin-1
  TPictureFile read = Decoded(AsBytes(png));
  EXPECT_THAT(read.comments, ElementsAre("from the camera", "Gr\xC3\xBC\xC3\x9F"));
  EXPECT_EQ(Decoded(AsBytes(EncodePicture(read, TPictureFormat::Jpeg))).comments, read.comments);
  read.texts = {{"Author", "Ana"}};
  EXPECT_THAT(LossesOnSave(read, TPictureFormat::Jpeg, {}),
              ElementsAre("the keyword text is dropped: JPEG cannot hold it"));
  EXPECT_THAT(LossesOnSave(read, TPictureFormat::Tiff, {}),
              ElementsAre("the comments and the keyword text are dropped: TIFF cannot hold them"));
}

// A damaged text chunk is left out with a warning, the other metadata kept;
// text beyond 16 MiB in all is left out once told, the XMP packet apart.
TEST(PngTextTest, DamagedOrTooMuchTextIsLeftOutAlone) {
  const std::string six_mib(6u << 20, 'a');
  const struct {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> comments;
    const char* warning;
  } cases[] = {
      {"no keyword end", {Chunk("tEXt", "Comment"), Chunk("tEXt", Z("Comment") + "kept")}, {"kept"},
       "PNG: damaged tEXt chunk left out"},
      {"cut stream", {Chunk("zTXt", Z("Comment") + '\0' + Deflated("lost").substr(0, 5)), Chunk("tEXt", Z("Comment") + "kept")},
       {"kept"}, "PNG: damaged zTXt chunk left out"},
      {"control character in keyword", {Chunk("tEXt", Z("\x7f") + "delete"), Chunk("tEXt", Z("Comment") + "kept")},
       {"kept"}, "PNG: tEXt chunk under a keyword PNG does not allow left out"},
      {"keyword with two spaces", {Chunk("zTXt", Z("p  q") + '\0' + Deflated("x")), Chunk("tEXt", Z("Comment") + "kept")},
       {"kept"}, "PNG: zTXt chunk under a keyword PNG does not allow left out"},
      {"bad iTXt flag", {Chunk("iTXt", Z("Comment") + '\7' + '\0' + Z("") + Z("") + "x"), Chunk("tEXt", Z("Comment") + "kept")},
       {"kept"}, "PNG: damaged iTXt chunk left out"},
      {"over 16 MiB",
       {Chunk("zTXt", Z("Comment") + '\0' + Deflated(six_mib)), Chunk("zTXt", Z("Comment") + '\0' + Deflated(six_mib)),
        Chunk("zTXt", Z("Comment") + '\0' + Deflated(six_mib)), Chunk("tEXt", Z("Comment") + "after"),
        Chunk("iTXt", Z("XML:com.adobe.xmp") + '\0' + '\0' + Z("") + Z("") + kXmp)},
       {six_mib, six_mib}, "PNG: text beyond 16 MiB in all left out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TBytes exif = test::MakeExif(1, false);
    std::vector<std::string> chunks = {Chunk("eXIf", std::string(exif.begin(), exif.end()))};
    chunks.insert(chunks.end(), c.chunks.begin(), c.chunks.end());
    const TPictureFile read = Decoded(PngWith(chunks));
    EXPECT_EQ(read.comments, c.comments);
    EXPECT_FALSE(read.exif.empty());
    EXPECT_THAT(read.warnings, ElementsAre(c.warning));
    if (c.comments.size() == 2) {
      EXPECT_EQ(std::string(read.xmp.begin(), read.xmp.end()), kXmp);
    }
  }
}

// A text under a keyword PNG does not allow is not written, where libpng
// would refuse the whole file; the others are.
TEST(PngTextTest, TextsUnderKeywordsPngDoesNotAllowAreNotWritten) {
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, 2, 2, 3);
  picture.texts = {{"\x7f", "delete"}, {" a", "leading space"}, {"Author", "kept"}};
  const TPictureFile read = Decoded(AsBytes(EncodePicture(picture, TPictureFormat::Png)));
  EXPECT_EQ(read.texts, (std::vector<TPictureText>{{"Author", "kept"}}));
}

// libpng leaves out a damaged profile or EXIF chunk; the reader says so and
// keeps the rest.
TEST(PngTextTest, DamagedProfileOrExifIsTold) {
  const TBytes exif = test::MakeExif(1, false);
  const std::string good_exif = Chunk("eXIf", std::string(exif.begin(), exif.end()));
  const struct {
    const char* name;
    std::vector<std::string> chunks;
    const char* warning;
  } cases[] = {
      {"profile not deflated", {Chunk("iCCP", Z("ICC profile") + '\0' + "not a zlib stream"), good_exif},
       "PNG: damaged ICC profile left out"},
      {"EXIF of one byte", {Chunk("eXIf", "I"), Chunk("tEXt", Z("Comment") + "kept")}, "PNG: damaged EXIF data left out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TPictureFile read = Decoded(PngWith(c.chunks));
    EXPECT_TRUE(read.icc_profile.empty());
    EXPECT_THAT(read.warnings, ElementsAre(c.warning));
    EXPECT_EQ(read.exif.empty() && read.comments.empty(), false);
  }
}

}  // namespace
}  // namespace qb
