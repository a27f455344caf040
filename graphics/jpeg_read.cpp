// JPEG reading through libjpeg-turbo: the library's default settings to
// 24-bit rows (grayscale widened to three equal channels, YCbCr converted),
// CMYK and YCCK converted here. A large baseline file as the writer makes
// them decodes in strips in parallel (jpeg_strips.cpp). A file of more than
// kMaxScans scans is refused as soon as the next one starts, as
// libjpeg-turbo's own tools do: each scan of a progressive file is a pass
// over the whole picture's coefficients. The EXIF data and XMP packet
// (APP1), the ICC profile (APP2), the IPTC records (APP13's Photoshop
// resource 0x0404) and comments (COM) are kept; XMP extended beyond one
// segment is not.
#include <cstdlib>
#include <cstring>

#include "graphics/jpeg_private.h"

namespace qb {
namespace {

using namespace jpeg;

constexpr int kMaxScans = 500;

// Called by libjpeg as it reads: stops at scan kMaxScans + 1.
void LimitScans(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMaxScans) return;
  char message[64];
  std::snprintf(message, sizeof message, "more than %d scans", kMaxScans);
  StopWith(info, message);
}

// A decompressor that keeps to the limits on scans.
struct TLimitedReader : TJpegReader {
  TLimitedReader() { progress.progress_monitor = LimitScans; }
  jpeg_progress_mgr progress{};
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
    if (std::memcmp(m->data, header.data(), header.size()) != 0) continue;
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
    info.progress = &reader.progress;
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    KeepMetadataMarkers(info);
    jpeg_read_header(&info, TRUE);
    jpeg_read_icc_profile(&info, &icc, &icc_size);
  });
  const std::unique_ptr<JOCTET, TFreeMalloced> icc_owner(icc);
  CheckPictureSize("JPEG", info.image_width, info.image_height);
  CheckColorSpace(info.jpeg_color_space);
  picture.icc_profile.assign(icc, icc + icc_size);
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

}  // namespace

bool LooksLikeJpeg(std::span<const std::uint8_t> data) {
  return data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

void DecodeJpeg(std::span<const std::uint8_t> data, TPictureFile& picture) { DecodeJpegInStrips(data, picture, 0); }

int DecodeJpegInStrips(std::span<const std::uint8_t> data, TPictureFile& picture, int strips) {
  TLimitedReader reader;
  jpeg_decompress_struct& info = reader.info;
  ReadHeaders(data, reader, picture);
  const bool cmyk = IsCmyk(info.jpeg_color_space);
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  Guarded(reader.errors, [&] { jpeg_start_decompress(&info); });
  TBitmap& bitmap = picture.bitmap;
  bitmap.SetSizeForOverwrite(int(info.output_width), int(info.output_height));
  int used = 1;
  if (cmyk) {
    DecodeCmyk(reader, bitmap);
  } else {
    const std::vector<std::uint8_t*> rows = RowPointers(bitmap);
    if (strips == 0) strips = CodingThreads(info.image_width, info.image_height);
    used = DecodeInStrips(data, info, strips, rows);
    if (used == 0) {
      DecodeInOnePass(reader, rows);
      used = 1;
    }
  }
  bitmap.SetPixelFormat(cmyk ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
  return used;
}

}  // namespace qb
