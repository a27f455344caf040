// The codecs behind picture_file.h. Each decoder reads a whole file held in
// memory into a fresh picture (bitmap, alpha, metadata and the stored
// orientation, never turned) and throws EPictureError, its message starting
// with the format's name; each encoder returns the file's bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quibrel/picture_file.h"

namespace qb {

// Whether the data starts with the format's signature.
bool LooksLikeBmp(std::span<const std::uint8_t> data);
bool LooksLikeJpeg(std::span<const std::uint8_t> data);
bool LooksLikePng(std::span<const std::uint8_t> data);
bool LooksLikeWebP(std::span<const std::uint8_t> data);
bool LooksLikeTiff(std::span<const std::uint8_t> data);
bool LooksLikeGif(std::span<const std::uint8_t> data);
// An ISO base media file whose major brand names a HEIF still picture or a
// HEIF image sequence (read by its primary still image).
bool LooksLikeHeif(std::span<const std::uint8_t> data);

void DecodeBmp(std::span<const std::uint8_t> data, TPictureFile& picture);
void DecodeJpeg(std::span<const std::uint8_t> data, TPictureFile& picture);
void DecodePng(std::span<const std::uint8_t> data, TPictureFile& picture);
// Decodes a PNG through libpng alone, also the 8-bit RGB and RGBA files whose
// image data DecodePng reads whole: the plain reference it must agree with.
void DecodePngReference(std::span<const std::uint8_t> data, TPictureFile& picture);
void DecodeWebP(std::span<const std::uint8_t> data, TPictureFile& picture);
void DecodeTiff(std::span<const std::uint8_t> data, TPictureFile& picture);
void DecodeGif(std::span<const std::uint8_t> data, TPictureFile& picture);
void DecodeHeif(std::span<const std::uint8_t> data, TPictureFile& picture);

// A picture file as a decoder that reads it front to back sees it: its
// first bytes, read already, and the open file the rest comes from as the
// decoder asks, so that a large file is never held whole. A file held in
// memory has all of its bytes in `head` and no `fd`. A stream (a pipe) is
// read in order only, from where `head` ends; its `size` is the most it
// may hold, its true length found only at its end.
struct TFileSource {
  std::span<const std::uint8_t> head;
  int fd = -1;
  std::uint64_t size = 0;
  bool stream = false;
};
// How many of a file's first bytes the loader reads before it chooses a
// decoder: enough for everything a BMP can have before its pixel data.
constexpr std::size_t kFileHeadBytes = 4096;

// Reads a TFileSource in order through a buffer of `buffer_bytes`, or
// straight from memory. A stream is only ever read forwards.
class TFileReader {
 public:
  TFileReader(const TFileSource& file, std::size_t buffer_bytes);
  std::uint64_t Position() const { return position_; }
  std::uint64_t Remaining() const { return file_.size - position_; }
  // Moves to `at`, which may lie ahead of or behind the position (in a
  // stream, not behind what was read already).
  void Seek(std::uint64_t at) { position_ = at; }
  // Copies the next out.size() bytes into `out`; throws EPictureError,
  // starting with `format`, when the file ends first or cannot be read.
  void Read(std::span<std::uint8_t> out, const char* format);

 private:
  // Fills the buffer with the bytes from the position on.
  void Refill(const char* format);
  // Fills the buffer with the stream's next bytes, up to the position.
  void RefillFromStream(const char* format);
  TFileSource file_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t buffer_start_ = 0;  // the file offset of buffer_[0]
  std::size_t buffered_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t stream_end_ = 0;  // how far a stream has been read
};

// Decodes an uncompressed BMP, reading its rows as they are needed; false,
// having read nothing, for an RLE one, which needs DecodeBmp.
bool DecodeBmpFromFile(const TFileSource& file, TPictureFile& picture);
// Decodes a PNG, reading it as libpng asks for it.
void DecodePngFromFile(const TFileSource& file, TPictureFile& picture);

// Where an encoder puts a file's bytes as it makes them: onto the end of a
// string, or through to an open file, so that a large file need not be held
// whole in memory before it is written.
class TByteSink {
 public:
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  void Write(std::string_view bytes) {
    Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }

 protected:
  ~TByteSink() = default;
};

class TStringSink final : public TByteSink {
 public:
  using TByteSink::Write;
  void Write(std::span<const std::uint8_t> bytes) override { bytes_.append(bytes.begin(), bytes.end()); }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// DecodeJpeg decodes a large baseline file whose restart intervals start on
// MCU rows (as EncodeJpeg writes them) in strips in parallel, one per
// thread, to the same pixels as in one pass. This decodes in up to `strips`
// strips (0: as DecodeJpeg does) and returns how many it used: 1 for a file
// decoded in one pass, the reference, as every file with `strips` 1 is.
int DecodeJpegInStrips(std::span<const std::uint8_t> data, TPictureFile& picture, int strips);
// The largest of the reductions 1/2, 1/4 and 1/8 (rounding up) after which
// a picture stored width × height still has a side not smaller than the
// box's (0 × 0: no box), judged turned upright by `picture.orientation`, so
// that shrinking it into the box never enlarges it; 1 for none.
int ReductionForBox(const TPictureFile& picture, int width, int height, int box_width, int box_height);
// Whether EXIF orientation `orientation` turns the picture on its side
// (5..8: width and height swap).
bool TurnsSideways(int orientation);
// Decode a JPEG or a WebP at the size ReductionForBox gives for the box
// (judged upright, by the EXIF orientation).
void DecodeJpegReduced(std::span<const std::uint8_t> data, TPictureFile& picture, int box_width, int box_height);
void DecodeWebPReduced(std::span<const std::uint8_t> data, TPictureFile& picture, int box_width, int box_height);

// The encoders refuse bitmaps that CheckPictureSize refuses: the files they
// write are files the decoders read. Each writes what of the picture its
// format holds (BMP, PNG, WebP and TIFF the alpha; the metadata only when
// `options.keep_metadata`); JPEG lays a picture with alpha over
// `options.background`.
void EncodeBmp(const TPictureFile& picture, TByteSink& sink);
void EncodeJpeg(const TPictureFile& picture, const TSaveOptions& options, TByteSink& sink);
void EncodePng(const TPictureFile& picture, const TSaveOptions& options, TByteSink& sink);
void EncodeWebP(const TPictureFile& picture, const TSaveOptions& options, TByteSink& sink);
std::string EncodeTiff(const TPictureFile& picture, const TSaveOptions& options);
// AVIF or HEIC, by `format`.
void EncodeHeif(const TPictureFile& picture, TPictureFormat format, const TSaveOptions& options, TByteSink& sink);

// Writes `picture` in `format` into `sink`.
void EncodePicture(const TPictureFile& picture, TPictureFormat format, const TSaveOptions& options, TByteSink& sink);

// EncodePng writes the image data as strips of rows filtered and deflated in
// parallel and joined into one zlib stream; EncodePngStrips does the same
// with strips of `strip_rows` rows (a strip as high as the picture makes one
// plain stream). EncodePngReference is libpng's own writer, the plain
// reference the others must agree with pixel for pixel.
std::string EncodePngStrips(const TPictureFile& picture, const TSaveOptions& options, int strip_rows);
std::string EncodePngReference(const TPictureFile& picture, const TSaveOptions& options);

// The JPEG encoder's two ways, which give the same DCT coefficients and so
// decode to the same pixels: the reference compresses the picture in one
// pass; the fast one compresses `strips` horizontal strips (fewer on short
// pictures) in parallel, with a restart marker after every MCU row, and
// joins them. Its bytes are the same whatever the number of strips.
// EncodeJpeg takes the fast way, one strip per thread on large pictures.
std::string EncodeJpegInOnePass(const TPictureFile& picture, const TSaveOptions& options);
std::string EncodeJpegInStrips(const TPictureFile& picture, const TSaveOptions& options, int strips);

// The longest side libjpeg writes (its JPEG_MAX_DIMENSION).
constexpr std::int64_t kMaxJpegSide = 65500;
// The largest ICC profile JPEG holds: 255 APP2 markers of 65,519 bytes.
constexpr std::size_t kMaxJpegIccBytes = 255 * 65519;
// The longest side libwebp writes (its WEBP_MAX_DIMENSION).
constexpr std::int64_t kMaxWebPSide = 16383;

// The lossy encoder's quality: `quality` (1..100), or `default_quality` for
// kDefaultQuality. Refuses others, naming `format`.
int QualityOf(const char* format, int quality, int default_quality);
// Throws EPictureError, naming `format` and the size, unless a
// width × height picture is non-empty and within `max_side` and
// kMaxPicturePixels.
void CheckPictureSize(const char* format, std::int64_t width, std::int64_t height,
                      std::int64_t max_side = kMaxPictureSide);

// The addresses of the bitmap's rows, top first, for libraries that take an
// array of rows.
std::vector<std::uint8_t*> RowPointers(TBitmap& bitmap);
// The same for encoders: libjpeg and libpng take non-const rows but only
// read them.
std::vector<std::uint8_t*> ReadOnlyRowPointers(const TBitmap& bitmap);

// Fills `picture.alpha` and the bitmap's rows from interleaved
// blue-green-red-alpha rows of `stride` bytes; the bitmap has its size.
void SplitBgra(const std::uint8_t* bgra, std::size_t stride, TPictureFile& picture);
// The picture's rows as interleaved blue-green-red-alpha, packed.
std::vector<std::uint8_t> JoinBgra(const TPictureFile& picture);

// EXIF data (a TIFF structure): its orientation, that of the first IFD's
// first orientation entry, 1 when it states none or an invalid one; and the
// data with every orientation entry of the first IFD set to 1.
int ExifOrientation(std::span<const std::uint8_t> exif);
void ResetExifOrientation(std::vector<std::uint8_t>& exif);
// The picture's EXIF data as the encoders write it: without its thumbnail,
// the link to it cut and its bytes gone (the picture written is no longer
// the one the thumbnail shows), and PixelXDimension and PixelYDimension
// stating the size of the picture written.
std::vector<std::uint8_t> ExifToWrite(const TPictureFile& picture);
// Sets an XMP packet's tiff:Orientation to 1 where it states 1..8, in
// every form: an attribute or an element, with any prefix bound to the tiff
// namespace; leaves every other byte as it is.
void ResetXmpOrientation(std::vector<std::uint8_t>& xmp);
// Once the picture's pixels stand upright: sets its EXIF orientation and
// `orientation` to 1, and its XMP orientation too where the pixels were
// turned (an XMP orientation alone turns nothing, and is left as found).
void ResetOrientation(TPictureFile& picture);

// EXIF data made of a TIFF file's own: the first IFD's tags that describe
// the photograph (make, model, date, orientation, ...) and the EXIF and GPS
// directories it points to, copied with their values; empty when it has
// none of them but the orientation.
std::vector<std::uint8_t> ExifOfTiffFile(std::span<const std::uint8_t> file);
// Adds those of `exif` to a TIFF file of one image, of the same byte order
// (else it is left as it is): a new first IFD at its end holds the file's
// own entries and the photograph's, pointing to copies of the directories.
void AddExifToTiffFile(std::string& file, std::span<const std::uint8_t> exif);
bool ExifIsBigEndian(std::span<const std::uint8_t> exif);

// The GUID (32 hexadecimal digits) by which an XMP packet names its extended
// packet (xmpNote:HasExtendedXMP, as an attribute or an element); empty for
// none.
std::string ExtendedXmpGuid(std::span<const std::uint8_t> xmp);

// Photoshop's image resources as JPEG's APP13 segment holds them
// ("Photoshop 3.0\0", then "8BIM" blocks): the IPTC records of resource
// 0x0404, empty when there are none or the resources are damaged; and the
// segment holding `iptc` alone.
std::vector<std::uint8_t> IptcOfPhotoshopResources(std::span<const std::uint8_t> segment);
std::vector<std::uint8_t> PhotoshopResourcesOfIptc(std::span<const std::uint8_t> iptc);

// What one picture file format holds of the metadata, and the most bytes of
// each piece it holds (0 for none).
struct TMetadataRoom {
  std::size_t icc = 0, exif = 0, xmp = 0, iptc = 0, comment = 0;
  std::size_t text = 0;          // a text under a keyword (TPictureFile::texts)
  std::size_t xmp_extended = 0;  // the extended XMP packet
};
TMetadataRoom MetadataRoomOf(TPictureFormat format);
// ICC profiles (colour_profile.cpp), through LittleCMS: whether `icc` is an
// RGB profile other than sRGB (one LittleCMS reads, whose colours differ
// from sRGB's); its description ("Adobe RGB (1998)"), empty for none; and
// the picture's colour converted from such a profile to sRGB, relative
// colourimetric, the profile then dropped: false, the picture unchanged,
// for any other.
bool IsOtherRgbProfile(std::span<const std::uint8_t> icc);
std::string ProfileDescription(std::span<const std::uint8_t> icc);
bool ConvertToSrgb(TPictureFile& picture);

// One sentence, made from MetadataRoomOf, of the metadata each written
// format holds, for the tool's documentation.
std::string MetadataWrittenText();

}  // namespace qb
