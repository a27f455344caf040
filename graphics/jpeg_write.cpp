// JPEG writing through libjpeg-turbo: baseline, libjpeg's defaults at the
// chosen quality, with the metadata the options keep: EXIF data and XMP,
// main and extended (APP1), the ICC profile (APP2), IPTC (APP13) and comments (COM), each
// where it fits JPEG's segments. A large picture is compressed in strips in parallel
// (jpeg_strips.cpp) to the same bytes whatever their number.
#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/jpeg_private.h"

namespace qb {
namespace jpeg {

std::uint8_t* TBlockBytes::AddBlock() {
  blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kBlockSize));
  size_ = blocks_.size() * kBlockSize;
  return blocks_.back().get();
}

void TBlockBytes::MoveTo(TByteSink& out, std::size_t begin, std::size_t end) {
  while (begin < end) {
    const std::size_t block = begin / kBlockSize, offset = begin % kBlockSize;
    const std::size_t count = std::min(end - begin, kBlockSize - offset);
    out.Write(std::span(blocks_[block].get() + offset, count));
    begin += count;
    if (begin % kBlockSize == 0 || begin == size_) blocks_[block].reset();
  }
}

}  // namespace jpeg

namespace {

using namespace jpeg;

// A compressor whose destination collects the file in blocks.
struct TJpegWriter {
  TJpegWriter() {
    info.err = InstallErrors(errors);
    destination.init_destination = Start;
    destination.empty_output_buffer = Flush;
    destination.term_destination = Finish;
  }
  ~TJpegWriter() { jpeg_destroy_compress(&info); }

  // The writer of the compressor libjpeg calls back with.
  static TJpegWriter& Of(j_compress_ptr info) { return *static_cast<TJpegWriter*>(info->client_data); }
  // Offers a new block to libjpeg; out of memory is a libjpeg error.
  static void Start(j_compress_ptr info) {
    TJpegWriter& w = Of(info);
    std::uint8_t* block = nullptr;
    try {
      block = w.bytes.AddBlock();
    } catch (const std::bad_alloc&) {
    }
    if (!block) ERREXIT(info, JERR_OUT_OF_MEMORY);
    w.destination.next_output_byte = block;
    w.destination.free_in_buffer = TBlockBytes::kBlockSize;
  }
  // The block libjpeg filled is kept; offers the next.
  static boolean Flush(j_compress_ptr info) {
    Start(info);
    return TRUE;
  }
  // Leaves out the part of the last block libjpeg did not write.
  static void Finish(j_compress_ptr info) { Of(info).bytes.Unwrite(Of(info).destination.free_in_buffer); }

  TJpegErrors errors;
  jpeg_compress_struct info{};
  jpeg_destination_mgr destination{};
  TBlockBytes bytes;
};

// What every compressor of one picture shares.
struct TJpegJob {
  int width, height, quality;
  std::vector<std::uint8_t*> rows;  // the colour rows, top first
  // The metadata segments (marker, data) in the order written; APP2 stands
  // for the ICC profile, which libjpeg splits into APP2 segments.
  std::vector<std::pair<int, std::vector<JOCTET>>> segments;
  std::span<const std::uint8_t> icc;
  bool exif = false;  // whether the segments hold EXIF data
};

// `header` followed by `data`, as one segment's data.
std::vector<JOCTET> Segment(std::string_view header, std::span<const std::uint8_t> data) {
  std::vector<JOCTET> segment(header.begin(), header.end());
  segment.insert(segment.end(), data.begin(), data.end());
  return segment;
}

void AppendBigEndian32(std::vector<JOCTET>& out, std::size_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(JOCTET(value >> shift));
}

// The extended XMP packet in segments of as much as each holds, under the
// GUID the main packet names it by; none without one.
void AddExtendedXmp(const TPictureFile& picture, TJpegJob& job) {
  const std::string guid = ExtendedXmpGuid(picture.xmp);
  const std::span<const std::uint8_t> packet = picture.xmp_extended;
  if (guid.empty() || packet.size() > MetadataRoomOf(TPictureFormat::Jpeg).xmp_extended) return;
  constexpr std::size_t kPart = 65533 - kXmpExtensionFraming;
  for (std::size_t offset = 0; offset < packet.size(); offset += kPart) {
    std::vector<JOCTET> segment(kXmpExtensionHeader.begin(), kXmpExtensionHeader.end());
    segment.insert(segment.end(), guid.begin(), guid.end());
    AppendBigEndian32(segment, packet.size());
    AppendBigEndian32(segment, offset);
    const std::span<const std::uint8_t> part = packet.subspan(offset, std::min(kPart, packet.size() - offset));
    segment.insert(segment.end(), part.begin(), part.end());
    job.segments.emplace_back(JPEG_APP0 + 1, std::move(segment));
  }
}

// The metadata segments of `picture` that fit the room JPEG has for them,
// in the order written: EXIF, XMP (the extended packet after the main one),
// the ICC profile, IPTC, comments.
void AddSegments(const TPictureFile& picture, TJpegJob& job) {
  const TMetadataRoom room = MetadataRoomOf(TPictureFormat::Jpeg);
  const auto fits = [](std::size_t size, std::size_t most) { return size > 0 && size <= most; };
  job.exif = fits(picture.exif.size(), room.exif);
  if (job.exif) job.segments.emplace_back(JPEG_APP0 + 1, Segment(kExifHeader, ExifToWrite(picture)));
  if (fits(picture.xmp.size(), room.xmp)) {
    job.segments.emplace_back(JPEG_APP0 + 1, Segment(kXmpHeader, picture.xmp));
    AddExtendedXmp(picture, job);
  }
  if (fits(picture.icc_profile.size(), room.icc)) {
    job.segments.emplace_back(JPEG_APP0 + 2, std::vector<JOCTET>());
    job.icc = picture.icc_profile;
  }
  if (fits(picture.iptc.size(), room.iptc))
    job.segments.emplace_back(JPEG_APP0 + 13, PhotoshopResourcesOfIptc(picture.iptc));
  for (const std::string& comment : picture.comments)
    if (fits(comment.size(), room.comment))
      job.segments.emplace_back(JPEG_COM, std::vector<JOCTET>(comment.begin(), comment.end()));
}

// Compresses rows [top, bottom) of the job as a JPEG of their own: libjpeg's
// defaults at the job's quality (baseline, YCbCr 4:2:0, the standard Huffman
// tables), and with `restart_each_row` a restart marker after every MCU row
// but the last. The rows from the top carry the metadata.
TBlockBytes CompressRows(const TJpegJob& job, int top, int bottom, bool restart_each_row) {
  TJpegWriter writer;
  jpeg_compress_struct& info = writer.info;
  std::uint8_t* const* rows = job.rows.data() + top;
  const bool metadata = top == 0;
  const bool exif = metadata && job.exif;
  Guarded(writer.errors, [&] {
    jpeg_create_compress(&info);
    info.client_data = &writer;
    info.dest = &writer.destination;
    info.image_width = JDIMENSION(job.width);
    info.image_height = JDIMENSION(bottom - top);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, job.quality, TRUE);
    if (restart_each_row) info.restart_in_rows = 1;
    // EXIF data takes the place JFIF's APP0 segment would have.
    if (exif) info.write_JFIF_header = FALSE;
    jpeg_start_compress(&info, TRUE);
    for (std::size_t i = 0; metadata && i < job.segments.size(); ++i) {
      const auto& [marker, data] = job.segments[i];
      if (marker == JPEG_APP0 + 2) jpeg_write_icc_profile(&info, job.icc.data(), unsigned(job.icc.size()));
      else jpeg_write_marker(&info, marker, data.data(), unsigned(data.size()));
    }
    while (info.next_scanline < info.image_height)
      jpeg_write_scanlines(&info, const_cast<JSAMPARRAY>(rows + info.next_scanline),
                           info.image_height - info.next_scanline);
    jpeg_finish_compress(&info);
  });
  return std::move(writer.bytes);
}

// Checks the options and the size and calls encode(job) for the picture's
// colour, laid over the background if it has alpha, with the metadata the
// options keep.
template <class Encode>
void EncodeWith(const TPictureFile& picture, const TSaveOptions& options, const Encode& encode) {
  const int quality = QualityOf("JPEG", options.quality, 90);
  CheckEncodable(TPictureFormat::Jpeg, picture.bitmap.Width(), picture.bitmap.Height());
  CheckMetadataEncodable(TPictureFormat::Jpeg, picture, options);
  TBitmap laid;
  if (picture.HasAlpha()) LayOverBackground(picture, options.background, laid);
  const TBitmap& bitmap = picture.HasAlpha() ? laid : picture.bitmap;
  TJpegJob job{bitmap.Width(), bitmap.Height(), quality, ReadOnlyRowPointers(bitmap), {}, {}, false};
  if (options.keep_metadata) AddSegments(picture, job);
  encode(job);
}

// Writes the picture in one pass.
void WriteInOnePass(const TPictureFile& picture, const TSaveOptions& options, TByteSink& sink) {
  EncodeWith(picture, options, [&](const TJpegJob& job) {
    TBlockBytes file = CompressRows(job, 0, job.height, false);
    file.MoveTo(sink, 0, file.Size());
  });
}

// Writes the picture as `strips` strips compressed in parallel and joined.
void WriteInStrips(const TPictureFile& picture, const TSaveOptions& options, int strips, TByteSink& sink) {
  EncodeWith(picture, options, [&](const TJpegJob& job) {
    const std::vector<int> tops = StripTops(job.height, strips);
    std::vector<TBlockBytes> parts(tops.size() - 1);
    RunOnThreads(int(parts.size()), [&](int k) {
      parts[std::size_t(k)] = CompressRows(job, tops[std::size_t(k)], tops[std::size_t(k) + 1], true);
    });
    JoinStrips(parts, tops, job.height, sink);
  });
}

}  // namespace

void EncodeJpeg(const TPictureFile& picture, const TSaveOptions& options, TByteSink& sink) {
  WriteInStrips(picture, options, CodingThreads(picture.bitmap.Width(), picture.bitmap.Height()), sink);
}

std::string EncodeJpegInOnePass(const TPictureFile& picture, const TSaveOptions& options) {
  TStringSink sink;
  WriteInOnePass(picture, options, sink);
  return sink.Take();
}

std::string EncodeJpegInStrips(const TPictureFile& picture, const TSaveOptions& options, int strips) {
  TStringSink sink;
  WriteInStrips(picture, options, strips, sink);
  return sink.Take();
}

}  // namespace qb
