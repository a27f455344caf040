// Format detection, file reading and the size limits shared by the codecs.
#include "quibrel/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "graphics/codecs.h"

namespace qb {
namespace {

constexpr std::uint64_t kMaxFileBytes = std::uint64_t(1) << 30;

// The decoders in the order they are tried.
struct TDecoder {
  bool (*looks_like)(std::span<const std::uint8_t>);
  void (*decode)(std::span<const std::uint8_t>, TPictureFile&);
};
constexpr TDecoder kDecoders[] = {{LooksLikeBmp, DecodeBmp},   {LooksLikeJpeg, DecodeJpeg}, {LooksLikePng, DecodePng},
                                  {LooksLikeWebP, DecodeWebP}, {LooksLikeTiff, DecodeTiff}, {LooksLikeGif, DecodeGif}};

// Refuses with the system's reason for the last failed call.
[[noreturn]] void RefuseWithErrno() { throw EPictureError(std::strerror(errno)); }

// Closes a file descriptor when it goes out of scope.
class TFile {
 public:
  explicit TFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) RefuseWithErrno();
  }
  ~TFile() { close(fd_); }
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// Refuses a file over kMaxFileBytes.
[[noreturn]] void RefuseTooLarge() { throw EPictureError("file is larger than 1 GiB"); }

// The whole file at `path`; files over kMaxFileBytes are refused.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  const TFile file(path);
  struct stat status {};
  if (fstat(file.Fd(), &status) != 0) RefuseWithErrno();
  if (S_ISREG(status.st_mode) && std::uint64_t(status.st_size) > kMaxFileBytes) RefuseTooLarge();
  std::vector<std::uint8_t> bytes;
  std::size_t size = 0;
  for (;;) {
    bytes.resize(size + (std::size_t(1) << 20));
    const ssize_t got = read(file.Fd(), bytes.data() + size, bytes.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RefuseWithErrno();
    if (got == 0) break;
    size += std::size_t(got);
    if (size > kMaxFileBytes) RefuseTooLarge();
  }
  bytes.resize(size);
  return bytes;
}

// The row addresses of a bitmap, top first; those of a const bitmap are
// only read through.
template <class Bitmap>
std::vector<std::uint8_t*> RowsOf(Bitmap& bitmap) {
  std::vector<std::uint8_t*> rows(std::size_t(bitmap.Height()));
  for (int y = 0; y < bitmap.Height(); ++y) rows[std::size_t(y)] = const_cast<std::uint8_t*>(bitmap.ScanLine(y));
  return rows;
}

}  // namespace

void CheckPictureSize(const char* format, std::int64_t width, std::int64_t height) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  const auto refuse = [&](const std::string& reason) { throw EPictureError(std::string(format) + ": " + reason); };
  if (width <= 0 || height <= 0) refuse("empty picture (" + size + ")");
  if (width > kMaxPictureSide || height > kMaxPictureSide)
    refuse("picture of " + size + " is too large (at most " + std::to_string(kMaxPictureSide) + " pixels on a side)");
  if (std::uint64_t(width) * std::uint64_t(height) > kMaxPicturePixels)
    refuse("picture of " + size + " is too large (at most " + std::to_string(kMaxPicturePixels) + " pixels)");
}

std::vector<std::uint8_t*> RowPointers(TBitmap& bitmap) { return RowsOf(bitmap); }

std::vector<std::uint8_t*> ReadOnlyRowPointers(const TBitmap& bitmap) { return RowsOf(bitmap); }

void DecodePicture(std::span<const std::uint8_t> data, TPictureFile& picture, const TLoadOptions& options) {
  for (const TDecoder& decoder : kDecoders) {
    if (!decoder.looks_like(data)) continue;
    TPictureFile decoded;
    decoder.decode(data, decoded);
    if (options.auto_orient) {
      TurnUpright(decoded, decoded.orientation);
      ResetExifOrientation(decoded.exif);
      decoded.orientation = 1;
    }
    picture = std::move(decoded);
    return;
  }
  throw EPictureError("not a BMP, JPEG, PNG, WebP, TIFF or GIF picture");
}

void DecodePicture(std::span<const std::uint8_t> data, TBitmap& bitmap) {
  TPictureFile picture;
  DecodePicture(data, picture);
  bitmap = std::move(picture.bitmap);
}

void LoadPicture(const std::string& path, TPictureFile& picture, const TLoadOptions& options) {
  DecodePicture(ReadFile(path), picture, options);
}

void LoadPicture(const std::string& path, TBitmap& bitmap) { DecodePicture(ReadFile(path), bitmap); }

std::string EncodePicture(const TBitmap& bitmap, TPictureFormat format, int jpeg_quality) {
  TPictureFile picture;
  picture.bitmap.Assign(bitmap);
  TSaveOptions options;
  options.quality = jpeg_quality;
  return EncodePicture(picture, format, options);
}

std::string EncodePicture(const TPictureFile& picture, TPictureFormat format, const TSaveOptions& options) {
  switch (format) {
    case TPictureFormat::Bmp: return EncodeBmp(picture);
    case TPictureFormat::Jpeg: return EncodeJpeg(picture, options);
    case TPictureFormat::Png: return EncodePng(picture, options);
    case TPictureFormat::WebP: return EncodeWebP(picture, options);
    case TPictureFormat::Tiff: return EncodeTiff(picture, options);
  }
  throw EPictureError("unknown picture format");
}

}  // namespace qb
