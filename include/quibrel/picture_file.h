// Reading and writing picture files. The content decides the format, never
// the name: BMP is tried first, then JPEG, PNG, WebP, TIFF, GIF and HEIF
// (HEIC and AVIF).
#pragma once

#include "quibrel/export.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "quibrel/bitmap.h"
#include "quibrel/errors.h"

namespace qb {

// Pictures larger than this are refused before any pixel memory is
// allocated: at most 65,535 pixels on a side and 150 megapixels in all.
constexpr int kMaxPictureSide = 65535;
constexpr std::uint64_t kMaxPicturePixels = 150'000'000;

// The formats pictures are written in (GIF is only read; HEIC is written
// where libheif has an HEVC encoder).
enum class TPictureFormat { Bmp, Jpeg, Png, WebP, Tiff, Avif, Heic };

// A text under a keyword, as PNG's text chunks hold it.
struct TPictureText {
  // 1 to 79 printable Latin-1 bytes as the file stores them ("Author"), no
  // space at either end or two in a row; a text under another is not written.
  std::string keyword;
  std::string text;     // UTF-8
  bool operator==(const TPictureText&) const = default;
};

// A picture as a file holds it: the colour the effects work on, the alpha
// beside it and the metadata that travels with it.
struct TPictureFile {
  // 24-bit rows; PixelFormat reports what the file had. Colour is kept as
  // stored, also where the picture is transparent.
  TBitmap bitmap;
  // Empty when the file has no alpha; else one byte per pixel, row by row
  // from the top-left, 0 transparent to 255 opaque.
  std::vector<std::uint8_t> alpha;
  // The ICC colour profile, or empty.
  std::vector<std::uint8_t> icc_profile;
  // The EXIF data as a TIFF structure (without JPEG's "Exif\0\0"), or
  // empty.
  std::vector<std::uint8_t> exif;
  // The XMP packet (UTF-8 XML), or empty.
  std::vector<std::uint8_t> xmp;
  // The extended XMP packet that JPEG splits over APP1 segments
  // ("http://ns.adobe.com/xmp/extension/"), the one the main packet names in
  // its xmpNote:HasExtendedXMP; or empty.
  std::vector<std::uint8_t> xmp_extended;
  // The IPTC-IIM records (as in JPEG's Photoshop resource 0x0404), or empty.
  std::vector<std::uint8_t> iptc;
  // Text comments, in file order: JPEG's COM markers (their bytes as
  // stored), PNG's texts under the keyword "Comment" (UTF-8).
  std::vector<std::string> comments;
  // PNG's texts under other keywords ("Author", "Title", ...), in file order;
  // its XMP packet is `xmp`.
  std::vector<TPictureText> texts;
  // The EXIF (or TIFF) orientation the pixels are stored in, 1..8; 1 once
  // the loader has turned them upright.
  int orientation = 1;
  // Bits per colour sample in the file (1..16); the bitmap holds 8.
  int file_bits_per_sample = 8;
  // The picture's width and height in the file, turned as the bitmap is:
  // larger than the bitmap's after a reduced decode (TLoadOptions), which
  // ResizePicture sizes from them, so that it comes out as it would from the
  // whole picture.
  int file_width = 0, file_height = 0;
  // What the reader left out of a file it could read, one line each
  // ("JPEG: damaged ICC profile left out").
  std::vector<std::string> warnings;

  bool HasAlpha() const { return !alpha.empty(); }
};

struct TLoadOptions {
  // Turn the picture upright by its orientation (and set every stored EXIF
  // orientation to 1, and XMP's where the picture was turned: XMP's alone
  // turns nothing); false keeps the pixels and the tags as stored.
  bool auto_orient = true;
  // When not 0 × 0, the box (width × height, after turning upright) the
  // caller will shrink the picture into: a decoder that can decode at a
  // reduced scale (JPEG and WebP, by 1/2, 1/4 or 1/8) may return
  // a smaller picture, never smaller than the box in both sides: at least
  // one side stays as large as the box's, so fitting it into the box never
  // enlarges it. 0 × 0 decodes at full size.
  int reduce_to_width = 0, reduce_to_height = 0;
  // Convert the colour from an RGB ICC profile other than sRGB to sRGB
  // (relative colourimetric, through LittleCMS's 8-bit transform) and drop
  // the profile; sRGB, untagged, grey and CMYK pictures stay as they are.
  bool to_srgb = false;
};

// A format the loader reads: its usual name and the name ends of its files
// (without the dot), the usual one first.
struct TReadableFormat {
  const char* name;
  std::span<const char* const> extensions;
};

// Every format LoadPicture and DecodePicture read, in the order they are
// tried.
QB_API std::span<const TReadableFormat> ReadableFormats();

// Decodes a whole file held in memory. Throws EPictureError; `picture` is
// unchanged on failure.
QB_API void DecodePicture(std::span<const std::uint8_t> data, TPictureFile& picture,
                          const TLoadOptions& options = {});

// Decodes into `bitmap` only: upright, colour as stored, alpha and metadata
// dropped.
QB_API void DecodePicture(std::span<const std::uint8_t> data, TBitmap& bitmap);

// Reads and decodes the file at `path`. Only a regular file is read (a
// directory, device or FIFO is refused at once, without waiting), and its
// first bytes must show a known format before the rest is read; files over
// 1 GiB are refused unread. Throws EPictureError, whose message gives the
// reason without the file name (the caller knows it).
QB_API void LoadPicture(const std::string& path, TPictureFile& picture, const TLoadOptions& options = {});
QB_API void LoadPicture(const std::string& path, TBitmap& bitmap);
// Throws EPictureError, with the reason LoadPicture would give, unless
// `path` is a regular file whose first bytes show a format LoadPicture
// reads. Reads only those bytes: for telling pictures from other files
// before any of them is read whole.
QB_API void CheckPictureFile(const std::string& path);

// Reads the open descriptor `fd` to its end (a file, a pipe or standard
// input, in blocking mode) and decodes it, with LoadPicture's checks of the
// first bytes and the size. Does not close `fd`.
QB_API void ReadPicture(int fd, TPictureFile& picture, const TLoadOptions& options = {});
QB_API void ReadPicture(int fd, TBitmap& bitmap);

// Turns the pixels (and the alpha and the file's size) as EXIF orientation `orientation`
// (1..8) says a stored picture must be turned to stand upright: 2 mirrors
// left to right, 3 turns by 180 degrees, 4 turns upside down, 5 transposes,
// 6 turns 90 degrees clockwise, 7 transposes across the other diagonal, 8
// turns 90 degrees anticlockwise. 1 and other values change nothing.
QB_API void TurnUpright(TPictureFile& picture, int orientation);
// Turns a plane of one byte per pixel of a width × height picture, row by
// row from the top-left, as TurnUpright turns pixels.
QB_API void TurnPlane(std::vector<std::uint8_t>& plane, int width, int height, int orientation);

// The picture laid over `background`, as JPEG writes it: each channel
// (colour × alpha + background × (255 − alpha) + 127) / 255. `picture` must
// have alpha.
QB_API void LayOverBackground(const TPictureFile& picture, TColor background, TBitmap& out);

enum class TTiffCompression { None, Deflate, Lzw };

// TSaveOptions::quality when none is given.
constexpr int kDefaultQuality = -1;

struct TSaveOptions {
  // JPEG, lossy WebP, AVIF and HEIC, 1..100; kDefaultQuality is the
  // format's own: 90 for JPEG and WebP, 70 for AVIF and 60 for HEIC, where
  // each is smaller than the JPEG at about its error.
  int quality = kDefaultQuality;
  bool lossless = false;        // WebP, AVIF and HEIC: lossless instead of lossy
  TColor background = clWhite;  // under transparent pixels in formats without alpha (JPEG)
  TTiffCompression tiff_compression = TTiffCompression::Deflate;
  bool keep_metadata = true;    // write the metadata where the format holds it
  // Told, in one line, what an encoder gave up to write the picture at all:
  // lossy WebP's 4 x 4 prediction modes when the picture's modes outgrow its
  // first partition. May be empty.
  std::function<void(const std::string&)> notice = nullptr;
};

// One line for each thing of `picture` that writing it in `format` loses:
// the metadata the format cannot hold or has too little room for (when
// `options.keep_metadata` is false, only an RGB profile other than sRGB,
// as the colours will look different without it: TLoadOptions::to_srgb
// converts them), samples deeper than 8 bits, and transparency in JPEG.
// Empty when nothing is lost.
QB_API std::vector<std::string> LossesOnSave(const TPictureFile& picture, TPictureFormat format,
                                             const TSaveOptions& options);

// Encodes `bitmap` in `format` (BMP, PNG, JPEG, WebP or TIFF; JPEG and lossy
// WebP of the given quality 1..100), as EncodePicture of a picture without
// alpha or metadata does, and returns the bytes. Throws EPictureError.
QB_API std::string EncodePicture(const TBitmap& bitmap, TPictureFormat format, int jpeg_quality = 90);

// Throws EPictureError, naming the format and the size, unless a picture of
// width × height can be written in `format`: within the limits above and, for
// JPEG, at most 65,500 pixels on a side.
QB_API void CheckEncodable(TPictureFormat format, std::int64_t width, std::int64_t height);

// Throws EPictureError unless `format` holds the metadata of `picture` that
// `options` keep: JPEG holds an ICC profile of at most 16,707,345 bytes (255
// markers of 65,519).
QB_API void CheckMetadataEncodable(TPictureFormat format, const TPictureFile& picture, const TSaveOptions& options);

// Encodes a picture with its alpha and metadata: alpha is written to PNG,
// WebP, TIFF and BMP (32 bits), and JPEG gets the picture laid over the
// background colour. JPEG carries the ICC profile, EXIF, XMP, IPTC and
// comments; PNG the ICC profile, EXIF, XMP, comments and texts; WebP, AVIF
// and HEIC the ICC profile, EXIF and XMP; TIFF the ICC profile, EXIF, XMP
// and IPTC; BMP none (LossesOnSave tells what is dropped). EXIF is written
// without its thumbnail, its pixel size that of the picture written. Throws
// EPictureError.
QB_API std::string EncodePicture(const TPictureFile& picture, TPictureFormat format, const TSaveOptions& options = {});

// The format a file name asks for by its extension, in any case: .bmp, .png,
// .jpg, .jpeg, .webp, .tif, .tiff, .avif, .heic or .heif. Throws EPictureError for any other name.
QB_API TPictureFormat PictureFormatOfName(const std::string& path);

// Encodes `bitmap` (or the picture with its alpha and metadata, as
// EncodePicture does) in the format its name asks for and writes it to
// `path` safely: into a new file beside it, which is then renamed into
// place. An existing file keeps its permission bits, less setuid, setgid and
// sticky, and is replaced only once the new file is synced to the disk. The
// bytes go to the file as the encoder makes them. On any failure `path` is left as it was, no temporary file
// remains, and the EPictureError names the file and the reason.
QB_API void SavePicture(const std::string& path, const TBitmap& bitmap, int jpeg_quality = 90);
QB_API void SavePicture(const std::string& path, const TPictureFile& picture, const TSaveOptions& options = {});

// Makes SIGINT, SIGTERM and SIGHUP first remove the temporary files that
// SavePicture calls are writing, then end the process with the signal's
// usual status. A signal the process ignores stays ignored (as under nohup).
// For programs without handlers of their own for these signals.
QB_API void RemoveTemporaryFilesOnSignals();

// Removes the temporary files that SavePicture calls are writing. Safe to
// call from a signal handler, for programs with handlers of their own.
QB_API void RemoveTemporaryFiles() noexcept;

}  // namespace qb
