// What a picture file holds beside the colour: the alpha plane (split from
// and joined to interleaved rows, or laid over a background), the turning
// of a stored picture upright and the orientation tag of its EXIF data.
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "graphics/codecs.h"

namespace qb {
namespace {

// How an EXIF orientation is undone: output pixel (x, y) comes from stored
// pixel (u, v) = transpose ? (y, x) : (x, y), each axis then mirrored when
// its flag is set.
struct TTurn {
  bool transpose, flip_x, flip_y;
};
constexpr TTurn kTurns[9] = {{false, false, false}, {false, false, false}, {false, true, false},
                             {false, true, true},   {false, false, true},  {true, false, false},
                             {true, false, true},   {true, true, true},    {true, true, false}};

// Copies a width × height picture of `Bytes`-byte pixels turned by `turn`;
// `source(y)` and `target(y)` give the rows. Turns that keep rows as rows
// copy or reverse whole rows; the others gather a column into each row.
template <std::size_t Bytes, class Source, class Target>
void CopyTurned(const TTurn& turn, int width, int height, Source source, Target target) {
  const int out_width = turn.transpose ? height : width, out_height = turn.transpose ? width : height;
  for (int y = 0; y < out_height; ++y) {
    std::uint8_t* out = target(y);
    if (!turn.transpose && !turn.flip_x) {
      std::memcpy(out, source(turn.flip_y ? height - 1 - y : y), Bytes * std::size_t(width));
      continue;
    }
    for (int x = 0; x < out_width; ++x) {
      const int u = turn.transpose ? y : x, v = turn.transpose ? x : y;
      const int sx = turn.flip_x ? width - 1 - u : u, sy = turn.flip_y ? height - 1 - v : v;
      std::memcpy(out + Bytes * std::size_t(x), source(sy) + Bytes * std::size_t(sx), Bytes);
    }
  }
}

// Reads the 16- or 32-bit integer at `at` in the byte order of a TIFF
// structure; the caller has checked the bounds.
std::uint32_t ReadTiffInteger(std::span<const std::uint8_t> data, std::size_t at, int bytes, bool big_endian) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint32_t(data[at + std::size_t(i)]) << (8 * (big_endian ? bytes - 1 - i : i));
  return value;
}

// Where the value of the first IFD's orientation entry (tag 0x0112, one
// SHORT) lies in `exif`, with the structure's byte order.
struct TOrientationTag {
  std::size_t at;
  bool big_endian;
};
std::optional<TOrientationTag> FindOrientation(std::span<const std::uint8_t> exif) {
  if (exif.size() < 8) return std::nullopt;
  const bool big_endian = exif[0] == 'M' && exif[1] == 'M';
  if (!big_endian && !(exif[0] == 'I' && exif[1] == 'I')) return std::nullopt;
  if (ReadTiffInteger(exif, 2, 2, big_endian) != 42) return std::nullopt;
  const std::uint64_t ifd = ReadTiffInteger(exif, 4, 4, big_endian);
  if (ifd + 2 > exif.size()) return std::nullopt;
  const std::uint32_t entries = ReadTiffInteger(exif, std::size_t(ifd), 2, big_endian);
  for (std::uint64_t i = 0, at = ifd + 2; i < entries && at + 12 <= exif.size(); ++i, at += 12) {
    const std::size_t entry = std::size_t(at);
    if (ReadTiffInteger(exif, entry, 2, big_endian) != 0x0112) continue;
    const bool one_short =
        ReadTiffInteger(exif, entry + 2, 2, big_endian) == 3 && ReadTiffInteger(exif, entry + 4, 4, big_endian) == 1;
    if (!one_short) return std::nullopt;
    return TOrientationTag{entry + 8, big_endian};
  }
  return std::nullopt;
}

// Where the first IFD's link to the next (EXIF's thumbnail) lies in `exif`.
std::optional<std::size_t> NextIfdLink(std::span<const std::uint8_t> exif) {
  if (exif.size() < 8) return std::nullopt;
  const bool big_endian = exif[0] == 'M' && exif[1] == 'M';
  if (!big_endian && !(exif[0] == 'I' && exif[1] == 'I')) return std::nullopt;
  const std::uint64_t ifd = ReadTiffInteger(exif, 4, 4, big_endian);
  if (ifd + 2 > exif.size()) return std::nullopt;
  const std::uint64_t link = ifd + 2 + 12 * std::uint64_t(ReadTiffInteger(exif, std::size_t(ifd), 2, big_endian));
  if (link + 4 > exif.size()) return std::nullopt;
  return std::size_t(link);
}

}  // namespace

void SplitBgra(const std::uint8_t* bgra, std::size_t stride, TPictureFile& picture) {
  TBitmap& bitmap = picture.bitmap;
  const std::size_t width = std::size_t(bitmap.Width());
  picture.alpha.resize(width * std::size_t(bitmap.Height()));
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* in = bgra + stride * std::size_t(y);
    std::uint8_t* out = bitmap.ScanLine(y);
    std::uint8_t* alpha = &picture.alpha[width * std::size_t(y)];
    for (std::size_t x = 0; x < width; ++x, in += 4, out += 3) {
      std::memcpy(out, in, 3);
      alpha[x] = in[3];
    }
  }
}

std::vector<std::uint8_t> JoinBgra(const TPictureFile& picture) {
  const TBitmap& bitmap = picture.bitmap;
  const std::size_t width = std::size_t(bitmap.Width());
  std::vector<std::uint8_t> bgra(4 * width * std::size_t(bitmap.Height()));
  std::uint8_t* out = bgra.data();
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* in = bitmap.ScanLine(y);
    const std::uint8_t* alpha = &picture.alpha[width * std::size_t(y)];
    for (std::size_t x = 0; x < width; ++x, in += 3, out += 4) {
      std::memcpy(out, in, 3);
      out[3] = alpha[x];
    }
  }
  return bgra;
}

void LayOverBackground(const TPictureFile& picture, TColor background, TBitmap& out) {
  const TBitmap& bitmap = picture.bitmap;
  out.SetSize(bitmap.Width(), bitmap.Height());
  out.SetPixelFormat(bitmap.PixelFormat());
  const std::uint8_t under[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
  const std::size_t width = std::size_t(bitmap.Width());
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* in = bitmap.ScanLine(y);
    const std::uint8_t* alpha = &picture.alpha[width * std::size_t(y)];
    std::uint8_t* row = out.ScanLine(y);
    for (std::size_t i = 0; i < 3 * width; ++i) {
      const unsigned a = alpha[i / 3];
      row[i] = std::uint8_t((in[i] * a + under[i % 3] * (255 - a) + 127) / 255);
    }
  }
}

void TurnUpright(TPictureFile& picture, int orientation) {
  if (orientation < 2 || orientation > 8) return;
  const TTurn& turn = kTurns[orientation];
  const TBitmap& stored = picture.bitmap;
  const int width = stored.Width(), height = stored.Height();
  TBitmap turned;
  turned.SetPixelFormat(stored.PixelFormat());
  turned.SetSize(turn.transpose ? height : width, turn.transpose ? width : height);
  CopyTurned<3>(
      turn, width, height, [&](int y) { return stored.ScanLine(y); }, [&](int y) { return turned.ScanLine(y); });
  if (picture.HasAlpha()) TurnPlane(picture.alpha, width, height, orientation);
  picture.bitmap = std::move(turned);
  if (turn.transpose) std::swap(picture.file_width, picture.file_height);
}

void TurnPlane(std::vector<std::uint8_t>& plane, int width, int height, int orientation) {
  if (orientation < 2 || orientation > 8) return;
  const TTurn& turn = kTurns[orientation];
  std::vector<std::uint8_t> turned(plane.size());
  const std::size_t out_width = std::size_t(turn.transpose ? height : width);
  CopyTurned<1>(
      turn, width, height, [&](int y) { return &plane[std::size_t(width) * std::size_t(y)]; },
      [&](int y) { return &turned[out_width * std::size_t(y)]; });
  plane = std::move(turned);
}

int ExifOrientation(std::span<const std::uint8_t> exif) {
  const std::optional<TOrientationTag> tag = FindOrientation(exif);
  if (!tag) return 1;
  const std::uint32_t value = ReadTiffInteger(exif, tag->at, 2, tag->big_endian);
  return value >= 1 && value <= 8 ? int(value) : 1;
}

void ResetExifOrientation(std::vector<std::uint8_t>& exif) {
  const std::optional<TOrientationTag> tag = FindOrientation(exif);
  if (!tag) return;
  exif[tag->at] = tag->big_endian ? 0 : 1;
  exif[tag->at + 1] = tag->big_endian ? 1 : 0;
}

std::vector<std::uint8_t> ExifToWrite(std::span<const std::uint8_t> exif) {
  std::vector<std::uint8_t> out(exif.begin(), exif.end());
  if (const std::optional<std::size_t> link = NextIfdLink(out)) std::fill_n(out.begin() + std::ptrdiff_t(*link), 4, 0);
  return out;
}

}  // namespace qb
