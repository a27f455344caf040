// What the benchmarks work on: the pictures of both sizes, and one
// representative call of every effect of the `quibrel` tool.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "quibrel/bitmap.h"

namespace qb::bench {

// The files one picture size is measured with.
struct PictureSet {
  std::string label;               // "204x153" or "6000x4000"
  std::filesystem::path photo;     // exact pixels, read by the benchmarks and the peers
  std::filesystem::path cli_photo; // the same photograph, compact, for the tool's memory runs
  std::filesystem::path overlay;   // a second photograph of the same size, blended in
};

// The stored 204 × 153 photograph and its overlay, from demo/pictures.
PictureSet SmallPictures(const std::filesystem::path& source_dir);

// The 6000 × 4000 photograph and overlay, enlarged bilinearly from the stored
// test photographs and kept in `cache_dir`; files already there are reused.
// Throws EPictureError or std::filesystem::filesystem_error.
PictureSet LargePictures(const std::filesystem::path& source_dir, const std::filesystem::path& cache_dir);

// The 64 × 64 frame texture the tiling effects use.
std::filesystem::path TexturePath(const std::filesystem::path& source_dir);

// One effect call as written on the tool's command line.
struct BenchCall {
  std::string effect;  // the name in the effect table
  std::string text;    // NAME or NAME:ARG,ARG,...
};

// The example call of every effect of the table, in table order, with the
// picture set's overlay and the frame texture as bitmap arguments.
std::vector<BenchCall> RepresentativeCalls(const PictureSet& pictures, const std::filesystem::path& texture);

}  // namespace qb::bench
