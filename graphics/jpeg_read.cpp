// JPEG reading through libjpeg-turbo: the library's default settings to
// 24-bit rows (grayscale widened to three equal channels, YCbCr converted),
// CMYK and YCCK converted here. A large baseline file as the writer makes
// them decodes in strips in parallel (jpeg_strips.cpp). A file of more than
// kMaxScans scans, or whose scans together cover more than kMaxScanBlocks
// blocks, is refused from its SOS segments before any scan is decoded (or
// its coefficients allocated), as libjpeg-turbo's own tools refuse too many
// scans: each scan of a progressive file is a pass over its components'
// coefficients. Damaged scan data is refused; bytes skipped where a marker
// was due (jpeg_errors.cpp) are noted in a warning, the picture kept. The
// EXIF data and XMP packets, main and extended (APP1), the ICC profile
// (APP2), the IPTC records (APP13's Photoshop resource 0x0404) and comments
// (COM) are kept; a damaged profile or extended XMP packet is left out with
// a warning. A caller that will shrink the picture may have it decoded at
// 1/2, 1/4 or 1/8 of its size by libjpeg's scaled inverse DCT, which skips
// most of the decoding work; such a picture is decoded in one pass.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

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

constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;

// The blocks of the scan whose header libjpeg has read.
std::uint64_t BlocksInScan(const jpeg_decompress_struct& info) {
  std::uint64_t blocks = 0;
  for (int c = 0; c < info.comps_in_scan; ++c)
    blocks += std::uint64_t(info.cur_comp_info[c]->width_in_blocks) * info.cur_comp_info[c]->height_in_blocks;
  return blocks;
}

// The blocks of the scan whose SOS segment is `segment` (its components'
// identifiers from the sixth byte on); components the frame lacks count
// nothing, libjpeg refuses them.
std::uint64_t BlocksInScan(const jpeg_decompress_struct& info, std::span<const std::uint8_t> segment) {
  std::uint64_t blocks = 0;
  const std::size_t components = segment.size() > 4 ? segment[4] : 0;
  for (std::size_t k = 0; k < components && 5 + 2 * k < segment.size(); ++k)
    for (int c = 0; c < info.num_components; ++c)
      if (info.comp_info[c].component_id == segment[5 + 2 * k])
        blocks += std::uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
  return blocks;
}

// Where the next SOS segment starts after `at`, read as libjpeg reads a
// file: entropy-coded data up to a marker, segments by their lengths,
// bytes between them skipped; npos at EOI, a marker without a length, or
// the end of the data.
std::size_t NextScanHeader(std::span<const std::uint8_t> data, std::size_t at) {
  const std::uint8_t* const end = data.data() + data.size();
  for (const std::uint8_t* p = data.data() + std::min(at, data.size());;) {
    p = static_cast<const std::uint8_t*>(std::memchr(p, 0xFF, std::size_t(end - p)));
    if (!p) return std::string_view::npos;
    while (p + 1 < end && p[1] == 0xFF) ++p;
    if (end - p < 2) return std::string_view::npos;
    const std::uint8_t code = p[1];
    // A byte stuffed into entropy-coded data, a restart marker, TEM.
    if (code == 0 || (code >= JPEG_RST0 && code <= JPEG_RST0 + 7) || code == 0x01) {
      p += 2;
      continue;
    }
    if (code == kStartOfScan) return std::size_t(p - data.data());
    if (code == kEndOfImage || end - p < 4) return std::string_view::npos;
    const std::size_t length = std::size_t(p[2]) << 8 | p[3];
    if (length < 2 || std::size_t(end - p) - 2 < length) return std::string_view::npos;
    p += 2 + length;
  }
}

// Refuses a file of more than kMaxScans scans, or whose scans cover more
// than kMaxScanBlocks blocks, from its SOS segments before any scan is
// decoded: libjpeg would allocate the coefficients of a file of several
// scans first and pass over them for each. `info` has read the first scan's
// header, and stops where its data starts.
void CheckScanWork(std::span<const std::uint8_t> data, const jpeg_decompress_struct& info) {
  int scans = 1;
  std::uint64_t blocks = BlocksInScan(info);
  for (std::size_t at = data.size() - info.src->bytes_in_buffer;;) {
    if (scans > kMaxScans) throw EPictureError("JPEG: more than " + std::to_string(kMaxScans) + " scans");
    if (blocks > kMaxScanBlocks)
      throw EPictureError("JPEG: " + std::to_string(scans) + " scans of a " + std::to_string(info.image_width) +
                          " x " + std::to_string(info.image_height) + " picture are too much work (more than " +
                          std::to_string(kMaxScanBlocks) + " blocks)");
    const std::size_t sos = NextScanHeader(data, at);
    if (sos == std::string_view::npos || data.size() - sos < 4) return;
    const std::size_t length = std::size_t(data[sos + 2]) << 8 | data[sos + 3];
    const std::span<const std::uint8_t> segment = data.subspan(sos, std::min(2 + length, data.size() - sos));
    ++scans;
    blocks += BlocksInScan(info, segment);
    at = sos + segment.size();
  }
}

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

std::uint32_t BigEndian32(const JOCTET* bytes) {
  return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// A part of the extended XMP packet: the packet's length as the segment
// states it, the part's offset in it, and the part.
struct TXmpPart {
  std::uint32_t total, offset;
  std::span<const JOCTET> bytes;
};

// The extended XMP packet the main packet names by `guid`, joined from its
// segments in any order; empty when there is none. Parts that disagree on
// the packet's length, overlap or leave a gap leave it out with a warning,
// as do segments of a packet the main one does not name.
std::vector<std::uint8_t> ExtendedXmp(const jpeg_decompress_struct& info, const std::string& guid,
                                      std::vector<std::string>& warnings) {
  std::vector<TXmpPart> parts;
  bool unnamed = false;
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < kXmpExtensionFraming ||
        std::memcmp(m->data, kXmpExtensionHeader.data(), kXmpExtensionHeader.size()) != 0)
      continue;
    const JOCTET* framing = m->data + kXmpExtensionHeader.size();
    if (guid.empty() || std::memcmp(framing, guid.data(), kXmpGuidBytes) != 0) {
      unnamed = true;
      continue;
    }
    parts.push_back({BigEndian32(framing + kXmpGuidBytes), BigEndian32(framing + kXmpGuidBytes + 4),
                     std::span(m->data + kXmpExtensionFraming, m->data_length - kXmpExtensionFraming)});
  }
  if (unnamed) warnings.push_back("JPEG: extended XMP that the XMP packet does not name left out");
  if (parts.empty()) return {};
  std::sort(parts.begin(), parts.end(), [](const TXmpPart& a, const TXmpPart& b) { return a.offset < b.offset; });
  std::uint64_t end = 0;
  for (const TXmpPart& part : parts) {
    if (part.total != parts[0].total || part.offset != end) end = UINT64_MAX;
    if (end == UINT64_MAX) break;
    end += part.bytes.size();
  }
  if (end != parts[0].total) {
    warnings.push_back("JPEG: damaged extended XMP left out (its segments do not make up the packet they state)");
    return {};
  }
  std::vector<std::uint8_t> packet;
  packet.reserve(std::size_t(end));
  for (const TXmpPart& part : parts) packet.insert(packet.end(), part.bytes.begin(), part.bytes.end());
  return packet;
}

// The EXIF data, XMP packets, IPTC records and comments the kept segments
// hold.
void ReadSegments(const jpeg_decompress_struct& info, TPictureFile& picture) {
  picture.exif = SegmentData(info, JPEG_APP0 + 1, kExifHeader);
  picture.xmp = SegmentData(info, JPEG_APP0 + 1, kXmpHeader);
  picture.xmp_extended = ExtendedXmp(info, ExtendedXmpGuid(picture.xmp), picture.warnings);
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
void ReadHeaders(std::span<const std::uint8_t> data, TJpegReader& reader, TPictureFile& picture) {
  jpeg_decompress_struct& info = reader.info;
  JOCTET* icc = nullptr;
  unsigned int icc_size = 0;
  Guarded(reader.errors, [&] {
    jpeg_create_decompress(&info);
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
void DecodeCmyk(TJpegReader& reader, TBitmap& bitmap) {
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
void DecodeInOnePass(TJpegReader& reader, const std::vector<std::uint8_t*>& rows) {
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
  TJpegReader reader;
  reader.errors.lenient = true;
  jpeg_decompress_struct& info = reader.info;
  ReadHeaders(data, reader, picture);
  CheckScanWork(data, info);
  const bool cmyk = IsCmyk(info.jpeg_color_space);
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  const int reduction = ReductionForBox(picture, int(info.image_width), int(info.image_height), box_width, box_height);
  info.scale_num = 1;
  info.scale_denom = unsigned(reduction);
  picture.file_width = int(info.image_width);
  picture.file_height = int(info.image_height);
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
  for (std::string& warning : WarningsOf(reader.errors)) picture.warnings.push_back(std::move(warning));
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
