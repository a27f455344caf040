#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "graphics/codecs.h"

namespace qb {

TFileReader::TFileReader(const TFileSource& file, std::size_t buffer_bytes) : file_(file) {
  if (file_.fd >= 0) buffer_.resize(buffer_bytes);
}

void TFileReader::Read(std::span<std::uint8_t> out, const char* format) {
  if (out.size() > Remaining()) throw EPictureError(std::string(format) + ": file is truncated");
  if (file_.fd < 0) {
    std::memcpy(out.data(), file_.head.data() + position_, out.size());
    position_ += out.size();
    return;
  }
  while (!out.empty()) {
    if (position_ < buffer_start_ || position_ >= buffer_start_ + buffered_) {
      // Refill from the position: large reads land in the buffer a
      // buffer-full at a time, whatever sizes the decoder asks for.
      buffer_start_ = position_;
      buffered_ = 0;
      const std::size_t want = std::size_t(std::min<std::uint64_t>(buffer_.size(), Remaining()));
      while (buffered_ < want) {
        const ssize_t n = pread(file_.fd, buffer_.data() + buffered_, want - buffered_, off_t(position_ + buffered_));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EPictureError(std::string(format) + ": cannot read the file: " + std::strerror(errno));
        if (n == 0) throw EPictureError(std::string(format) + ": file is truncated");
        buffered_ += std::size_t(n);
      }
    }
    const std::size_t offset = std::size_t(position_ - buffer_start_);
    const std::size_t take = std::min(out.size(), buffered_ - offset);
    std::memcpy(out.data(), buffer_.data() + offset, take);
    out = out.subspan(take);
    position_ += take;
  }
}

}  // namespace qb
