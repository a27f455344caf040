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
#include <memory>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "graphics/codecs.h"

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

// A compressor whose destination collects the file in a string, chunk by
// chunk.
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
  // Offers the whole chunk to libjpeg.
  static void Start(j_compress_ptr info) {
    TJpegWriter& w = Of(info);
    w.destination.next_output_byte = w.chunk.data();
    w.destination.free_in_buffer = w.chunk.size();
  }
  // Appends the first `size` bytes of the chunk; out of memory is a libjpeg
  // error.
  static void Keep(j_compress_ptr info, std::size_t size) {
    TJpegWriter& w = Of(info);
    bool kept = true;
    try {
      w.bytes.append(reinterpret_cast<const char*>(w.chunk.data()), size);
    } catch (const std::bad_alloc&) {
      kept = false;
    }
    if (!kept) ERREXIT(info, JERR_OUT_OF_MEMORY);
  }
  // Keeps a full chunk and offers it again.
  static boolean Flush(j_compress_ptr info) {
    Keep(info, Of(info).chunk.size());
    Start(info);
    return TRUE;
  }
  // Keeps what libjpeg wrote into the chunk since the last flush.
  static void Finish(j_compress_ptr info) { Keep(info, Of(info).chunk.size() - Of(info).destination.free_in_buffer); }

  TJpegErrors errors;
  jpeg_compress_struct info{};
  jpeg_destination_mgr destination{};
  std::array<JOCTET, 1 << 16> chunk;
  std::string bytes;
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

}  // namespace

bool LooksLikeJpeg(std::span<const std::uint8_t> data) {
  return data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

void DecodeJpeg(std::span<const std::uint8_t> data, TPictureFile& picture) {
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
  bitmap.SetSize(int(info.output_width), int(info.output_height));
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
    Guarded(reader.errors, [&] {
      while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, &rows[info.output_scanline], info.output_height - info.output_scanline);
      jpeg_finish_decompress(&info);
    });
  }
  bitmap.SetPixelFormat(cmyk ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
}

std::string EncodeJpeg(const TPictureFile& picture, const TSaveOptions& options) {
  const int quality = options.quality;
  if (quality < 1 || quality > 100) throw EPictureError("JPEG: quality must be 1..100, not " + std::to_string(quality));
  CheckEncodable(TPictureFormat::Jpeg, picture.bitmap.Width(), picture.bitmap.Height());
  TBitmap laid;
  if (picture.HasAlpha()) LayOverBackground(picture, options.background, laid);
  const TBitmap& bitmap = picture.HasAlpha() ? laid : picture.bitmap;
  const bool exif = options.keep_metadata && !picture.exif.empty() && picture.exif.size() <= kMaxExifBytes;
  const bool icc = options.keep_metadata && !picture.icc_profile.empty();
  std::vector<JOCTET> exif_segment(sizeof kExifHeader + picture.exif.size());
  std::memcpy(exif_segment.data(), kExifHeader, sizeof kExifHeader);
  std::copy(picture.exif.begin(), picture.exif.end(), exif_segment.begin() + sizeof kExifHeader);
  TJpegWriter writer;
  jpeg_compress_struct& info = writer.info;
  std::vector<std::uint8_t*> rows = ReadOnlyRowPointers(bitmap);
  Guarded(writer.errors, [&] {
    jpeg_create_compress(&info);
    info.client_data = &writer;
    info.dest = &writer.destination;
    info.image_width = JDIMENSION(bitmap.Width());
    info.image_height = JDIMENSION(bitmap.Height());
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // EXIF data takes the place JFIF's APP0 segment would have.
    if (exif) info.write_JFIF_header = FALSE;
    jpeg_start_compress(&info, TRUE);
    if (exif) jpeg_write_marker(&info, JPEG_APP0 + 1, exif_segment.data(), unsigned(exif_segment.size()));
    if (icc) jpeg_write_icc_profile(&info, picture.icc_profile.data(), unsigned(picture.icc_profile.size()));
    while (info.next_scanline < info.image_height)
      jpeg_write_scanlines(&info, &rows[info.next_scanline], info.image_height - info.next_scanline);
    jpeg_finish_compress(&info);
  });
  return std::move(writer.bytes);
}

}  // namespace qb
