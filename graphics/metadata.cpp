// The metadata a picture file carries beside its pixels, as the codecs share
// it: XMP's orientation set to match pixels turned upright, Photoshop's
// image resources (where JPEG keeps IPTC records), EXIF data written
// without its own thumbnail, and what an output format cannot hold.
//
// Choices:
// - Pictures are turned by their EXIF (or TIFF, or HEIF box) orientation
//   only. XMP's tiff:Orientation is set to 1 where the picture was turned,
//   and otherwise left as found: alone it turns nothing here, so that
//   changing it would leave the picture wrong for a reader that follows it.
// - XMP is edited only where it states tiff:Orientation, with the "tiff"
//   prefix or another bound to the tiff namespace, as an attribute
//   (tiff:Orientation="6", spaces around the "=" allowed) or an element
//   (<tiff:Orientation rdf:datatype="...">6</tiff:Orientation>, spaces
//   around the value allowed), and only a value 1..8 is replaced; anything
//   else in the packet is left byte for byte.
// - EXIF's thumbnail (its second IFD) is never written, nor are its bytes:
//   the picture written has been turned upright and often changed by
//   effects, so the thumbnail would show another picture (and, of a turned
//   picture, turned the wrong way; of a pixellated one, the face hidden).
#include <algorithm>
#include <cstdint>
#include <string>
#include <cstring>
#include <string_view>

#include "graphics/codecs.h"

namespace qb {
namespace {

constexpr std::string_view kPhotoshopHeader{"Photoshop 3.0\0", 14};
constexpr std::string_view kResourceSignature = "8BIM";
constexpr std::uint16_t kIptcResource = 0x0404;

std::uint32_t BigEndianAt(std::span<const std::uint8_t> data, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | data[at + std::size_t(i)];
  return value;
}

void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(value >> (8 * i)));
}

constexpr std::string_view kTiffNamespace = "http://ns.adobe.com/tiff/1.0/";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || std::uint8_t(c) >= 0x80;
}

// Where the first character at or after `at` that is not a space lies.
std::size_t SkipSpaces(std::string_view text, std::size_t at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}

// Replaces the single digit 1..8 at or after `at`, spaces around it, that
// `end` follows with '1'.
void ResetDigit(std::vector<std::uint8_t>& text, std::string_view view, std::size_t at, char end) {
  at = SkipSpaces(view, at);
  if (at >= view.size() || view[at] < '1' || view[at] > '8') return;
  const std::size_t after = SkipSpaces(view, at + 1);
  if (after < view.size() && view[after] == end) text[at] = '1';
}

// The prefixes the packet binds to the tiff namespace, and "tiff", which
// writers use without binding it; sorted.
std::vector<std::string_view> TiffPrefixes(std::string_view xmp) {
  std::vector<std::string_view> prefixes{"tiff"};
  constexpr std::string_view kBinding = "xmlns:";
  for (std::size_t at = xmp.find(kBinding); at != std::string_view::npos; at = xmp.find(kBinding, at + 1)) {
    std::size_t end = at + kBinding.size();
    while (end < xmp.size() && IsNameChar(xmp[end])) ++end;
    const std::size_t equals = SkipSpaces(xmp, end);
    if (end == at + kBinding.size() || equals >= xmp.size() || xmp[equals] != '=') continue;
    const std::size_t quote = SkipSpaces(xmp, equals + 1);
    if (quote >= xmp.size() || (xmp[quote] != '"' && xmp[quote] != '\'')) continue;
    const std::size_t closing = quote + 1 + kTiffNamespace.size();
    if (xmp.substr(quote + 1, kTiffNamespace.size()) == kTiffNamespace && closing < xmp.size() &&
        xmp[closing] == xmp[quote])
      prefixes.push_back(xmp.substr(at + kBinding.size(), end - at - kBinding.size()));
  }
  std::sort(prefixes.begin(), prefixes.end());
  return prefixes;
}

// Where the start tag whose name ends at `at` ends (its '>'), past quoted
// attribute values; npos for an empty element or a tag cut short. A '<'
// (which no attribute value holds) ends the search, so that every start
// tag is searched once.
std::size_t EndOfStartTag(std::string_view text, std::size_t at) {
  for (char quote = 0; at < text.size() && text[at] != '<'; ++at) {
    if (quote) {
      if (text[at] == quote) quote = 0;
    } else if (text[at] == '"' || text[at] == '\'') {
      quote = text[at];
    } else if (text[at] == '>') {
      return text[at - 1] == '/' ? std::string_view::npos : at;
    }
  }
  return std::string_view::npos;
}

// Resets the orientation value of the element or attribute whose name
// ends at `after`: <P:Orientation ...>6< or P:Orientation="6".
void ResetOrientationValue(std::vector<std::uint8_t>& xmp, std::string_view view, std::size_t after, bool element) {
  if (element) {
    const std::size_t end = EndOfStartTag(view, after);
    if (end != std::string_view::npos) ResetDigit(xmp, view, end + 1, '<');
    return;
  }
  const std::size_t equals = SkipSpaces(view, after);
  if (equals >= view.size() || view[equals] != '=') return;
  const std::size_t quote = SkipSpaces(view, equals + 1);
  if (quote < view.size() && (view[quote] == '"' || view[quote] == '\'')) ResetDigit(xmp, view, quote + 1, view[quote]);
}

}  // namespace

void ResetXmpOrientation(std::vector<std::uint8_t>& xmp) {
  const std::string_view view(reinterpret_cast<const char*>(xmp.data()), xmp.size());
  const std::vector<std::string_view> prefixes = TiffPrefixes(view);
  constexpr std::string_view kName = ":Orientation";
  for (std::size_t at = view.find(kName); at != std::string_view::npos; at = view.find(kName, at + 1)) {
    const std::size_t after = at + kName.size();
    if (after >= view.size() || IsNameChar(view[after])) continue;
    std::size_t start = at;
    while (start > 0 && IsNameChar(view[start - 1])) --start;
    if (start == 0 || (view[start - 1] != '<' && !IsSpace(view[start - 1]))) continue;
    if (std::binary_search(prefixes.begin(), prefixes.end(), view.substr(start, at - start)))
      ResetOrientationValue(xmp, view, after, view[start - 1] == '<');
  }
}

void ResetOrientation(TPictureFile& picture) {
  ResetExifOrientation(picture.exif);
  if (picture.orientation != 1) ResetXmpOrientation(picture.xmp);
  picture.orientation = 1;
}

std::vector<std::uint8_t> IptcOfPhotoshopResources(std::span<const std::uint8_t> segment) {
  if (segment.size() < kPhotoshopHeader.size() ||
      std::memcmp(segment.data(), kPhotoshopHeader.data(), kPhotoshopHeader.size()) != 0)
    return {};
  // Each resource: "8BIM", its id, a Pascal name padded to an even length,
  // the data's length and the data padded to an even length.
  for (std::size_t at = kPhotoshopHeader.size(); at + 7 <= segment.size();) {
    if (std::memcmp(&segment[at], kResourceSignature.data(), 4) != 0) return {};
    const std::uint32_t id = BigEndianAt(segment, at + 4, 2);
    const std::size_t name_bytes = (std::size_t(segment[at + 6]) + 2) & ~std::size_t(1);
    const std::size_t size_at = at + 6 + name_bytes;
    if (size_at + 4 > segment.size()) return {};
    const std::size_t size = BigEndianAt(segment, size_at, 4);
    const std::size_t data_at = size_at + 4;
    if (size > segment.size() - data_at) return {};
    if (id == kIptcResource) return {segment.begin() + std::ptrdiff_t(data_at), segment.begin() + std::ptrdiff_t(data_at + size)};
    at = data_at + ((size + 1) & ~std::size_t(1));
  }
  return {};
}

std::vector<std::uint8_t> PhotoshopResourcesOfIptc(std::span<const std::uint8_t> iptc) {
  std::vector<std::uint8_t> segment;
  segment.reserve(kPhotoshopHeader.size() + 12 + iptc.size() + 1);
  segment.assign(kPhotoshopHeader.begin(), kPhotoshopHeader.end());
  segment.insert(segment.end(), kResourceSignature.begin(), kResourceSignature.end());
  AppendBigEndian(segment, kIptcResource, 2);
  AppendBigEndian(segment, 0, 2);  // an empty name, padded
  AppendBigEndian(segment, std::uint32_t(iptc.size()), 4);
  segment.insert(segment.end(), iptc.begin(), iptc.end());
  if (iptc.size() % 2) segment.push_back(0);
  return segment;
}

TMetadataRoom MetadataRoomOf(TPictureFormat format) {
  // One JPEG segment holds 65,533 bytes: EXIF and XMP after their headers,
  // IPTC inside Photoshop's resource block; libjpeg splits an ICC profile
  // over up to 255 segments. PNG's reader takes chunks of up to 16 MiB.
  // HEIF keeps the profile in its colour property and EXIF and XMP as items.
  constexpr std::size_t kSegment = 65533, kChunk = 16u << 20, kAny = SIZE_MAX;
  switch (format) {
    case TPictureFormat::Bmp: return {0, 0, 0, 0, 0};
    case TPictureFormat::Jpeg: return {255 * (kSegment - 14), kSegment - 6, kSegment - 29, kSegment - 27, kSegment};
    case TPictureFormat::Png: return {kChunk, kChunk, kChunk - 22, 0, 0};
    case TPictureFormat::WebP: return {kAny, kAny, kAny, 0, 0};
    case TPictureFormat::Tiff: return {kAny, kChunk, kAny, kAny, 0};
    case TPictureFormat::Avif:
    case TPictureFormat::Heic: return {kAny, kAny, kAny, 0, 0};
  }
  return {0, 0, 0, 0, 0};
}

namespace {

const char* NameOf(TPictureFormat format) {
  switch (format) {
    case TPictureFormat::Bmp: return "BMP";
    case TPictureFormat::Jpeg: return "JPEG";
    case TPictureFormat::Png: return "PNG";
    case TPictureFormat::WebP: return "WebP";
    case TPictureFormat::Tiff: return "TIFF";
    case TPictureFormat::Avif: return "AVIF";
    case TPictureFormat::Heic: return "HEIC";
  }
  return "";
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

// The metadata `format` cannot hold, and that too large for the room it has.
void AddMetadataLosses(const TPictureFile& picture, TPictureFormat format, std::vector<std::string>& losses) {
  const TMetadataRoom room = MetadataRoomOf(format);
  std::size_t longest_comment = 0;
  for (const std::string& comment : picture.comments) longest_comment = std::max(longest_comment, comment.size());
  const struct {
    const char* name;
    std::size_t size, room;
  } pieces[] = {{"the ICC profile", picture.icc_profile.size(), room.icc},
                {"the EXIF data", picture.exif.size(), room.exif},
                {"the XMP packet", picture.xmp.size(), room.xmp},
                {"the IPTC records", picture.iptc.size(), room.iptc},
                {picture.comments.size() > 1 ? "the comments" : "the comment", longest_comment, room.comment}};
  std::vector<std::string> unheld;
  for (const auto& piece : pieces) {
    if (piece.size == 0) continue;
    if (piece.room == 0) unheld.push_back(piece.name);
    else if (piece.size > piece.room)
      losses.push_back(std::string(piece.name) + " of " + std::to_string(piece.size) + " bytes is dropped: " +
                       NameOf(format) + " holds at most " + std::to_string(piece.room));
  }
  if (!unheld.empty())
    losses.insert(losses.begin(), Listed(unheld) + (unheld.size() > 1 ? " are" : " is") + " dropped: " +
                                      NameOf(format) + " cannot hold " + (unheld.size() > 1 ? "them" : "it"));
}

}  // namespace

std::vector<std::string> LossesOnSave(const TPictureFile& picture, TPictureFormat format,
                                      const TSaveOptions& options) {
  std::vector<std::string> losses;
  if (options.keep_metadata) AddMetadataLosses(picture, format, losses);
  if (picture.file_bits_per_sample > 8)
    losses.push_back(std::to_string(picture.file_bits_per_sample) + "-bit samples are written with 8 bits");
  const bool transparent = std::any_of(picture.alpha.begin(), picture.alpha.end(), [](std::uint8_t a) { return a < 255; });
  if (format == TPictureFormat::Jpeg && transparent)
    losses.push_back("the transparency is lost: JPEG has no alpha, the picture is laid over the background colour");
  return losses;
}

}  // namespace qb
