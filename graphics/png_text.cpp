// PNG's text chunks (tEXt, zTXt, iTXt): read here while the chunk lengths
// are walked, before libpng (which is told to skip them), and handed to
// libpng to write.
//
// Choices:
// - The keyword "XML:com.adobe.xmp" holds the XMP packet, "Comment" (in any
//   case, as ImageMagick writes "comment") a comment, written back as
//   "Comment" (JPEG's COM markers carry the same); every other keyword's text
//   is kept in TPictureFile::texts.
// - tEXt and zTXt hold Latin-1, turned into UTF-8 as it is read; iTXt holds
//   UTF-8. An iTXt's language tag and translated keyword are not kept.
// - All text kept from one file is at most 16 MiB, each piece counted with
//   its keyword and 64 bytes for its keeping, so that neither a few
//   compressed chunks nor a great many tiny ones hold more memory than that;
//   a compressed text is inflated only to what remains. The first XMP packet
//   is apart: it may hold 16 MiB of its own, as a chunk may. Text beyond it, and
//   a chunk whose framing or compressed data is damaged, is left out with a
//   warning, the rest of the file read as usual.
// - Written, a text of Latin-1 characters (and one that is not UTF-8, such
//   as a JPEG comment in an older code page, byte for byte) goes into tEXt,
//   any other into iTXt; texts of 1 KiB and more are compressed.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "graphics/codecs.h"
#include "graphics/png_codec.h"

namespace qb {
namespace {

// What a kept text costs beside its bytes.
constexpr std::size_t kTextKeeping = 64;
// Texts at least kCompressFrom long are written compressed, up to
// kCompressUpTo: Pillow refuses a whole picture one of whose compressed texts
// inflates to more than 1 MiB, and reads a longer text stored plainly.
constexpr std::size_t kCompressFrom = 1024;
constexpr std::size_t kCompressUpTo = 1u << 20;

// Latin-1 bytes as UTF-8.
std::string Utf8OfLatin1(std::string_view latin1) {
  std::string utf8;
  utf8.reserve(latin1.size());
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += char(0xC0 | byte >> 6);
      utf8 += char(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

// Whether `text` is UTF-8 throughout, and whether all its characters are
// Latin-1 (below U+0100).
struct TUtf8Check {
  bool utf8 = true, latin1 = true;
};
TUtf8Check CheckUtf8(std::string_view text) {
  TUtf8Check check;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = byte < 0x80 ? 1 : byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                                              : byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
    bool whole = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) whole = (text[i + k] & 0xC0) == 0x80;
    if (!whole) return {false, false};
    if (byte > 0xC3) check.latin1 = false;
    i += length;
  }
  return check;
}

// UTF-8 of Latin-1 characters alone, in Latin-1.
std::string Latin1OfUtf8(std::string_view utf8) {
  std::string latin1;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    latin1 += byte < 0x80 ? char(byte) : char((byte & 0x03) << 6 | (utf8[++i] & 0x3F));
  }
  return latin1;
}

// `compressed` (a zlib stream) inflated, at most `most` bytes; none when
// it is damaged, `too_large` set when it inflates to more.
std::optional<std::string> Inflated(std::span<const std::uint8_t> compressed, std::size_t most, bool& too_large) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = uInt(compressed.size());
  std::string out;
  int status = Z_OK;
  while (status == Z_OK) {
    const std::size_t step = std::min<std::size_t>(std::max<std::size_t>(out.size(), 4096), 1u << 20);
    const std::size_t done = out.size();
    if (done >= most + 1) break;
    out.resize(std::min(done + step, most + 1));
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + done);
    stream.avail_out = uInt(out.size() - done);
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(out.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  if (out.size() > most) {
    too_large = true;
    return std::nullopt;
  }
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

// "Comment" in any case: ImageMagick writes "comment".
bool IsCommentKeyword(std::string_view keyword) {
  constexpr std::string_view kComment = "comment";
  return keyword.size() == kComment.size() &&
         std::equal(keyword.begin(), keyword.end(), kComment.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Whether `keyword` is one PNG allows, as libpng checks it before writing:
// 1 to 79 printable Latin-1 characters (32-126, 161-255), without a space
// at either end or two in a row.
bool IsPngKeyword(std::string_view keyword) {
  if (keyword.empty() || keyword.size() > 79 || keyword.front() == ' ' || keyword.back() == ' ') return false;
  if (keyword.find("  ") != std::string_view::npos) return false;
  return std::all_of(keyword.begin(), keyword.end(), [](char c) {
    const unsigned byte = static_cast<unsigned char>(c);
    return (byte >= 32 && byte <= 126) || byte >= 161;
  });
}

// The zero-ended field of `data` from `at` on, `at` moved past its zero;
// none when there is no zero.
std::optional<std::string_view> Field(std::span<const std::uint8_t> data, std::size_t& at) {
  const auto end = std::find(data.begin() + std::ptrdiff_t(at), data.end(), 0);
  if (end == data.end()) return std::nullopt;
  const std::string_view field(reinterpret_cast<const char*>(data.data()) + at, std::size_t(end - data.begin()) - at);
  at += field.size() + 1;
  return field;
}

// The text of a tEXt, zTXt or iTXt chunk's data after its keyword, which
// ends at `at`, in UTF-8; none when its framing or compressed data is
// damaged or it holds more than `most` bytes (then `too_large` is set).
std::optional<std::string> TextAfterKeyword(std::string_view type, std::span<const std::uint8_t> data, std::size_t at,
                                            std::size_t most, bool& too_large) {
  // The compression flag (iTXt) and method (0, deflate, the only one).
  const bool compressed = type == "zTXt" || (type == "iTXt" && at < data.size() && data[at] == 1);
  if (type == "iTXt") {
    if (at + 2 > data.size() || data[at] > 1 || (compressed && data[at + 1] != 0)) return std::nullopt;
    at += 2;
    if (!Field(data, at) || !Field(data, at)) return std::nullopt;  // the language tag and translated keyword
  }
  if (type == "zTXt" && (at >= data.size() || data[at++] != 0)) return std::nullopt;
  const std::span<const std::uint8_t> body = data.subspan(at);
  std::optional<std::string> text;
  if (compressed) text = Inflated(body, most, too_large);
  else if (body.size() <= most) text = std::string(reinterpret_cast<const char*>(body.data()), body.size());
  else too_large = true;
  if (text && type != "iTXt") *text = Utf8OfLatin1(*text);
  return text;
}

}  // namespace

bool IsPngText(std::string_view type) { return type == "tEXt" || type == "zTXt" || type == "iTXt"; }

void ReadPngText(TFileReader& reader, std::string_view type, std::uint32_t length, TPngTextBudget& budget,
                 TPictureFile& picture) {
  std::vector<std::uint8_t> data(length);
  reader.Read(data, "PNG");
  std::size_t at = 0;
  const std::optional<std::string_view> keyword = Field(data, at);
  if (!keyword || keyword->empty() || keyword->size() > 79)
    return picture.warnings.push_back("PNG: damaged " + std::string(type) + " chunk left out");
  if (!IsPngKeyword(*keyword))
    return picture.warnings.push_back("PNG: " + std::string(type) + " chunk under a keyword PNG does not allow left out");
  // The first XMP packet is kept whole, as libpng would inflate it; the
  // other texts share the budget.
  const bool xmp = *keyword == kXmpKeyword.substr(0, kXmpKeyword.size() - 1);
  if (xmp && !picture.xmp.empty()) return;
  if (!xmp && budget.left == 0) return;
  const std::size_t most = xmp ? std::size_t(kMaxPngChunkBytes) : budget.left;
  bool too_large = false;
  std::optional<std::string> text = TextAfterKeyword(type, data, at, most, too_large);
  const std::size_t cost = text ? keyword->size() + text->size() + kTextKeeping : 0;
  if (text && xmp) return picture.xmp.assign(text->begin(), text->end());
  if (text && cost <= budget.left) {
    budget.left -= cost;
    if (IsCommentKeyword(*keyword)) return picture.comments.push_back(std::move(*text));
    return picture.texts.push_back({std::string(*keyword), std::move(*text)});
  }
  if (!text && !too_large)
    return picture.warnings.push_back("PNG: damaged " + std::string(type) + " chunk left out");
  if (xmp) return picture.warnings.push_back("PNG: XMP packet beyond 16 MiB left out");
  budget.left = 0;
  picture.warnings.push_back("PNG: text beyond 16 MiB in all left out");
}

void SetPngTexts(png_structp png, png_infop info, const TPictureFile& picture) {
  const TMetadataRoom room = MetadataRoomOf(TPictureFormat::Png);
  std::vector<TPictureText> texts;
  for (const std::string& comment : picture.comments)
    if (comment.size() <= room.comment) texts.push_back({"Comment", comment});
  for (const TPictureText& text : picture.texts)
    if (IsPngKeyword(text.keyword) && text.text.size() <= room.text)
      texts.push_back({text.keyword, text.text});
  std::vector<png_text> chunks(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    TPictureText& text = texts[i];
    const TUtf8Check check = CheckUtf8(text.text);
    const bool compress = text.text.size() >= kCompressFrom && text.text.size() <= kCompressUpTo, latin1 = check.latin1 || !check.utf8;
    if (check.utf8 && check.latin1) text.text = Latin1OfUtf8(text.text);
    chunks[i].compression = latin1 ? (compress ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE)
                                   : (compress ? PNG_ITXT_COMPRESSION_zTXt : PNG_ITXT_COMPRESSION_NONE);
    chunks[i].key = text.keyword.data();
    chunks[i].text = text.text.data();
    chunks[i].lang = const_cast<png_charp>("");
    chunks[i].lang_key = const_cast<png_charp>("");
  }
  // libpng copies the texts (each up to its first zero byte).
  if (!chunks.empty()) png_set_text(png, info, chunks.data(), int(chunks.size()));
}

}  // namespace qb
