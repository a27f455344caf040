// What a picture file holds beside the colour: the alpha plane (split from
// and joined to interleaved rows, or laid over a background) and the
// turning of a stored picture upright.
#include <algorithm>
#include <cstring>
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

}  // namespace qb
