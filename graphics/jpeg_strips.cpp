// JPEG in strips coded in parallel. Writing: strips compressed apart, each
// with a restart marker after every MCU row, joined into one file whose
// bytes do not depend on the number of strips. Reading: a baseline file
// whose restart intervals start on MCU rows (as the writer makes them) is
// cut at those boundaries into small files of its own headers and a strip's
// entropy-coded data, each decoded on a thread, to the same pixels as in
// one pass.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>

#include "graphics/jpeg_private.h"

namespace qb::jpeg {
namespace {

// Strips start at multiples of this many rows: whole MCU rows, and a whole
// cycle of restart markers, so that each strip's own markers, numbered from
// RST0, continue the sequence of the strips above it.
constexpr int kStripStep = kMcuHeight * kRestartMarkers;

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

}  // namespace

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

namespace {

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

int DecodeInStrips(std::span<const std::uint8_t> data, const jpeg_decompress_struct& info, int strips,
                   const std::vector<std::uint8_t*>& rows) {
  const std::optional<TStripDecodePlan> plan = strips > 1 ? StripDecodePlanOf(data, info) : std::nullopt;
  if (!plan) return 0;
  const std::vector<int> tops = DecodeStripTops(*plan, strips);
  try {
    DecodeStrips(data, *plan, tops, rows);
  } catch (const EPictureError&) {
    return 0;
  }
  return int(tops.size()) - 1;
}

}  // namespace qb::jpeg
