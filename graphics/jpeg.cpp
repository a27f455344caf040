// JPEG through libjpeg-turbo: decoding with the library's default settings
// to 24-bit rows (grayscale widened to three equal channels, CMYK and YCCK
// converted), and baseline encoding. Warnings about damaged data count as
// errors, so a truncated or corrupt file is refused rather than half decoded.
// A file of more than kMaxScans scans is refused as soon as the next one
// starts, as libjpeg-turbo's own tools do: each scan of a progressive file is
// a pass over the whole picture's coefficients. The EXIF data (APP1) and the
// ICC profile (APP2) are read and written.
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "graphics/codecs.h"
#include "graphics/threads.h"

namespace qb {
namespace {

constexpr int kMaxScans = 500;

// libjpeg's error manager, made to jump back to the guarded step instead of
// exiting.
struct TJpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "";
};

// Jumps back to the guarded step with `message`.
[[noreturn]] void StopWith(j_common_ptr info, const char* message) {
  auto* errors = reinterpret_cast<TJpegErrors*>(info->err);
  std::snprintf(errors->message, sizeof errors->message, "%s", message);
  std::longjmp(errors->jump, 1);
}

// Records why libjpeg stopped and jumps back to the guarded step.
[[noreturn]] void StopOnError(j_common_ptr info) {
  char message[JMSG_LENGTH_MAX];
  const int code = info->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JERR_INPUT_EOF)
    std::snprintf(message, sizeof message, "file is truncated");
  else
    info->err->format_message(info, message);
  StopWith(info, message);
}

// Called by libjpeg as it reads: stops at scan kMaxScans + 1.
void LimitScans(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMaxScans) return;
  char message[64];
  std::snprintf(message, sizeof message, "more than %d scans", kMaxScans);
  StopWith(info, message);
}

// Warnings (level −1) stop decoding like errors, except the three that say
// nothing about the pixels (a damaged ICC profile is only left out); trace
// messages are dropped.
void StopOnWarning(j_common_ptr info, int level) {
  const int code = info->err->msg_code;
  if (level < 0 && code != JWRN_JFIF_MAJOR && code != JWRN_ADOBE_XFORM && code != JWRN_BOGUS_ICC) StopOnError(info);
}

// Initializes `errors` with the stopping handlers and returns the manager
// for the struct's `err`.
jpeg_error_mgr* InstallErrors(TJpegErrors& errors) {
  jpeg_std_error(&errors.manager);
  errors.manager.error_exit = StopOnError;
  errors.manager.emit_message = StopOnWarning;
  return &errors.manager;
}

// Runs libjpeg calls; an error they raise comes back here as EPictureError.
// `step` must own no objects with destructors while it calls libjpeg.
template <class Step>
void Guarded(TJpegErrors& errors, Step&& step) {
  if (setjmp(errors.jump)) throw EPictureError(std::string("JPEG: ") + errors.message);
  step();
}

// A decompressor; the struct is zeroed so destroying it is safe even if
// creating it failed.
struct TJpegReader {
  TJpegReader() {
    info.err = InstallErrors(errors);
    progress.progress_monitor = LimitScans;
  }
  ~TJpegReader() { jpeg_destroy_decompress(&info); }
  TJpegErrors errors;
  jpeg_decompress_struct info{};
  jpeg_progress_mgr progress{};
};

// Bytes kept in blocks that never move once written, so that a file grows
// without being copied, and is copied once, block by block, where it goes.
class TBlockBytes {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;

  std::size_t Size() const { return size_; }
  std::uint8_t& operator[](std::size_t i) { return blocks_[i / kBlockSize][i % kBlockSize]; }
  // Adds a block, counts it as written, and returns its start.
  std::uint8_t* AddBlock() {
    blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kBlockSize));
    size_ = blocks_.size() * kBlockSize;
    return blocks_.back().get();
  }
  // Counts the last `unused` bytes as not written.
  void Unwrite(std::size_t unused) { size_ -= unused; }
  // Writes bytes [begin, end) into `out` and frees the blocks up to `end`.
  void MoveTo(TByteSink& out, std::size_t begin, std::size_t end) {
    while (begin < end) {
      const std::size_t block = begin / kBlockSize, offset = begin % kBlockSize;
      const std::size_t count = std::min(end - begin, kBlockSize - offset);
      out.Write(std::span(blocks_[block].get() + offset, count));
      begin += count;
      if (begin % kBlockSize == 0 || begin == size_) blocks_[block].reset();
    }
  }

 private:
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  std::size_t size_ = 0;
};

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

constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
// The most EXIF data one APP1 segment holds after its header.
constexpr std::size_t kMaxExifBytes = 65533 - sizeof kExifHeader;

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

// Asks libjpeg to keep the APP1 and APP2 segments that hold EXIF data and
// ICC profiles.
void KeepMetadataMarkers(jpeg_decompress_struct& info) {
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
}

// The EXIF data of the first APP1 segment that holds some.
std::vector<std::uint8_t> ExifOf(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < sizeof kExifHeader) continue;
    if (std::memcmp(m->data, kExifHeader, sizeof kExifHeader) != 0) continue;
    return std::vector<std::uint8_t>(m->data + sizeof kExifHeader, m->data + m->data_length);
  }
  return {};
}

// Frees what libjpeg allocated with malloc.
struct TFreeMalloced {
  void operator()(JOCTET* p) const { std::free(p); }
};

// libjpeg's defaults code colour as YCbCr with the chroma halved both ways,
// so an MCU is 16 rows high.
constexpr int kMcuHeight = 16;
// The restart markers run RST0..RST7 and start again.
constexpr int kRestartMarkers = 8;
// Strips start at multiples of this many rows: whole MCU rows, and a whole
// cycle of restart markers, so that each strip's own markers, numbered from
// RST0, continue the sequence of the strips above it.
constexpr int kStripStep = kMcuHeight * kRestartMarkers;

// What every compressor of one picture shares.
struct TJpegJob {
  int width, height, quality;
  std::vector<std::uint8_t*> rows;       // the colour rows, top first
  std::span<const JOCTET> exif_segment;  // the APP1 segment's data, empty for none
  std::span<const std::uint8_t> icc;     // the ICC profile, empty for none
};

// Compresses rows [top, bottom) of the job as a JPEG of their own: libjpeg's
// defaults at the job's quality (baseline, YCbCr 4:2:0, the standard Huffman
// tables), and with `restart_each_row` a restart marker after every MCU row
// but the last. The rows from the top carry the metadata.
TBlockBytes CompressRows(const TJpegJob& job, int top, int bottom, bool restart_each_row) {
  TJpegWriter writer;
  jpeg_compress_struct& info = writer.info;
  std::uint8_t* const* rows = job.rows.data() + top;
  const bool metadata = top == 0;
  const bool exif = metadata && !job.exif_segment.empty();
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
    if (exif) jpeg_write_marker(&info, JPEG_APP0 + 1, job.exif_segment.data(), unsigned(job.exif_segment.size()));
    if (metadata && !job.icc.empty()) jpeg_write_icc_profile(&info, job.icc.data(), unsigned(job.icc.size()));
    while (info.next_scanline < info.image_height)
      jpeg_write_scanlines(&info, const_cast<JSAMPARRAY>(rows + info.next_scanline),
                           info.image_height - info.next_scanline);
    jpeg_finish_compress(&info);
  });
  return std::move(writer.bytes);
}

// The markers of the segments the strips' headers are read for.
constexpr std::uint8_t kBaselineFrame = 0xC0;
constexpr std::uint8_t kStartOfScan = 0xDA;

std::size_t BigEndian16(TBlockBytes& bytes, std::size_t at) { return std::size_t(bytes[at]) << 8 | bytes[at + 1]; }

// Where the segment of `marker` starts in a file libjpeg wrote: SOI, then
// segments with their lengths up to SOS.
std::size_t SegmentAt(TBlockBytes& file, std::uint8_t marker) {
  std::size_t at = 2;
  while (file[at + 1] != marker) at += 2 + BigEndian16(file, at + 2);
  return at;
}

// Where the entropy-coded data starts, after the SOS segment.
std::size_t ScanDataStart(TBlockBytes& file) {
  const std::size_t sos = SegmentAt(file, kStartOfScan);
  return sos + 2 + BigEndian16(file, sos + 2);
}

// Writes `height` into the frame header (SOF0) of a file libjpeg wrote.
void SetFrameHeight(TBlockBytes& file, int height) {
  const std::size_t height_at = SegmentAt(file, kBaselineFrame) + 5;
  file[height_at] = std::uint8_t(height >> 8);
  file[height_at + 1] = std::uint8_t(height & 0xFF);
}


// Joins strips compressed with a restart marker after every MCU row into one
// file: the top strip's headers with the whole height, then each strip's
// entropy-coded data, the restart marker that follows its last MCU row
// between them, and EOI. The strips are freed as they are joined.
void JoinStrips(std::vector<TBlockBytes>& strips, const std::vector<int>& tops, int height, TByteSink& file) {
  SetFrameHeight(strips[0], height);
  for (std::size_t k = 0; k < strips.size(); ++k) {
    if (k > 0) {
      const int rows_above = tops[k] / kMcuHeight;
      const std::uint8_t marker[2] = {0xFF, std::uint8_t(JPEG_RST0 + (rows_above - 1) % kRestartMarkers)};
      file.Write(marker);
    }
    // Each strip ends with EOI, left out.
    strips[k].MoveTo(file, k == 0 ? 0 : ScanDataStart(strips[k]), strips[k].Size() - 2);
  }
  const std::uint8_t end[2] = {0xFF, JPEG_EOI};
  file.Write(end);
}

// The top row of each of `strips` strips of a picture `height` rows high,
// and `height` after them: multiples of kStripStep, as equal as they can be.
std::vector<int> StripTops(int height, int strips) {
  const int steps = (height + kStripStep - 1) / kStripStep;
  strips = std::clamp(strips, 1, steps);
  std::vector<int> tops(std::size_t(strips) + 1);
  for (int k = 0; k < strips; ++k) tops[std::size_t(k)] = int(std::int64_t(steps) * k / strips) * kStripStep;
  tops.back() = height;
  return tops;
}

// Runs job(k) for k in [0, count), each on a thread of its own but the
// first, which runs on the calling thread, as does a job whose thread the
// system refuses to start; the first exception any job throws is rethrown
// once all are done.
template <class Job>
void RunOnThreads(int count, const Job& job) {
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(count));
  const auto run = [&](int k) {
    try {
      job(k);
    } catch (...) {
      errors[std::size_t(k)] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  for (int k = 1; k < count; ++k) {
    try {
      threads.emplace_back(run, k);
    } catch (const std::system_error&) {
      run(k);
    }
  }
  run(0);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}

// Checks the options and the size and calls encode(job) for the picture's
// colour, laid over the background if it has alpha, with the metadata the
// options keep.
template <class Encode>
void EncodeWith(const TPictureFile& picture, const TSaveOptions& options, const Encode& encode) {
  const int quality = options.quality;
  if (quality < 1 || quality > 100) throw EPictureError("JPEG: quality must be 1..100, not " + std::to_string(quality));
  CheckEncodable(TPictureFormat::Jpeg, picture.bitmap.Width(), picture.bitmap.Height());
  TBitmap laid;
  if (picture.HasAlpha()) LayOverBackground(picture, options.background, laid);
  const TBitmap& bitmap = picture.HasAlpha() ? laid : picture.bitmap;
  const bool exif = options.keep_metadata && !picture.exif.empty() && picture.exif.size() <= kMaxExifBytes;
  const bool icc = options.keep_metadata && !picture.icc_profile.empty();
  std::vector<JOCTET> exif_segment;
  if (exif) {
    exif_segment.assign(std::begin(kExifHeader), std::end(kExifHeader));
    exif_segment.insert(exif_segment.end(), picture.exif.begin(), picture.exif.end());
  }
  TJpegJob job{bitmap.Width(), bitmap.Height(), quality, ReadOnlyRowPointers(bitmap), exif_segment, {}};
  if (icc) job.icc = picture.icc_profile;
  encode(job);
}

// The threads worth coding a width × height picture with, a strip each.
int CodingThreads(std::int64_t width, std::int64_t height) { return ThreadsFor(3 * width * height); }

// ---------------------------------------------------------------- Decoding in strips

// A baseline file whose restart intervals end on MCU row boundaries decodes
// in strips, each strip by a decompressor of its own fed a file made of the
// original's headers and the strip's entropy-coded data. libjpeg's fancy
// upsampling of a row reads the chroma rows above and below it, so each
// strip is decoded from a boundary above it and into the MCU row below it,
// and those rows are dropped: every kept row then has its real neighbours
// and comes out as in one pass.
struct TStripDecodePlan {
  int mcu_height = 0;
  int mcu_rows = 0;
  int rows_per_step = 0;  // the MCU rows between two boundaries where a restart interval starts
  unsigned mcus_per_row = 0, restart_interval = 0;
  std::size_t scan_start = 0;        // where the entropy-coded data starts
  std::vector<std::size_t> markers;  // each restart marker's offset, then the EOI's
  std::vector<std::uint8_t> header;  // SOI and the headers strips are decoded with
  std::size_t height_at = 0;         // where the frame's height is in `header`
};

constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;

// The offsets of the restart markers in the entropy-coded data from `start`,
// and last the offset of the EOI that ends it; empty if another marker comes
// first, a restart marker is out of sequence or the data ends without EOI.
std::vector<std::size_t> ScanMarkers(std::span<const std::uint8_t> data, std::size_t start) {
  std::vector<std::size_t> markers;
  const std::uint8_t* const end = data.data() + data.size();
  for (const std::uint8_t* at = data.data() + start;;) {
    at = static_cast<const std::uint8_t*>(std::memchr(at, 0xFF, std::size_t(end - at)));
    if (!at) return {};
    while (at + 1 < end && at[1] == 0xFF) ++at;
    if (at + 1 == end) return {};
    const std::uint8_t code = at[1];
    if (code == 0) {
      at += 2;
      continue;
    }
    const bool next_restart = code == JPEG_RST0 + markers.size() % kRestartMarkers;
    if (code != kEndOfImage && !next_restart) return {};
    markers.push_back(std::size_t(at - data.data()));
    if (code == kEndOfImage) return markers;
    at += 2;
  }
}

// SOI and the header segments from `data` up to `scan_start`, without the
// APPn segments that say nothing about the pixels (all but JFIF's APP0 and
// Adobe's APP14, which tell the colour space) and comments; false if the
// headers are not a plain run of segments.
bool CopyPixelHeaders(std::span<const std::uint8_t> data, TStripDecodePlan& plan) {
  plan.header.assign({0xFF, kStartOfImage});
  std::size_t at = 2;
  while (at < plan.scan_start) {
    while (at + 1 < plan.scan_start && data[at] == 0xFF && data[at + 1] == 0xFF) ++at;
    if (at + 4 > plan.scan_start || data[at] != 0xFF) return false;
    const std::uint8_t marker = data[at + 1];
    const std::size_t end = at + 2 + (std::size_t(data[at + 2]) << 8 | data[at + 3]);
    if (end > plan.scan_start) return false;
    const bool says_nothing =
        (marker > JPEG_APP0 && marker < JPEG_APP0 + 14) || marker == JPEG_APP0 + 15 || marker == JPEG_COM;
    if (marker == kBaselineFrame || marker == kBaselineFrame + 1) plan.height_at = plan.header.size() + 5;
    if (!says_nothing)
      plan.header.insert(plan.header.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(end));
    at = end;
  }
  return at == plan.scan_start && plan.height_at != 0;
}

// Whether the file `info` has read the headers of decodes in strips: one
// Huffman-coded scan of every component, 8-bit, with restart intervals that
// start on MCU rows often enough; and if so the plan to.
std::optional<TStripDecodePlan> StripDecodePlanOf(std::span<const std::uint8_t> data,
                                                  const jpeg_decompress_struct& info) {
  if (info.progressive_mode || info.arith_code || info.data_precision != 8 || info.restart_interval == 0 ||
      info.comps_in_scan != info.num_components)
    return std::nullopt;
  TStripDecodePlan plan;
  int max_h = 1, max_v = 1;
  for (int c = 0; c < info.num_components; ++c) {
    max_h = std::max(max_h, info.comp_info[c].h_samp_factor);
    max_v = std::max(max_v, info.comp_info[c].v_samp_factor);
  }
  plan.mcu_height = DCTSIZE * max_v;
  plan.mcu_rows = int((info.image_height + unsigned(plan.mcu_height) - 1) / unsigned(plan.mcu_height));
  plan.mcus_per_row = (info.image_width + unsigned(DCTSIZE * max_h) - 1) / unsigned(DCTSIZE * max_h);
  plan.restart_interval = info.restart_interval;
  plan.rows_per_step = int(plan.restart_interval / std::gcd(plan.restart_interval, plan.mcus_per_row));
  // A strip needs a step of rows above it; steps longer than a tenth of the
  // picture would cost more than the strips save.
  if (plan.rows_per_step * 10 > plan.mcu_rows) return std::nullopt;
  plan.scan_start = data.size() - info.src->bytes_in_buffer;
  const std::size_t mcus = std::size_t(plan.mcus_per_row) * std::size_t(plan.mcu_rows);
  plan.markers = ScanMarkers(data, plan.scan_start);
  if (plan.markers.size() != (mcus + plan.restart_interval - 1) / plan.restart_interval) return std::nullopt;
  if (!CopyPixelHeaders(data, plan)) return std::nullopt;
  return plan;
}

// Where the entropy-coded data of MCU row `row`, a boundary, starts; and
// where that of the rows above it ends.
std::size_t RowDataStart(const TStripDecodePlan& plan, int row) {
  if (row == 0) return plan.scan_start;
  return plan.markers[std::size_t(row) * plan.mcus_per_row / plan.restart_interval - 1] + 2;
}
std::size_t RowDataEnd(const TStripDecodePlan& plan, int row) {
  if (row == plan.mcu_rows) return plan.markers.back();
  return plan.markers[std::size_t(row) * plan.mcus_per_row / plan.restart_interval - 1];
}

// A file of MCU rows [first, last) (boundaries both) of `data`, `height`
// rows high: the plan's headers, the rows' entropy-coded data with their
// restart markers numbered again from RST0, and EOI.
std::vector<std::uint8_t> StripFile(std::span<const std::uint8_t> data, const TStripDecodePlan& plan, int first,
                                    int last, int height) {
  const std::size_t begin = RowDataStart(plan, first), end = RowDataEnd(plan, last);
  std::vector<std::uint8_t> file;
  file.reserve(plan.header.size() + (end - begin) + 2);
  file = plan.header;
  file[plan.height_at] = std::uint8_t(height >> 8);
  file[plan.height_at + 1] = std::uint8_t(height & 0xFF);
  const std::size_t offset = file.size() - begin;
  file.insert(file.end(), data.begin() + std::ptrdiff_t(begin), data.begin() + std::ptrdiff_t(end));
  const std::size_t first_marker = first == 0 ? 0 : std::size_t(first) * plan.mcus_per_row / plan.restart_interval;
  for (std::size_t m = first_marker; m < plan.markers.size() && plan.markers[m] < end; ++m)
    file[plan.markers[m] + offset + 1] = std::uint8_t(JPEG_RST0 + (m - first_marker) % kRestartMarkers);
  file.push_back(0xFF);
  file.push_back(kEndOfImage);
  return file;
}

// Decodes `file` as colour rows, drops the first `dropped` rows and writes
// the next rows.size() into `rows`; with `finish`, reads on to the end of
// the file, so that what follows the last row is checked too.
void DecodeRows(std::span<const std::uint8_t> file, int dropped, std::span<std::uint8_t* const> rows, bool finish) {
  TJpegReader reader;
  jpeg_decompress_struct& info = reader.info;
  std::vector<std::uint8_t> scratch;
  Guarded(reader.errors, [&] {
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
  });
  scratch.resize(3 * std::size_t(info.output_width));
  std::uint8_t* scratch_row = scratch.data();
  const JDIMENSION last = JDIMENSION(dropped) + JDIMENSION(rows.size());
  Guarded(reader.errors, [&] {
    while (info.output_scanline < JDIMENSION(dropped)) jpeg_read_scanlines(&info, &scratch_row, 1);
    while (info.output_scanline < last)
      jpeg_read_scanlines(&info, const_cast<JSAMPARRAY>(&rows[info.output_scanline - JDIMENSION(dropped)]),
                          last - info.output_scanline);
    if (finish) jpeg_finish_decompress(&info);
  });
}

// The strips' tops in MCU rows, boundaries all and the first at least a
// step down, then the MCU rows.
std::vector<int> DecodeStripTops(const TStripDecodePlan& plan, int strips) {
  const int steps = plan.mcu_rows / plan.rows_per_step;
  strips = std::clamp(strips, 1, steps);
  std::vector<int> tops(std::size_t(strips) + 1);
  for (int k = 0; k < strips; ++k) tops[std::size_t(k)] = steps * k / strips * plan.rows_per_step;
  tops.back() = plan.mcu_rows;
  return tops;
}

// Decodes `data` into `rows` in strips by the plan, in parallel; throws
// EPictureError if any strip fails.
void DecodeStrips(std::span<const std::uint8_t> data, const TStripDecodePlan& plan, const std::vector<int>& tops,
                  const std::vector<std::uint8_t*>& rows) {
  const int height = int(rows.size());
  const int strips = int(tops.size()) - 1;
  RunOnThreads(strips, [&](int k) {
    const int top = tops[std::size_t(k)], bottom = tops[std::size_t(k) + 1];
    const int first_row = top * plan.mcu_height, end_row = std::min(bottom * plan.mcu_height, height);
    const std::span<std::uint8_t* const> kept(rows.data() + first_row, std::size_t(end_row - first_row));
    const bool last = k == strips - 1;
    if (k == 0) return DecodeRows(data, 0, kept, last);
    const int first = top - plan.rows_per_step;
    const int stop =
        last ? plan.mcu_rows : std::min(plan.mcu_rows, (bottom / plan.rows_per_step + 1) * plan.rows_per_step);
    const int strip_height = std::min(stop * plan.mcu_height, height) - first * plan.mcu_height;
    const std::vector<std::uint8_t> file = StripFile(data, plan, first, stop, strip_height);
    DecodeRows(file, (top - first) * plan.mcu_height, kept, last);
  });
}

}  // namespace

bool LooksLikeJpeg(std::span<const std::uint8_t> data) {
  return data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

void DecodeJpeg(std::span<const std::uint8_t> data, TPictureFile& picture) { DecodeJpegInStrips(data, picture, 0); }

int DecodeJpegInStrips(std::span<const std::uint8_t> data, TPictureFile& picture, int strips) {
  TJpegReader reader;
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
  picture.exif = ExifOf(info);
  picture.orientation = ExifOrientation(picture.exif);
  const bool cmyk = IsCmyk(info.jpeg_color_space);
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  Guarded(reader.errors, [&] { jpeg_start_decompress(&info); });
  TBitmap& bitmap = picture.bitmap;
  bitmap.SetSizeForOverwrite(int(info.output_width), int(info.output_height));
  if (cmyk) {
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
  } else {
    std::vector<std::uint8_t*> rows = RowPointers(bitmap);
    if (strips == 0) strips = CodingThreads(info.image_width, info.image_height);
    if (const std::optional<TStripDecodePlan> plan = strips > 1 ? StripDecodePlanOf(data, info) : std::nullopt) {
      const std::vector<int> tops = DecodeStripTops(*plan, strips);
      try {
        DecodeStrips(data, *plan, tops, rows);
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        return int(tops.size()) - 1;
      } catch (const EPictureError&) {
        // A damaged file is decoded again in one pass, which tells what is
        // wrong with it as it always has.
      }
    }
    Guarded(reader.errors, [&] {
      while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, &rows[info.output_scanline], info.output_height - info.output_scanline);
      jpeg_finish_decompress(&info);
    });
  }
  bitmap.SetPixelFormat(cmyk ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
  return 1;
}

namespace {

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
