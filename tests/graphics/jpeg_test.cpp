// The JPEG codec at its edges: damaged and oversized ICC profiles, bytes
// skipped where a marker was due, and the bound on the work of a progressive
// file's scans.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include <jpeglib.h>

#include "graphics/codecs.h"
#include "quibrel/picture_file.h"
#include "decoding_support.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Decoded;
using test::RefusalOf;
using testing::HasSubstr;
using testing::StartsWith;
using TBytes = std::vector<std::uint8_t>;

TPictureFile SmallPicture(std::vector<std::uint8_t> icc) {
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, 16, 16, 3);
  picture.icc_profile = std::move(icc);
  return picture;
}

// A file whose ICC marker is damaged (its sequence number past the count of
// markers) decodes as other readers decode it: the profile left out, with a
// one-line warning.
TEST(JpegTest, DamagedIccMarkerIsLeftOutWithAWarning) {
  const std::string written = EncodePicture(SmallPicture(test::MakeIccProfile()), TPictureFormat::Jpeg, {});
  TBytes file = test::AsBytes(written);
  const std::string marker = "ICC_PROFILE";
  const std::size_t at = written.find(marker);
  ASSERT_NE(at, std::string::npos);
  file[at + marker.size() + 1] = 2;  // marker 2 of 1
  const TPictureFile read = Decoded(file);
  EXPECT_TRUE(read.icc_profile.empty());
  EXPECT_EQ(read.warnings, std::vector<std::string>{"JPEG: damaged ICC profile left out"});
  EXPECT_TRUE(test::SamePixels(read.bitmap, Decoded(test::AsBytes(written)).bitmap));
  EXPECT_TRUE(Decoded(test::AsBytes(written)).warnings.empty());
}

// JPEG holds an ICC profile in at most 255 markers: the largest that fits
// is written and read back; one byte more is refused before anything is
// written, unless the metadata is left out.
TEST(JpegTest, IccProfileBeyond255MarkersIsRefused) {
  std::vector<std::uint8_t> icc = test::MakeIccProfile();
  icc.resize(kMaxJpegIccBytes, 7);
  const TPictureFile largest = SmallPicture(icc);
  EXPECT_EQ(Decoded(test::AsBytes(EncodePicture(largest, TPictureFormat::Jpeg, {}))).icc_profile, icc);
  icc.push_back(7);
  const TPictureFile larger = SmallPicture(icc);
  try {
    EncodePicture(larger, TPictureFormat::Jpeg, {});
    ADD_FAILURE() << "written";
  } catch (const EPictureError& e) {
    EXPECT_STREQ(e.what(), "JPEG: the ICC profile of 16707346 bytes is larger than the 16707345 a JPEG file holds");
  }
  EXPECT_THROW(CheckMetadataEncodable(TPictureFormat::Jpeg, larger, {}), EPictureError);
  EXPECT_NO_THROW(CheckMetadataEncodable(TPictureFormat::Png, larger, {}));
  EXPECT_NO_THROW(CheckMetadataEncodable(TPictureFormat::Jpeg, larger, {.keep_metadata = false}));
  EXPECT_TRUE(Decoded(test::AsBytes(EncodePicture(larger, TPictureFormat::Jpeg, {.keep_metadata = false})))
                  .icc_profile.empty());
}

// Where the first `marker` after `from` starts (its 0xFF).
std::size_t MarkerAt(const TBytes& file, std::uint8_t marker, std::size_t from = 2) {
  for (std::size_t at = from; at + 1 < file.size(); ++at)
    if (file[at] == 0xFF && file[at + 1] == marker) return at;
  ADD_FAILURE() << "no marker " << int(marker);
  return 0;
}

// `file` with `bytes` put in at `at`.
TBytes Inserted(TBytes file, std::size_t at, std::string_view bytes) {
  file.insert(file.begin() + std::ptrdiff_t(at), bytes.begin(), bytes.end());
  return file;
}

// Bytes where a marker was due (junk between segments, a segment shorter
// than its bytes, padding after the scan data or before a restart marker)
// are skipped, as Pillow, vips and image-rs skip them: the picture decodes
// to the pixels of the clean file, with a warning. Damage within a scan is
// refused. The large picture is written with a restart marker after every
// MCU row and decodes in strips, which a skip sends back to one pass.
TEST(JpegTest, SkipsBytesWhereAMarkerWasDueAndRefusesDamagedScans) {
  const TBytes clean = test::AsBytes(EncodePicture(SmallPicture({}), TPictureFormat::Jpeg, {}));
  const std::size_t tables = MarkerAt(clean, 0xDB), end = clean.size() - 2;
  TBytes short_app0 = clean;
  short_app0[5] = std::uint8_t(short_app0[5] - 4);  // JFIF's APP0 says 12 bytes of its 16
  TPictureFile large;
  test::MakeNoise(large.bitmap, 512, 512, 5);
  const TBytes large_clean = test::AsBytes(EncodePicture(large, TPictureFormat::Jpeg, {}));
  const std::size_t restart = MarkerAt(large_clean, JPEG_RST0 + 3, MarkerAt(large_clean, 0xDA));
  // libjpeg's reading ahead in a scan takes a few bytes of padding after it
  // as its data: how many it counts as skipped there is its own.
  struct TCase {
    const char* name;
    TBytes file;
    const TBytes& clean;
    std::string warning;
  };
  const std::string_view padding = "sixteen bytes...";
  const TCase skipped[] = {
      {"junk between segments", Inserted(clean, tables, std::string_view("\0\0\0", 3)), clean,
       "JPEG: 3 extraneous bytes before marker 0xdb skipped"},
      {"short APP0", short_app0, clean, "JPEG: 4 extraneous bytes before marker 0xdb skipped"},
      {"padding after the scan", Inserted(clean, end, padding), clean, " extraneous bytes before marker 0xd9 skipped"},
      {"both", Inserted(Inserted(clean, end, padding), tables, "xyz"), clean,
       " extraneous bytes before 2 markers skipped"},
      {"padding before a restart marker", Inserted(large_clean, restart, padding), large_clean,
       " extraneous bytes before marker 0xd3 skipped"},
  };
  for (const TCase& c : skipped) {
    SCOPED_TRACE(c.name);
    const TPictureFile read = Decoded(c.file);
    EXPECT_THAT(read.warnings, testing::ElementsAre(testing::AllOf(StartsWith("JPEG: "), HasSubstr(c.warning))));
    EXPECT_TRUE(test::SamePixels(read.bitmap, Decoded(c.clean).bitmap));
  }
  EXPECT_TRUE(Decoded(clean).warnings.empty());
  EXPECT_TRUE(Decoded(large_clean).warnings.empty());
  TBytes cut = large_clean;
  cut.erase(cut.begin() + std::ptrdiff_t(restart), cut.end() - 2);  // the scan ends at EOI, rows short
  EXPECT_EQ(RefusalOf(cut), "JPEG: Corrupt JPEG data: found marker 0xd9 instead of RST3");
}

// Collects what a compressor writes.
struct TMemoryDestination {
  jpeg_destination_mgr manager{};
  TBytes bytes;
  std::uint8_t block[65536];

  static TMemoryDestination& Of(j_compress_ptr info) { return *reinterpret_cast<TMemoryDestination*>(info->dest); }
  static void Start(j_compress_ptr info) {
    Of(info).manager.next_output_byte = Of(info).block;
    Of(info).manager.free_in_buffer = sizeof block;
  }
  static boolean Flush(j_compress_ptr info) {
    TMemoryDestination& d = Of(info);
    d.bytes.insert(d.bytes.end(), d.block, d.block + sizeof block);
    Start(info);
    return TRUE;
  }
  static void Finish(j_compress_ptr info) {
    TMemoryDestination& d = Of(info);
    d.bytes.insert(d.bytes.end(), d.block, d.block + (sizeof block - d.manager.free_in_buffer));
  }
};

// A gray progressive file of width × height pixels, all black, in one DC
// scan and, for each AC coefficient alone, a first scan and six refinements:
// 442 valid scans.
TBytes ManyScans(int width, int height) {
  std::vector<jpeg_scan_info> scans;
  scans.push_back({1, {0}, 0, 0, 0, 0});
  for (int k = 1; k < 64; ++k) {
    scans.push_back({1, {0}, k, k, 0, 6});
    for (int al = 5; al >= 0; --al) scans.push_back({1, {0}, k, k, al + 1, al});
  }
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  TMemoryDestination destination;
  destination.manager.init_destination = TMemoryDestination::Start;
  destination.manager.empty_output_buffer = TMemoryDestination::Flush;
  destination.manager.term_destination = TMemoryDestination::Finish;
  info.dest = &destination.manager;
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  info.scan_info = scans.data();
  info.num_scans = int(scans.size());
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(std::size_t(width), 0);
  JSAMPROW rows[1] = {row.data()};
  while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return destination.bytes;
}

// Each scan of a progressive file passes over the blocks it covers: the
// scans are bounded by the blocks they cover together, so a large picture
// of many scans is refused, while a small one of the same scans decodes.
// The scans are counted from their SOS segments before any is decoded
// (libjpeg would first allocate the coefficients, 2 bytes a sample): the
// refusal comes even where the first scan's data is damaged. The large one
// is stored, made by ManyScans(4800, 4800): 360,000 blocks a scan, whose
// 223rd passes 80 million.
TEST(JpegTest, BoundsTheWorkOfProgressiveScans) {
  EXPECT_EQ(Decoded(ManyScans(64, 48)).bitmap.Width(), 64);
  const TBytes stored = test::ReadBytes(test::DataPath("formats/many-scans.jpg"));
  // A restart marker where the first scan's data starts, which ends it there.
  const auto damaged = [](TBytes file) {
    const std::size_t scan = MarkerAt(file, 0xDA);
    return Inserted(file, scan + 2 + (std::size_t(file[scan + 2]) << 8 | file[scan + 3]), "\xFF\xD0");
  };
  const std::string refusal = "JPEG: 223 scans of a 4800 x 4800 picture are too much work (more than 80000000 blocks)";
  EXPECT_EQ(RefusalOf(stored), refusal);
  EXPECT_EQ(RefusalOf(damaged(stored)), refusal) << "first scan damaged";
  EXPECT_EQ(RefusalOf(damaged(ManyScans(64, 48))), "JPEG: Corrupt JPEG data: premature end of data segment");
}

}  // namespace
}  // namespace qb
