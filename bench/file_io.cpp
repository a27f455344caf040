// Reads or writes one picture file, alone, as the `quibrel` tool does (the
// public LoadPicture and SavePicture with their default options), against a
// raw dump of the pixels on a fast file system: so that bench/whole_run.py
// can time a file's read without its write and its write without its read,
// beside `vips copy` through the vips native format.
//
//   quibrel-file-io read PICTURE RAW   decode PICTURE, dump its pixels to RAW
//   quibrel-file-io write RAW PICTURE  load RAW, encode PICTURE (format by name)
//
// RAW is the bitmap as it lies in memory: a line "QBRAW WIDTH HEIGHT\n", then
// the rows from the top, three bytes (blue, green, red) per pixel, unpadded.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "quibrel/bitmap.h"
#include "quibrel/picture_file.h"

namespace {

using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

FileHandle Open(const std::string& path, const char* mode) {
  FileHandle file(std::fopen(path.c_str(), mode), &std::fclose);
  if (!file) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  return file;
}

void DumpPixels(const qb::TBitmap& bitmap, const std::string& path) {
  FileHandle file = Open(path, "wb");
  std::fprintf(file.get(), "QBRAW %d %d\n", bitmap.Width(), bitmap.Height());
  const std::size_t row_bytes = std::size_t(bitmap.Width()) * 3;
  for (int y = 0; y < bitmap.Height(); ++y)
    if (std::fwrite(bitmap.ScanLine(y), 1, row_bytes, file.get()) != row_bytes)
      throw std::runtime_error("cannot write " + path);
  if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + path);
}

void LoadPixels(const std::string& path, qb::TBitmap& bitmap) {
  FileHandle file = Open(path, "rb");
  int width = 0, height = 0;
  if (std::fscanf(file.get(), "QBRAW %d %d", &width, &height) != 2 || std::fgetc(file.get()) != '\n')
    throw std::runtime_error(path + " is not a raw dump");
  bitmap.SetPixelFormat(qb::TPixelFormat::pf24bit);
  bitmap.SetSize(width, height);
  const std::size_t row_bytes = std::size_t(width) * 3;
  for (int y = 0; y < height; ++y)
    if (std::fread(bitmap.ScanLine(y), 1, row_bytes, file.get()) != row_bytes)
      throw std::runtime_error(path + " ends early");
}

int Usage() {
  std::fputs("usage: quibrel-file-io read PICTURE RAW | write RAW PICTURE\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string command = argv[1];
  try {
    qb::TPictureFile picture;
    if (command == "read") {
      qb::LoadPicture(argv[2], picture);
      DumpPixels(picture.bitmap, argv[3]);
    } else if (command == "write") {
      LoadPixels(argv[2], picture.bitmap);
      qb::SavePicture(argv[3], picture);
    } else {
      return Usage();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quibrel-file-io: %s\n", e.what());
    return 1;
  }
  return 0;
}
