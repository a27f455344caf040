// Format detection, file reading and the size limits shared by the codecs.
#include "quibrel/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "graphics/codecs.h"
#include "graphics/pixel_data.h"

namespace qb {
namespace {

constexpr std::size_t kMaxFileBytes = std::size_t(1) << 30;
// Enough to hold the longest signature, WebP's ("RIFF", a size, "WEBP").
constexpr std::size_t kSignatureBytes = 12;

// The decoders in the order they are tried; those that can decode at a
// reduced scale for a box the caller will shrink the picture into have a
// second way.
struct TDecoder {
  bool (*looks_like)(std::span<const std::uint8_t>);
  void (*decode)(std::span<const std::uint8_t>, TPictureFile&);
  void (*decode_reduced)(std::span<const std::uint8_t>, TPictureFile&, int box_width, int box_height) = nullptr;
};
constexpr TDecoder kDecoders[] = {{LooksLikeBmp, DecodeBmp},
                                  {LooksLikeJpeg, DecodeJpeg, DecodeJpegReduced},
                                  {LooksLikePng, DecodePng},
                                  {LooksLikeWebP, DecodeWebP, DecodeWebPReduced},
                                  {LooksLikeTiff, DecodeTiff},
                                  {LooksLikeGif, DecodeGif},
                                  {LooksLikeHeif, DecodeHeif}};

// The formats the decoders read, in the same order.
constexpr const char* kBmpNames[] = {"bmp"};
constexpr const char* kJpegNames[] = {"jpg", "jpeg", "jpe"};
constexpr const char* kPngNames[] = {"png"};
constexpr const char* kWebPNames[] = {"webp"};
constexpr const char* kTiffNames[] = {"tif", "tiff"};
constexpr const char* kGifNames[] = {"gif"};
constexpr const char* kHeifNames[] = {"heic", "heif", "avif", "hif"};
constexpr TReadableFormat kReadableFormats[] = {{"BMP", kBmpNames},   {"JPEG", kJpegNames}, {"PNG", kPngNames},
                                                {"WebP", kWebPNames}, {"TIFF", kTiffNames}, {"GIF", kGifNames},
                                                {"HEIF", kHeifNames}};
static_assert(std::size(kReadableFormats) == std::size(kDecoders));

// Refuses with the system's reason for the last failed call.
[[noreturn]] void RefuseWithErrno() { throw EPictureError(std::strerror(errno)); }

// Opens a file for reading without waiting: a FIFO without a writer opens at
// once (and is then refused as not a regular file). Closes it when it goes
// out of scope.
class TFile {
 public:
  explicit TFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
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

// The decoder whose signature `data` starts with; nullptr for none.
const TDecoder* DecoderFor(std::span<const std::uint8_t> data) {
  for (const TDecoder& decoder : kDecoders)
    if (decoder.looks_like(data)) return &decoder;
  return nullptr;
}

// Refuses data that starts with no known signature.
[[noreturn]] void RefuseForeign() { throw EPictureError("not a BMP, JPEG, PNG, WebP, TIFF, GIF, HEIF or AVIF picture"); }

// Reads from `fd` onto the end of `bytes` until it holds `want` bytes or the
// input ends, a mebibyte at a time, within the room reserved while there is
// some, so that a file of the size reserved for is read without a move.
void ReadUntil(int fd, PixelBytes& bytes, std::size_t want) {
  constexpr std::size_t kStep = std::size_t(1) << 20;
  while (bytes.size() < want) {
    const std::size_t size = bytes.size();
    const std::size_t room = bytes.capacity() - size;
    bytes.resize(std::min(want, size + (room > 0 ? std::min(room, kStep) : kStep)));
    const ssize_t got = read(fd, bytes.data() + size, bytes.size() - size);
    const int error = errno;
    bytes.resize(size + std::size_t(std::max<ssize_t>(got, 0)));
    if (got < 0 && error == EINTR) continue;
    errno = error;
    if (got < 0) RefuseWithErrno();
    if (got == 0) return;
  }
}

// The first `head_bytes` of `fd` (fewer if it ends sooner), once its first
// bytes showed a known signature. The bytes are held as pixels are, unset
// until read and in huge pages where they are large, which makes reading a
// large file cheaper.
PixelBytes ReadPictureHead(int fd, std::size_t head_bytes) {
  PixelBytes bytes;
  bytes.reserve(head_bytes);
  ReadUntil(fd, bytes, kSignatureBytes);
  if (!DecoderFor(bytes)) RefuseForeign();
  ReadUntil(fd, bytes, head_bytes);
  return bytes;
}

// Reads the rest of `fd` onto `bytes`, reserving room for `expected` bytes
// in all, the size the caller knows of; more than kMaxFileBytes is refused.
void ReadRest(int fd, PixelBytes& bytes, std::size_t expected) {
  bytes.reserve(std::min(expected, kMaxFileBytes) + 1);
  ReadUntil(fd, bytes, kMaxFileBytes + 1);
  if (bytes.size() > kMaxFileBytes) RefuseTooLarge();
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

void CheckQuality(const char* format, int quality) {
  if (quality < 1 || quality > 100)
    throw EPictureError(std::string(format) + ": quality must be 1..100, not " + std::to_string(quality));
}

void CheckPictureSize(const char* format, std::int64_t width, std::int64_t height, std::int64_t max_side) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  const auto refuse = [&](const std::string& reason) { throw EPictureError(std::string(format) + ": " + reason); };
  if (width <= 0 || height <= 0) refuse("empty picture (" + size + ")");
  if (width > max_side || height > max_side)
    refuse("picture of " + size + " is too large (at most " + std::to_string(max_side) + " pixels on a side)");
  if (std::uint64_t(width) * std::uint64_t(height) > kMaxPicturePixels)
    refuse("picture of " + size + " is too large (at most " + std::to_string(kMaxPicturePixels) + " pixels)");
}

std::vector<std::uint8_t*> RowPointers(TBitmap& bitmap) { return RowsOf(bitmap); }

std::vector<std::uint8_t*> ReadOnlyRowPointers(const TBitmap& bitmap) { return RowsOf(bitmap); }

namespace {

// Hands a freshly decoded picture to the caller, turned upright first when
// the options ask for it.
void Deliver(TPictureFile& decoded, const TLoadOptions& options, TPictureFile& picture) {
  if (options.auto_orient) {
    if (TurnsSideways(decoded.orientation)) std::swap(decoded.unreduced_width, decoded.unreduced_height);
    TurnUpright(decoded, decoded.orientation);
    ResetOrientation(decoded);
  }
  picture = std::move(decoded);
}

// Decodes a PNG or an uncompressed BMP, reading the file as the decoder asks
// for it, so that a large file is not held whole beside its picture; false,
// having read nothing more, for other files.
bool DecodeFromFile(const TFileSource& file, TPictureFile& picture) {
  if (LooksLikeBmp(file.head)) return DecodeBmpFromFile(file, picture);
  if (!LooksLikePng(file.head)) return false;
  DecodePngFromFile(file, picture);
  return true;
}

}  // namespace

std::span<const TReadableFormat> ReadableFormats() { return kReadableFormats; }

void DecodePicture(std::span<const std::uint8_t> data, TPictureFile& picture, const TLoadOptions& options) {
  const TDecoder* decoder = DecoderFor(data);
  if (!decoder) RefuseForeign();
  TPictureFile decoded;
  if (options.reduce_to_width > 0 && options.reduce_to_height > 0 && decoder->decode_reduced)
    decoder->decode_reduced(data, decoded, options.reduce_to_width, options.reduce_to_height);
  else
    decoder->decode(data, decoded);
  Deliver(decoded, options, picture);
}

void DecodePicture(std::span<const std::uint8_t> data, TBitmap& bitmap) {
  TPictureFile picture;
  DecodePicture(data, picture);
  bitmap = std::move(picture.bitmap);
}

namespace {

// Reads and decodes the regular file `fd`, `size` bytes read from its start,
// as the decoders that stream ask for it.
void LoadRegularFile(int fd, std::uint64_t size, TPictureFile& picture, const TLoadOptions& options) {
  if (size > kMaxFileBytes) RefuseTooLarge();
  PixelBytes bytes = ReadPictureHead(fd, kFileHeadBytes);
  if (size > bytes.size()) {
    TPictureFile decoded;
    if (DecodeFromFile({bytes, fd, size}, decoded)) return Deliver(decoded, options, picture);
  }
  ReadRest(fd, bytes, std::size_t(size));
  DecodePicture(bytes, picture, options);
}

// Reads and decodes a pipe or another input that is read in order only: an
// uncompressed BMP row by row as it arrives, anything else whole.
void LoadStream(int fd, TPictureFile& picture, const TLoadOptions& options) {
  PixelBytes bytes = ReadPictureHead(fd, kFileHeadBytes);
  if (bytes.size() == kFileHeadBytes && LooksLikeBmp(bytes)) {
    TPictureFile decoded;
    if (DecodeBmpFromFile({bytes, fd, kMaxFileBytes, true}, decoded)) return Deliver(decoded, options, picture);
  }
  ReadRest(fd, bytes, 0);
  DecodePicture(bytes, picture, options);
}

}  // namespace

void ReadPicture(int fd, TPictureFile& picture, const TLoadOptions& options) {
  // A regular file read from its start (standard input redirected from
  // one) streams as a named file does.
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && lseek(fd, 0, SEEK_CUR) == 0)
    return LoadRegularFile(fd, std::uint64_t(status.st_size), picture, options);
  LoadStream(fd, picture, options);
}

void ReadPicture(int fd, TBitmap& bitmap) {
  TPictureFile picture;
  ReadPicture(fd, picture);
  bitmap = std::move(picture.bitmap);
}

void LoadPicture(const std::string& path, TPictureFile& picture, const TLoadOptions& options) {
  const TFile file(path);
  struct stat status {};
  if (fstat(file.Fd(), &status) != 0) RefuseWithErrno();
  if (S_ISDIR(status.st_mode)) throw EPictureError(std::strerror(EISDIR));
  if (!S_ISREG(status.st_mode)) throw EPictureError("not a regular file");
  LoadRegularFile(file.Fd(), std::uint64_t(status.st_size), picture, options);
}

void LoadPicture(const std::string& path, TBitmap& bitmap) {
  TPictureFile picture;
  LoadPicture(path, picture);
  bitmap = std::move(picture.bitmap);
}

void CheckEncodable(TPictureFormat format, std::int64_t width, std::int64_t height) {
  switch (format) {
    case TPictureFormat::Bmp: return CheckPictureSize("BMP", width, height);
    case TPictureFormat::Jpeg: return CheckPictureSize("JPEG", width, height, kMaxJpegSide);
    case TPictureFormat::Png: return CheckPictureSize("PNG", width, height);
    case TPictureFormat::WebP: return CheckPictureSize("WebP", width, height, kMaxWebPSide);
    case TPictureFormat::Tiff: return CheckPictureSize("TIFF", width, height);
    case TPictureFormat::Avif: return CheckPictureSize("AVIF", width, height);
    case TPictureFormat::Heic: return CheckPictureSize("HEIC", width, height);
  }
}

void CheckMetadataEncodable(TPictureFormat format, const TPictureFile& picture, const TSaveOptions& options) {
  const std::size_t icc = picture.icc_profile.size();
  if (format == TPictureFormat::Jpeg && options.keep_metadata && icc > kMaxJpegIccBytes)
    throw EPictureError("JPEG: the ICC profile of " + std::to_string(icc) + " bytes is larger than the " +
                        std::to_string(kMaxJpegIccBytes) + " a JPEG file holds");
}

std::string EncodePicture(const TBitmap& bitmap, TPictureFormat format, int jpeg_quality) {
  TPictureFile picture;
  picture.bitmap.Assign(bitmap);
  TSaveOptions options;
  options.quality = jpeg_quality;
  return EncodePicture(picture, format, options);
}

void EncodePicture(const TPictureFile& picture, TPictureFormat format, const TSaveOptions& options, TByteSink& sink) {
  switch (format) {
    case TPictureFormat::Bmp: return EncodeBmp(picture, sink);
    case TPictureFormat::Jpeg: return EncodeJpeg(picture, options, sink);
    case TPictureFormat::Png: return EncodePng(picture, options, sink);
    case TPictureFormat::WebP: return EncodeWebP(picture, options, sink);
    case TPictureFormat::Tiff: return sink.Write(EncodeTiff(picture, options));
    case TPictureFormat::Avif:
    case TPictureFormat::Heic: return EncodeHeif(picture, format, options, sink);
  }
  throw EPictureError("unknown picture format");
}

std::string EncodePicture(const TPictureFile& picture, TPictureFormat format, const TSaveOptions& options) {
  TStringSink sink;
  EncodePicture(picture, format, options, sink);
  return sink.Take();
}

}  // namespace qb
