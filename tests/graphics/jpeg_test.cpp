// The JPEG codec at its edges: damaged and oversized ICC profiles, and the
// bound on the work of a progressive file's scans.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "graphics/codecs.h"
#include "quibrel/picture_file.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Decoded;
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
// of many scans is refused at the scan that passes the bound, while a small
// one of the same scans decodes. The large one is stored, made by
// ManyScans(4800, 4800): 360,000 blocks a scan, whose 223rd passes 80
// million.
TEST(JpegTest, BoundsTheWorkOfProgressiveScans) {
  EXPECT_EQ(Decoded(ManyScans(64, 48)).bitmap.Width(), 64);
  try {
    Decoded(test::ReadBytes(test::DataPath("formats/many-scans.jpg")));
    ADD_FAILURE() << "decoded";
  } catch (const EPictureError& e) {
    EXPECT_STREQ(e.what(), "JPEG: 223 scans of a 4800 x 4800 picture are too much work (more than 80000000 blocks)");
  }
}

}  // namespace
}  // namespace qb
