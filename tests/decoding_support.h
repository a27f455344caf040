// Decoding fixtures shared by the codec tests: a decode whose refusal is
// checked to leave the bitmap as it was, the reasons the decoders give, and
// the BMP suite's list of files. Checks with googletest, so only its test
// programs take it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quibrel/bitmap.h"

namespace qb::test {

// Decodes `data` into `bitmap`, which starts as noise, and gives the
// refusal's message if there is one; a refusal must leave the bitmap as it
// was (a failed check otherwise).
std::optional<std::string> TryDecode(const std::vector<std::uint8_t>& data, TBitmap& bitmap);
// The refusal's message for `data`, or "decoded", with TryDecode's check.
std::string RefusalOf(const std::vector<std::uint8_t>& data);
// What the decoders that read a file as they go (PNG and BMP) make of `data`
// stored in a file: "decoded", "not read so" for files they leave to the
// others, or the reason they refuse it.
std::string RefusalOfFile(const std::vector<std::uint8_t>& data);

// A file of the BMP suite (data/bmpsuite/files.tsv) and the reference
// picture it decodes to, "-" when there is none.
struct TBmpSuiteFile {
  std::string file, reference;
};
std::vector<TBmpSuiteFile> BmpSuiteFiles();

}  // namespace qb::test
