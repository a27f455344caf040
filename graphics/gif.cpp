// GIF through giflib: the first frame, on the logical screen; a frame whose
// LZW codes start wider than giflib takes (a minimum code size of 9 to 11)
// is decoded here, as Pillow, vips and ImageMagick decode it. The frame's
// transparent colour, and the screen outside the frame, become alpha 0 (the
// colour kept: the palette entry, and the screen's background colour outside
// the frame); indices beyond the colour table read as black, and a file
// without a colour table reads each index as that level of gray, as Pillow
// and ImageMagick read it. Later frames are not read; a warning says how
// many there are.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "graphics/codecs.h"

namespace qb {
namespace {

[[noreturn]] void Refuse(const std::string& reason) { throw EPictureError("GIF: " + reason); }

// The reason for giflib's error code.
std::string ReasonOf(int error) {
  if (error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_EOF_TOO_SOON) return "file is truncated";
  const char* text = GifErrorString(error);
  return text ? text : "error " + std::to_string(error);
}

// The memory giflib reads from.
struct TGifSource {
  std::span<const std::uint8_t> data;
  std::size_t at = 0;

  static int Read(GifFileType* gif, GifByteType* out, int size) {
    auto* source = static_cast<TGifSource*>(gif->UserData);
    const std::size_t n = std::min(std::size_t(std::max(size, 0)), source->data.size() - source->at);
    std::memcpy(out, source->data.data() + source->at, n);
    source->at += n;
    return int(n);
  }
};

// An open decoder, closed when it goes out of scope.
class TGifReader {
 public:
  explicit TGifReader(TGifSource& source) {
    int error = 0;
    gif_ = DGifOpen(&source, TGifSource::Read, &error);
    if (!gif_) Refuse(ReasonOf(error));
  }
  ~TGifReader() { DGifCloseFile(gif_, nullptr); }
  TGifReader(const TGifReader&) = delete;
  TGifReader& operator=(const TGifReader&) = delete;

  GifFileType* operator->() const { return gif_; }
  GifFileType* Get() const { return gif_; }
  // Refuses unless giflib's call succeeded.
  void Check(int result) const {
    if (result != GIF_OK) Refuse(ReasonOf(gif_->Error));
  }

 private:
  GifFileType* gif_ = nullptr;
};

// Reads records up to the first image descriptor; returns the transparent
// colour index the graphic control extensions before it give.
int SkipToFirstImage(const TGifReader& gif) {
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    gif.Check(DGifGetRecordType(gif.Get(), &record));
    if (record == IMAGE_DESC_RECORD_TYPE) return transparent;
    if (record == TERMINATE_RECORD_TYPE) Refuse("no picture in the file");
    if (record != EXTENSION_RECORD_TYPE) continue;
    int code = 0;
    GifByteType* block = nullptr;
    gif.Check(DGifGetExtension(gif.Get(), &code, &block));
    if (code == GRAPHICS_EXT_FUNC_CODE && block) {
      GraphicsControlBlock control;
      if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
    }
    while (block) gif.Check(DGifGetExtensionNext(gif.Get(), &block));
  }
}

// The colour table of a file that has none: index i is gray level i.
const ColorMapObject& GrayMap() {
  static const auto gray = [] {
    std::array<GifColorType, 256> colours;
    for (int i = 0; i < 256; ++i) colours[std::size_t(i)] = {GifByteType(i), GifByteType(i), GifByteType(i)};
    return colours;
  }();
  static ColorMapObject map{256, 8, false, const_cast<GifColorType*>(gray.data())};
  return map;
}

// The colour of palette entry `index` as blue, green, red; black beyond
// the table.
void PutColour(const ColorMapObject& map, int index, std::uint8_t* out) {
  if (index < 0 || index >= map.ColorCount) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const GifColorType& c = map.Colors[index];
  out[0] = c.Blue;
  out[1] = c.Green;
  out[2] = c.Red;
}

// The bits of a frame's LZW codes, read from its data sub-blocks, lowest
// bit first.
class TCodeReader {
 public:
  TCodeReader(std::span<const std::uint8_t> data, std::size_t at) : data_(data), at_(at) {}

  // The next code of `width` bits; -1 where the sub-blocks or the data end.
  int Next(int width) {
    while (count_ < width) {
      if (left_ == 0 && !StartBlock()) return -1;
      if (at_ >= data_.size()) return -1;
      bits_ |= std::uint32_t(data_[at_++]) << count_;
      --left_;
      count_ += 8;
    }
    const int code = int(bits_ & ((1u << width) - 1));
    bits_ >>= width;
    count_ -= width;
    return code;
  }
  // Skips the rest of the sub-blocks and returns where they end; refuses
  // data that ends first.
  std::size_t End() {
    while (!ended_) {
      at_ += left_;
      left_ = 0;
      if (at_ >= data_.size()) Refuse(ReasonOf(D_GIF_ERR_READ_FAILED));
      StartBlock();
    }
    return at_;
  }

 private:
  // Reads the next sub-block's length; false at the empty one that ends
  // them, or the data's end.
  bool StartBlock() {
    if (ended_ || at_ >= data_.size()) return false;
    left_ = data_[at_++];
    ended_ = left_ == 0;
    return !ended_;
  }

  std::span<const std::uint8_t> data_;
  std::size_t at_;
  std::size_t left_ = 0;
  bool ended_ = false;
  std::uint32_t bits_ = 0;
  int count_ = 0;
};

// Decodes the LZW data at `at` of a frame whose codes start wider than
// giflib takes: a minimum code size of 9 to 11 (giflib stops at 8; Pillow,
// vips and ImageMagick read them, codes growing to 12 bits as ever). Writes
// `width` indices a row, in the order of `rows`, into `indices`, and returns
// where the frame's data ends. A code past the table, or a colour beyond
// what any colour table holds, is damage.
std::size_t DecodeWideCodes(std::span<const std::uint8_t> data, std::size_t at, int min_code_size, int width,
                            const std::vector<int>& rows, GifPixelType* indices) {
  constexpr int kMostCodes = 4096;
  std::vector<std::uint16_t> prefix(kMostCodes), first(kMostCodes), length(kMostCodes);
  std::vector<std::uint16_t> last(kMostCodes);  // each code's last index
  const int clear = 1 << min_code_size, end = clear + 1;
  for (int code = 0; code < clear; ++code) first[code] = last[code] = std::uint16_t(code), length[code] = 1;
  TCodeReader reader(data, at);
  const std::size_t total = std::size_t(width) * rows.size();
  const auto put = [&](std::size_t pixel, int index) {
    if (index > 255) Refuse("colour " + std::to_string(index) + " is beyond any colour table");
    indices[std::size_t(width) * std::size_t(rows[pixel / std::size_t(width)]) + pixel % std::size_t(width)] =
        GifPixelType(index);
  };
  int code_width = min_code_size + 1, next = clear + 2, previous = -1;
  for (std::size_t pixel = 0; pixel < total;) {
    const int code = reader.Next(code_width);
    if (code < 0 || code == end) Refuse(ReasonOf(D_GIF_ERR_EOF_TOO_SOON));
    if (code == clear) {
      code_width = min_code_size + 1, next = clear + 2, previous = -1;
      continue;
    }
    if (code > next || (code == next && previous < 0)) Refuse(ReasonOf(D_GIF_ERR_IMAGE_DEFECT));
    if (previous >= 0 && next < kMostCodes) {
      prefix[next] = std::uint16_t(previous);
      first[next] = first[previous];
      last[next] = code == next ? first[previous] : first[code];
      length[next] = std::uint16_t(length[previous] + 1);
      if (++next == 1 << code_width && code_width < 12) ++code_width;
    }
    // The code's indices, written from its last back to its first.
    const std::size_t count = std::min<std::size_t>(length[code], total - pixel);
    int link = code;
    for (std::size_t k = length[code]; k-- > 0; link = prefix[link])
      if (k < count) put(pixel + k, last[link]);
    pixel += count;
    previous = code;
  }
  return reader.End();
}

// The order in which an interlaced frame's rows are stored.
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  rows.reserve(std::size_t(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
  return rows;
}

// The frames after the one that ends at `at`, counted from the blocks'
// framing alone (no frame decoded, nothing allocated for them); the count
// stops at the trailer, the end of the data, or bytes that are no block.
int FramesAfter(std::span<const std::uint8_t> data, std::size_t at) {
  // Skips the data sub-blocks from `at`, each a length and that many bytes,
  // up to the empty one that ends them.
  const auto skip_sub_blocks = [&data](std::size_t& at) {
    while (at < data.size() && data[at] != 0) at += 1 + std::size_t(data[at]);
    ++at;
  };
  int frames = 0;
  while (at < data.size()) {
    if (data[at] == 0x21) {  // an extension: its label, then sub-blocks
      at += 2;
      skip_sub_blocks(at);
    } else if (data[at] == 0x2C && data.size() - at >= 10) {  // an image descriptor
      const std::uint8_t flags = data[at + 9];
      at += 10 + ((flags & 0x80) ? 3 * (std::size_t(2) << (flags & 7)) : 0) + 1;  // local table, code size
      skip_sub_blocks(at);
      if (at <= data.size()) ++frames;
    } else {
      break;
    }
  }
  return frames;
}

}  // namespace

bool LooksLikeGif(std::span<const std::uint8_t> data) {
  return data.size() >= 6 && (std::memcmp(data.data(), "GIF87a", 6) == 0 || std::memcmp(data.data(), "GIF89a", 6) == 0);
}

void DecodeGif(std::span<const std::uint8_t> data, TPictureFile& picture) {
  TGifSource source{data};
  const TGifReader gif(source);
  const int transparent = SkipToFirstImage(gif);
  // giflib reads the descriptor and colour table, then stops at a code size
  // above 8 just after it.
  const std::size_t descriptor = source.at;
  const int described = DGifGetImageDesc(gif.Get());
  const GifImageDesc& frame = gif->Image;
  const std::size_t code_size_at =
      descriptor + 9 + (data.size() > descriptor + 8 && (data[descriptor + 8] & 0x80) != 0
                            ? 3 * (std::size_t(2) << (data[descriptor + 8] & 7))
                            : 0);
  const bool wide_codes = described != GIF_OK && source.at == code_size_at + 1 && data[code_size_at] >= 9 &&
                          data[code_size_at] <= 11;
  if (!wide_codes) gif.Check(described);
  CheckPictureSize("GIF", frame.Width, frame.Height);
  const int screen_width = gif->SWidth > 0 ? gif->SWidth : frame.Left + frame.Width;
  const int screen_height = gif->SHeight > 0 ? gif->SHeight : frame.Top + frame.Height;
  CheckPictureSize("GIF", screen_width, screen_height);
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap ? gif->SColorMap : &GrayMap();
  // The whole frame is decoded before the screen is made, so a cut-short
  // frame is refused without a screen-sized allocation.
  const std::size_t frame_width = std::size_t(frame.Width);
  const std::unique_ptr<GifPixelType[]> indices(new GifPixelType[frame_width * std::size_t(frame.Height)]);
  const std::vector<int> rows = RowOrder(frame.Height, frame.Interlace);
  std::size_t frame_end = 0;
  if (wide_codes) {
    frame_end = DecodeWideCodes(data, source.at, data[code_size_at], frame.Width, rows, indices.get());
  } else {
    for (const int row : rows) gif.Check(DGifGetLine(gif.Get(), &indices[frame_width * std::size_t(row)], frame.Width));
    frame_end = source.at;
  }
  const ColorMapObject* screen_map = gif->SColorMap ? gif->SColorMap : map;
  std::uint8_t background[3];
  PutColour(*screen_map, gif->SBackGroundColor, background);
  // Sizing fills with the brush colour: the screen starts in its background.
  TBitmap& bitmap = picture.bitmap;
  bitmap.Canvas().Brush.Color = RGB(background[2], background[1], background[0]);
  bitmap.SetSize(screen_width, screen_height);
  const bool covers = frame.Left == 0 && frame.Top == 0 && frame.Width >= screen_width && frame.Height >= screen_height;
  if (transparent != NO_TRANSPARENT_COLOR || !covers)
    picture.alpha.assign(std::size_t(screen_width) * std::size_t(screen_height), 0);
  for (int row = 0; row < frame.Height && frame.Top + row < screen_height; ++row) {
    const int y = frame.Top + row;
    const GifPixelType* line = &indices[frame_width * std::size_t(row)];
    for (int i = 0; i < frame.Width && frame.Left + i < screen_width; ++i) {
      const int x = frame.Left + i;
      PutColour(*map, line[i], bitmap.ScanLine(y) + 3 * x);
      if (picture.HasAlpha())
        picture.alpha[std::size_t(screen_width) * std::size_t(y) + std::size_t(x)] = line[i] == transparent ? 0 : 255;
    }
  }
  bitmap.SetPixelFormat(TPixelFormat::pf8bit);
  if (const int later = FramesAfter(data, frame_end); later > 0)
    picture.warnings.push_back("GIF: " + std::to_string(later + 1) + " frames, only the first is read");
}

}  // namespace qb
