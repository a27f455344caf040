// JPEG reading through libjpeg-turbo: the library's default settings to
// 24-bit rows (grayscale widened to three equal channels, YCbCr converted),
// CMYK and YCCK converted here. A large baseline file as the writer makes
// them decodes in strips in parallel (jpeg_strips.cpp). A file of more than
// kMaxScans scans, or whose scans together cover more than kMaxScanBlocks
// blocks, is refused as soon as the scan past the bound starts, as
// libjpeg-turbo's own tools refuse too many scans: each scan of a
// progressive file is a pass over its components' coefficients. The EXIF
// data and XMP packet (APP1), the ICC profile (APP2), the IPTC records
// (APP13's Photoshop resource 0x0404) and comments (COM) are kept; XMP
// extended beyond one segment is not, and a damaged profile is left out with
// a warning. A caller that will shrink the picture may have it decoded at
// 1/2, 1/4 or 1/8 of its size by libjpeg's scaled inverse DCT, which skips
// most of the decoding work; such a picture is decoded in one pass.
#include <cstdlib>
#include <cstring>

#include "graphics/jpeg_private.h"

namespace qb {
namespace {

using namespace jpeg;

constexpr int kMaxScans = 500;
// The most blocks all scans together may cover. Each scan of a progressive
// file is a pass over the blocks of its components, some 17 ns a block even
// where the scan codes nothing: the usual 10 scans of a 150-megapixel
// photograph cover about 20 million, while 2,647 scans of a 65500 x 2290
// picture would cover 6 billion (20 s of work); this bound keeps a file's
// passes within about a second and a half.
constexpr std::uint64_t kMaxScanBlocks = 80'000'000;

// The scans read so far and the blocks they cover.
struct TScanCount {
  jpeg_progress_mgr progress{};  // first, so that libjpeg's pointer to it is one to this
  int scan = 0;
  std::uint64_t blocks = 0;
};

// The blocks of the scan libjpeg is reading.
std::uint64_t BlocksInScan(const jpeg_decompress_struct& info) {
  std::uint64_t blocks = 0;
  for (int c = 0; c < info.comps_in_scan; ++c)
    blocks += std::uint64_t(info.cur_comp_info[c]->width_in_blocks) * info.cur_comp_info[c]->height_in_blocks;
  return blocks;
}

// Called by libjpeg as it reads: stops at scan kMaxScans + 1, or at the scan
// that takes the blocks covered past kMaxScanBlocks.
void LimitScans(j_common_ptr common) {
  const auto& info = *reinterpret_cast<j_decompress_ptr>(common);
  auto& count = *reinterpret_cast<TScanCount*>(info.progress);
  if (info.input_scan_number == count.scan) return;
  count.scan = info.input_scan_number;
  count.blocks += BlocksInScan(info);
  char message[128];
  if (count.scan > kMaxScans)
    std::snprintf(message, sizeof message, "more than %d scans", kMaxScans);
  else if (count.blocks > kMaxScanBlocks)
    std::snprintf(message, sizeof message, "%d scans of a %u x %u picture are too much work (more than %llu blocks)",
                  count.scan, info.image_width, info.image_height, static_cast<unsigned long long>(kMaxScanBlocks));
  else
    return;
  StopWith(common, message);
}

// A decompressor that keeps to the limits on scans.
struct TLimitedReader : TJpegReader {
  TLimitedReader() { scans.progress.progress_monitor = LimitScans; }
  TScanCount scans;
};

bool IsCmyk(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

// Refuses colour spaces other than gray, YCbCr, RGB, CMYK and YCCK.
void CheckColorSpace(J_COLOR_SPACE space) {
  if (space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB && !IsCmyk(space))
    throw EPictureError("JPEG: unsupported colour space " + std::to_string(int(space)));
}

// Converts a row of CMYK to blue-green-red: each colour is
// (255 − ink) × (255 − black ink) / 255, rounded. Adobe's files (those with
// an APP14 marker) store the inks inverted, 255 for none.
void CmykToBgr(const std::uint8_t* cmyk, std::size_t width, bool adobe, std::uint8_t* bgr) {
  const auto paper = [adobe](unsigned v) { return adobe ? v : 255 - v; };
  for (std::size_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const unsigned k = paper(cmyk[3]);
    for (int c = 0; c < 3; ++c) bgr[2 - c] = std::uint8_t((paper(cmyk[c]) * k + 127) / 255);
  }
}

// Asks libjpeg to keep the segments that hold metadata: APP1 (EXIF, XMP),
// APP2 (ICC profiles), APP13 (IPTC) and COM. Each is at most 64 KiB, as its
// length field says; libjpeg checks the lengths against the data.
void KeepMetadataMarkers(jpeg_decompress_struct& info) {
  for (const int marker : {JPEG_APP0 + 1, JPEG_APP0 + 2, JPEG_APP0 + 13, int(JPEG_COM)})
    jpeg_save_markers(&info, marker, 0xFFFF);
}

// What follows `header` in the first `marker` segment that starts with it;
// empty for none.
std::vector<std::uint8_t> SegmentData(const jpeg_decompress_struct& info, int marker, std::string_view header) {
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    if (m->marker != marker || m->data_length < header.size()) continue;
    if (!header.empty() && std::memcmp(m->data, header.data(), header.size()) != 0) continue;
    return std::vector<std::uint8_t>(m->data + header.size(), m->data + m->data_length);
  }
  return {};
}

// The EXIF data, XMP packet, IPTC records and comments the kept segments hold.
void ReadSegments(const jpeg_decompress_struct& info, TPictureFile& picture) {
  picture.exif = SegmentData(info, JPEG_APP0 + 1, kExifHeader);
  picture.xmp = SegmentData(info, JPEG_APP0 + 1, kXmpHeader);
  picture.iptc = IptcOfPhotoshopResources(SegmentData(info, JPEG_APP0 + 13, {}));
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
    if (m->marker == JPEG_COM) picture.comments.emplace_back(reinterpret_cast<const char*>(m->data), m->data_length);
}

// Frees what libjpeg allocated with malloc.
struct TFreeMalloced {
  void operator()(JOCTET* p) const { std::free(p); }
};

// Reads the headers of `data` and the metadata the picture keeps, and
// checks the picture's size and colour space.
void ReadHeaders(std::span<const std::uint8_t> data, TLimitedReader& reader, TPictureFile& picture) {
  jpeg_decompress_struct& info = reader.info;
  JOCTET* icc = nullptr;
  unsigned int icc_size = 0;
  Guarded(reader.errors, [&] {
    jpeg_create_decompress(&info);
    info.progress = &reader.scans.progress;
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    KeepMetadataMarkers(info);
    jpeg_read_header(&info, TRUE);
    jpeg_read_icc_profile(&info, &icc, &icc_size);
  });
  const std::unique_ptr<JOCTET, TFreeMalloced> icc_owner(icc);
  CheckPictureSize("JPEG", info.image_width, info.image_height);
  CheckColorSpace(info.jpeg_color_space);
  picture.icc_profile.assign(icc, icc + icc_size);
  if (reader.errors.damaged_icc) picture.warnings.push_back("JPEG: damaged ICC profile left out");
  ReadSegments(info, picture);
  picture.orientation = ExifOrientation(picture.exif);
}

// Decodes a CMYK or YCCK picture a row at a time, converting each.
void DecodeCmyk(TLimitedReader& reader, TBitmap& bitmap) {
  jpeg_decompress_struct& info = reader.info;
  std::vector<std::uint8_t> row(4 * std::size_t(info.output_width));
  std::uint8_t* row_address = row.data();
  Guarded(reader.errors, [&] {
    while (info.output_scanline < info.output_height) {
      const int y = int(info.output_scanline);
      jpeg_read_scanlines(&info, &row_address, 1);
      CmykToBgr(row_address, info.output_width, info.saw_Adobe_marker, bitmap.ScanLine(y));
    }
    jpeg_finish_decompress(&info);
  });
}

// Decodes the rest of the picture into `rows` in one pass.
void DecodeInOnePass(TLimitedReader& reader, const std::vector<std::uint8_t*>& rows) {
  jpeg_decompress_struct& info = reader.info;
  Guarded(reader.errors, [&] {
    while (info.output_scanline < info.output_height)
      jpeg_read_scanlines(&info, const_cast<JSAMPARRAY>(&rows[info.output_scanline]),
                          info.output_height - info.output_scanline);
    jpeg_finish_decompress(&info);
  });
}

// Decodes the picture, reduced by ReductionForBox when a box is given
// (box_width and box_height above 0).
int Decode(std::span<const std::uint8_t> data, TPictureFile& picture, int strips, int box_width, int box_height) {
  TLimitedReader reader;
  jpeg_decompress_struct& info = reader.info;
  ReadHeaders(data, reader, picture);
  const bool cmyk = IsCmyk(info.jpeg_color_space);
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  const int reduction = ReductionForBox(picture, int(info.image_width), int(info.image_height), box_width, box_height);
  info.scale_num = 1;
  info.scale_denom = unsigned(reduction);
  Guarded(reader.errors, [&] { jpeg_start_decompress(&info); });
  TBitmap& bitmap = picture.bitmap;
  bitmap.SetSizeForOverwrite(int(info.output_width), int(info.output_height));
  int used = 1;
  if (cmyk) {
    DecodeCmyk(reader, bitmap);
  } else {
    const std::vector<std::uint8_t*> rows = RowPointers(bitmap);
    if (strips == 0) strips = reduction > 1 ? 1 : CodingThreads(info.image_width, info.image_height);
    used = DecodeInStrips(data, info, strips, rows);
    if (used == 0) {
      DecodeInOnePass(reader, rows);
      used = 1;
    }
  }
  bitmap.SetPixelFormat(cmyk ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
  return used;
}

}  // namespace

bool LooksLikeJpeg(std::span<const std::uint8_t> data) {
  return data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

void DecodeJpeg(std::span<const std::uint8_t> data, TPictureFile& picture) { DecodeJpegInStrips(data, picture, 0); }

int DecodeJpegInStrips(std::span<const std::uint8_t> data, TPictureFile& picture, int strips) {
  return Decode(data, picture, strips, 0, 0);
}

void DecodeJpegReduced(std::span<const std::uint8_t> data, TPictureFile& picture, int box_width, int box_height) {
  Decode(data, picture, 0, box_width, box_height);
}

}  // namespace qb
