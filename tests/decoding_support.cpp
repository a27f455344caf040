/*
 * Runs the decoders on byte arrays and turns the outcome into a string that tests can compare: the
 * exception's text on refusal, a fixed word otherwise. One path decodes from memory into a bitmap
 * whose contents must survive a refusal, the other goes through a temporary file and its
 * descriptor. A small reader of a tab-separated table supplies the suite's file list.
 */
#include "decoding_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <span>
#include <sstream>

#include "graphics/codecs.h"
#include "quibrel/picture_file.h"
#include "test_support.h"

namespace qb::test {

std::optional<std::string> TryDecode(const std::vector<std::uint8_t>& data, TBitmap& bitmap) {
  MakeNoise(bitmap, 5, 3, 7);
  // The 8-bit format lets the check below catch a refusal that reset the format, not just one that
  // touched the pixels.
  bitmap.SetPixelFormat(TPixelFormat::pf8bit);
  TBitmap before;
  before.Assign(bitmap);
  try {
    DecodePicture(data, bitmap);
    return std::nullopt;
  } catch (const EPictureError& e) {
    EXPECT_TRUE(SamePixels(bitmap, before));
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    return e.what();
  }
}

std::string RefusalOf(const std::vector<std::uint8_t>& data) {
  TBitmap bitmap;
  return TryDecode(data, bitmap).value_or("decoded");
}

std::string RefusalOfFile(const std::vector<std::uint8_t>& data) {
  const std::string path = TempPath("refused-picture");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  const int fd = open(path.c_str(), O_RDONLY);
  const TFileSource file{std::span(data).first(std::min(data.size(), kFileHeadBytes)), fd, data.size()};
  std::string outcome = "decoded";
  try {
    TPictureFile picture;
    if (LooksLikePng(data))
      DecodePngFromFile(file, picture);
    else if (!LooksLikeBmp(data) || !DecodeBmpFromFile(file, picture))
      outcome = "not read so";
  } catch (const EPictureError& e) {
    outcome = e.what();
  }
  // Reached after an EPictureError too, since the handler above turns it into the outcome, so
  // neither the descriptor nor the file is left behind.
  close(fd);
  std::remove(path.c_str());
  return outcome;
}

std::vector<TBmpSuiteFile> BmpSuiteFiles() {
  std::ifstream in(DataPath("bmpsuite/files.tsv"));
  std::vector<TBmpSuiteFile> files;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    TBmpSuiteFile f;
    std::getline(fields, f.file, '\t');
    std::getline(fields, f.reference, '\t');
    files.push_back(f);
  }
  return files;
}

}  // namespace qb::test
