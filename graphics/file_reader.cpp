/*
 * Copies a picture file's bytes to its decoder from memory, from a descriptor read by position, or
 * from a stream whose first bytes are already in memory. Read takes from the head or the buffer
 * and calls Refill when the position lies outside the buffer. A stream only moves forward, so
 * bytes dropped from its buffer cannot be had again.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "graphics/codecs.h"

namespace qb {
namespace {

[[noreturn]] void RefuseTruncated(const char* format) {
  throw EPictureError(std::string(format) + ": file is truncated");
}

// Call straight after the failed read, while errno still holds its reason.
[[noreturn]] void RefuseUnreadable(const char* format) {
  throw EPictureError(std::string(format) + ": cannot read the file: " + std::strerror(errno));
}

}  // namespace

// A stream's head has already been taken from the descriptor, so its next read starts at
// head.size().
TFileReader::TFileReader(const TFileSource& file, std::size_t buffer_bytes)
    : file_(file), stream_end_(file.head.size()) {
  if (file_.fd >= 0) buffer_.resize(buffer_bytes);
}

void TFileReader::Refill(const char* format) {
  if (file_.stream) return RefillFromStream(format);
  // Large reads land in the buffer a buffer-full at a time, whatever sizes
  // the decoder asks for.
  buffer_start_ = position_;
  buffered_ = 0;
  const std::size_t want = std::size_t(std::min<std::uint64_t>(buffer_.size(), Remaining()));
  while (buffered_ < want) {
    // pread may return fewer bytes than asked, so the loop goes on from position_ + buffered_
    // until want is met.
    const ssize_t n = pread(file_.fd, buffer_.data() + buffered_, want - buffered_, off_t(position_ + buffered_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RefuseUnreadable(format);
    if (n == 0) RefuseTruncated(format);
    buffered_ += std::size_t(n);
  }
}

void TFileReader::RefillFromStream(const char* format) {
  if (position_ < stream_end_)
    throw EPictureError(std::string(format) + ": the file goes back to bytes a stream has passed");
  // Bytes skipped over are read and dropped, a buffer-full at a time.
  while (position_ >= stream_end_) {
    // With a 100-byte head, a 64-byte buffer and position 200, full reads cover 100 to 163, then
    // 164 to 227, which ends the loop.
    const ssize_t n = read(file_.fd, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RefuseUnreadable(format);
    if (n == 0) RefuseTruncated(format);
    buffer_start_ = stream_end_;
    buffered_ = std::size_t(n);
    stream_end_ += std::uint64_t(n);
  }
}

void TFileReader::Read(std::span<std::uint8_t> out, const char* format) {
  if (out.size() > Remaining()) RefuseTruncated(format);
  while (!out.empty()) {
    if (file_.fd < 0 || (file_.stream && position_ < file_.head.size())) {
      // From the bytes held in memory.
      const std::size_t take = std::min(out.size(), std::size_t(file_.head.size() - position_));
      // Without this, an exhausted head would loop forever.
      if (take == 0) RefuseTruncated(format);
      std::memcpy(out.data(), file_.head.data() + position_, take);
      out = out.subspan(take);
      position_ += take;
      continue;
    }
    if (position_ < buffer_start_ || position_ >= buffer_start_ + buffered_) Refill(format);
    const std::size_t offset = std::size_t(position_ - buffer_start_);
    const std::size_t take = std::min(out.size(), buffered_ - offset);
    std::memcpy(out.data(), buffer_.data() + offset, take);
    out = out.subspan(take);
    position_ += take;
  }
}

}  // namespace qb
