// Reading and writing picture files. The content decides the format, never
// the name: BMP is tried first, then JPEG, then PNG.
#pragma once

#include "quibrel/export.h"

#include <cstdint>
#include <span>
#include <string>

#include "quibrel/bitmap.h"
#include "quibrel/errors.h"

namespace qb {

// Pictures larger than this are refused before any pixel memory is
// allocated: at most 65,535 pixels on a side and 150 megapixels in all.
constexpr int kMaxPictureSide = 65535;
constexpr std::uint64_t kMaxPicturePixels = 150'000'000;

enum class TPictureFormat { Bmp, Jpeg, Png };

// Decodes a whole file held in memory into `bitmap` (24-bit rows; its
// PixelFormat reports what the file had). Throws EPictureError; `bitmap` is
// unchanged on failure.
QB_API void DecodePicture(std::span<const std::uint8_t> data, TBitmap& bitmap);

// Reads and decodes the file at `path`. Only a regular file is read (a
// directory, device or FIFO is refused at once, without waiting), and its
// first bytes must show a known format before the rest is read; files over
// 1 GiB are refused unread. Throws EPictureError, whose message gives the
// reason without the file name (the caller knows it).
QB_API void LoadPicture(const std::string& path, TBitmap& bitmap);

// Reads the open descriptor `fd` to its end (a file, a pipe or standard
// input, in blocking mode) and decodes it, with LoadPicture's checks of the
// first bytes and the size. Does not close `fd`.
QB_API void ReadPicture(int fd, TBitmap& bitmap);

// Encodes `bitmap` (24-bit BMP, PNG or baseline JPEG of the given quality
// 1..100) and returns the bytes. Throws EPictureError.
QB_API std::string EncodePicture(const TBitmap& bitmap, TPictureFormat format, int jpeg_quality = 90);

// Throws EPictureError, naming the format and the size, unless a picture of
// width × height can be written in `format`: within the limits above and, for
// JPEG, at most 65,500 pixels on a side.
QB_API void CheckEncodable(TPictureFormat format, std::int64_t width, std::int64_t height);

// The format a file name asks for by its extension, in any case: .bmp, .png,
// .jpg or .jpeg. Throws EPictureError for any other name.
QB_API TPictureFormat PictureFormatOfName(const std::string& path);

// Encodes `bitmap` in the format its name asks for (JPEG at `jpeg_quality`,
// 1..100) and writes it to `path` safely: into a new file beside it, which is
// then renamed into place. An existing file keeps its permission bits, less
// setuid, setgid and sticky. On any failure `path` is left as it was, no
// temporary file remains, and the EPictureError names the file and the
// reason.
QB_API void SavePicture(const std::string& path, const TBitmap& bitmap, int jpeg_quality = 90);

// Makes SIGINT, SIGTERM and SIGHUP first remove the temporary files that
// SavePicture calls are writing, then end the process with the signal's
// usual status. A signal the process ignores stays ignored (as under nohup).
// For programs without handlers of their own for these signals.
QB_API void RemoveTemporaryFilesOnSignals();

// Removes the temporary files that SavePicture calls are writing. Safe to
// call from a signal handler, for programs with handlers of their own.
QB_API void RemoveTemporaryFiles() noexcept;

}  // namespace qb
