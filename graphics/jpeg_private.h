// What the JPEG reader, writer and strip coder share: libjpeg's error
// handling turned into EPictureError, the blocks a compressor writes into,
// the strip geometry and the threads the strips run on.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

// jpeglib.h needs FILE and size_t declared first, and jerror.h comes after
// it: included before, it sees no JPEG_LIB_VERSION and leaves the newer
// libraries' messages out of its codes, so that every code after them
// (JWRN_BOGUS_ICC among them) is numbered wrong.
#include <jpeglib.h>
#include <jerror.h>

#include "graphics/codecs.h"
#include "graphics/threads.h"

namespace qb::jpeg {

// libjpeg's error manager, made to jump back to the guarded step instead of
// exiting.
struct TJpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "";
  // Whether warnings that leave the pixels whole are noted below and the
  // decoding goes on; else they stop it as damage does.
  bool lenient = false;
  bool damaged_icc = false;  // a damaged ICC profile was left out
  // The bytes skipped before markers where a marker was due, the markers
  // they came before, and the first of those.
  std::uint64_t extraneous_bytes = 0;
  int extraneous_markers = 0;
  int first_extraneous_marker = 0;
};

// What libjpeg left out or skipped over in a file it decoded, as the
// reader's warnings say it.
std::vector<std::string> WarningsOf(const TJpegErrors& errors);

// Jumps back to the guarded step with `message`.
[[noreturn]] void StopWith(j_common_ptr info, const char* message);

// Initializes `errors` with the stopping handlers and returns the manager
// for the struct's `err`.
jpeg_error_mgr* InstallErrors(TJpegErrors& errors);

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
  TJpegReader() { info.err = InstallErrors(errors); }
  ~TJpegReader() { jpeg_destroy_decompress(&info); }
  TJpegReader(const TJpegReader&) = delete;
  TJpegReader& operator=(const TJpegReader&) = delete;
  TJpegErrors errors;
  jpeg_decompress_struct info{};
};

// Bytes kept in blocks that never move once written, so that a file grows
// without being copied, and is copied once, block by block, where it goes.
class TBlockBytes {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;

  std::size_t Size() const { return size_; }
  std::uint8_t& operator[](std::size_t i) { return blocks_[i / kBlockSize][i % kBlockSize]; }
  // Adds a block, counts it as written, and returns its start.
  std::uint8_t* AddBlock();
  // Counts the last `unused` bytes as not written.
  void Unwrite(std::size_t unused) { size_ -= unused; }
  // Writes bytes [begin, end) into `out` and frees the blocks up to `end`.
  void MoveTo(TByteSink& out, std::size_t begin, std::size_t end);

 private:
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  std::size_t size_ = 0;
};

// What starts the APP1 segments that hold EXIF data and the XMP packet.
constexpr std::string_view kExifHeader{"Exif\0\0", 6};
constexpr std::string_view kXmpHeader{"http://ns.adobe.com/xap/1.0/\0", 29};
// What starts each APP1 segment of the extended XMP packet, and what follows
// it there: the packet's GUID (32 hexadecimal digits, as the main packet's
// xmpNote:HasExtendedXMP names it), the packet's length and the offset of
// the segment's part in it (big-endian, 4 bytes each).
constexpr std::string_view kXmpExtensionHeader{"http://ns.adobe.com/xmp/extension/\0", 35};
constexpr std::size_t kXmpGuidBytes = 32, kXmpExtensionFraming = kXmpExtensionHeader.size() + kXmpGuidBytes + 8;

// libjpeg's defaults code colour as YCbCr with the chroma halved both ways,
// so an MCU is 16 rows high.
constexpr int kMcuHeight = 16;
// The restart markers run RST0..RST7 and start again.
constexpr int kRestartMarkers = 8;

// The threads worth coding a width × height picture with, a strip each.
inline int CodingThreads(std::int64_t width, std::int64_t height) { return ThreadsFor(3 * width * height); }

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

// ---------------------------------------------------------------- Strips (jpeg_strips.cpp)

// The top row of each of `strips` strips of a picture `height` rows high,
// and `height` after them: multiples of a whole cycle of restart markers
// over whole MCU rows, as equal as they can be.
std::vector<int> StripTops(int height, int strips);

// Joins strips compressed with a restart marker after every MCU row into one
// file; see jpeg_strips.cpp.
void JoinStrips(std::vector<TBlockBytes>& strips, const std::vector<int>& tops, int height, TByteSink& file);

// Decodes `data`, whose headers `info` has read (and whose decompression it
// has started), into `rows` in up to `strips` strips in parallel, and
// returns how many it used; 0, having written rows perhaps, when the file
// does not decode in strips or a strip failed, so that the caller decodes
// it in one pass, which tells what is wrong with it as it always has.
int DecodeInStrips(std::span<const std::uint8_t> data, const jpeg_decompress_struct& info, int strips,
                   const std::vector<std::uint8_t*>& rows);

}  // namespace qb::jpeg
