// Small fixtures shared by the tests: bitmaps from literal pixels, byte
// comparison and the paths of the stored test pictures.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "quibrel/bitmap.h"
#include "quibrel/picture_file.h"

namespace qb::test {

// A width × height bitmap whose every channel holds the given gray values,
// row by row from the top-left.
void MakeGray(TBitmap& bitmap, int width, int height, std::initializer_list<int> values);
// A bitmap of one colour.
void MakeSolid(TBitmap& bitmap, int width, int height, TColor color);
// A bitmap of reproducible pseudo-random bytes (not drawn from the
// component's generator).
void MakeNoise(TBitmap& bitmap, int width, int height, std::uint32_t seed);

// One channel (0 blue, 1 green, 2 red) of every pixel, row by row.
std::vector<int> Channel(const TBitmap& bitmap, int channel);
// All bytes, row by row.
std::vector<std::uint8_t> Bytes(const TBitmap& bitmap);
bool SamePixels(const TBitmap& a, const TBitmap& b);

// EXIF data (a TIFF structure) whose first IFD holds the orientation and a
// second entry after it, in either byte order.
std::vector<std::uint8_t> MakeExif(int orientation, bool big_endian);
// `jpeg` with an APP1 segment holding `exif` right after its SOI marker.
std::vector<std::uint8_t> WithExif(const std::vector<std::uint8_t>& jpeg, const std::vector<std::uint8_t>& exif);
// A well-formed RGB display profile of 400 bytes.
std::vector<std::uint8_t> MakeIccProfile();
// An Adobe RGB (1998) profile made by LittleCMS: its primaries, D65 white
// and a gamma of 563/256, described as "Adobe RGB (1998)".
std::vector<std::uint8_t> MakeAdobeRgbProfile();

// A file's bytes, and a text's bytes.
std::vector<std::uint8_t> ReadBytes(const std::string& path);
std::vector<std::uint8_t> AsBytes(const std::string& text);
// The picture a file held in memory decodes to.
TPictureFile Decoded(const std::vector<std::uint8_t>& data, const TLoadOptions& options = {});

std::string DataPath(const std::string& relative);
// A path in the temporary folder that no other test process uses at the
// same time (ctest runs the tests of one binary side by side).
std::string TempPath(const std::string& name);
std::string StoredPicturePath(const std::string& name);

}  // namespace qb::test
