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
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "graphics/codecs.h"
#include "graphics/quoted.h"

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

std::string ExtendedXmpGuid(std::span<const std::uint8_t> xmp) {
  const std::string_view text(reinterpret_cast<const char*>(xmp.data()), xmp.size());
  for (const std::string_view before : {"xmpNote:HasExtendedXMP=\"", "xmpNote:HasExtendedXMP='", "<xmpNote:HasExtendedXMP>"}) {
    const std::size_t at = text.find(before);
    if (at == std::string_view::npos || text.size() - at - before.size() < 32) continue;
    const std::string_view guid = text.substr(at + before.size(), 32);
    if (std::all_of(guid.begin(), guid.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      return std::string(guid);
  }
  return {};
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
  // IPTC inside Photoshop's resource block; the extended XMP packet is split
  // over segments that state its length in 32 bits; libjpeg splits an ICC profile
  // over up to 255 segments. PNG's reader takes chunks of up to 16 MiB, and
  // keeps 16 MiB of text in all, a text's keyword (at most 79 bytes) and 64
  // bytes counted with it. HEIF keeps the profile in its colour property and
  // EXIF and XMP as items.
  constexpr std::size_t kSegment = 65533, kChunk = 16u << 20, kText = 79 + 64, kAny = SIZE_MAX;
  switch (format) {
    case TPictureFormat::Bmp: return {};
    case TPictureFormat::Jpeg:
      return {.icc = 255 * (kSegment - 14), .exif = kSegment - 6, .xmp = kSegment - 29, .iptc = kSegment - 27,
              .comment = kSegment, .xmp_extended = UINT32_MAX};
    case TPictureFormat::Png:
      return {.icc = kChunk, .exif = kChunk, .xmp = kChunk - 22, .comment = kChunk - kText, .text = kChunk - kText};
    case TPictureFormat::WebP: return {.icc = kAny, .exif = kAny, .xmp = kAny};
    case TPictureFormat::Tiff: return {.icc = kAny, .exif = kChunk, .xmp = kAny, .iptc = kAny};
    case TPictureFormat::Avif:
    case TPictureFormat::Heic: return {.icc = kAny, .exif = kAny, .xmp = kAny};
  }
  return {};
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

constexpr TPictureFormat kWrittenFormats[] = {TPictureFormat::Jpeg, TPictureFormat::Png,  TPictureFormat::WebP,
                                              TPictureFormat::Avif, TPictureFormat::Heic, TPictureFormat::Tiff,
                                              TPictureFormat::Bmp};

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

// One kind of metadata: what a notice calls it (one piece, and several),
// what the documentation calls it, its room in a format, and the sizes of
// its pieces in a picture (each must fit the room).
struct TMetadataKind {
  const char *one, *several, *each, *short_name;
  std::size_t TMetadataRoom::*room;
  std::vector<std::size_t> (*sizes)(const TPictureFile&);
};

std::vector<std::size_t> SizeOf(const std::vector<std::uint8_t>& bytes) {
  return bytes.empty() ? std::vector<std::size_t>() : std::vector<std::size_t>{bytes.size()};
}

constexpr TMetadataKind kMetadataKinds[] = {
    {"the ICC profile", "", "", "ICC profile", &TMetadataRoom::icc, [](const TPictureFile& p) { return SizeOf(p.icc_profile); }},
    {"the EXIF data", "", "", "EXIF", &TMetadataRoom::exif, [](const TPictureFile& p) { return SizeOf(p.exif); }},
    {"the XMP packet", "", "", "XMP", &TMetadataRoom::xmp, [](const TPictureFile& p) { return SizeOf(p.xmp); }},
    {"the extended XMP packet", "", "", "extended XMP", &TMetadataRoom::xmp_extended,
     [](const TPictureFile& p) { return SizeOf(p.xmp_extended); }},
    {"", "the IPTC records", "", "IPTC", &TMetadataRoom::iptc, [](const TPictureFile& p) { return SizeOf(p.iptc); }},
    {"the comment", "the comments", "a comment", "comments", &TMetadataRoom::comment,
     [](const TPictureFile& p) {
       std::vector<std::size_t> sizes;
       for (const std::string& comment : p.comments) sizes.push_back(comment.size());
       return sizes;
     }},
    {"the keyword text", "the keyword texts", "a keyword text", "keyword texts", &TMetadataRoom::text,
     [](const TPictureFile& p) {
       std::vector<std::size_t> sizes;
       for (const TPictureText& text : p.texts) sizes.push_back(text.text.size());
       return sizes;
     }},
};

// What a notice calls the kind, for a picture with `count` pieces of it,
// and whether the name is plural.
std::pair<std::string, bool> NameOf(const TMetadataKind& kind, std::size_t count) {
  if (!*kind.one) return {kind.several, true};
  if (count > 1 && *kind.several) return {kind.several, true};
  return {kind.one, false};
}

// The metadata `format` cannot hold, and that too large for the room it has.
void AddMetadataLosses(const TPictureFile& picture, TPictureFormat format, std::vector<std::string>& losses) {
  const TMetadataRoom room = MetadataRoomOf(format);
  std::vector<std::string> unheld;
  bool plural = false;
  for (const TMetadataKind& kind : kMetadataKinds) {
    const std::vector<std::size_t> sizes = kind.sizes(picture);
    if (sizes.empty()) continue;
    const auto [name, several] = NameOf(kind, sizes.size());
    const std::size_t most = room.*kind.room;
    if (most == 0) {
      unheld.push_back(name);
      plural = several;
      continue;
    }
    for (const std::size_t size : sizes)
      if (size > most)
        losses.push_back((sizes.size() > 1 ? kind.each : name) + " of " + std::to_string(size) + " bytes " +
                         (several && sizes.size() == 1 ? "are" : "is") + " dropped: " + NameOf(format) +
                         " holds at most " + std::to_string(most));
  }
  plural = plural || unheld.size() > 1;
  if (!unheld.empty())
    losses.insert(losses.begin(), Listed(unheld) + (plural ? " are" : " is") + " dropped: " + NameOf(format) +
                                      " cannot hold " + (plural ? "them" : "it"));
}

// The colours of a picture whose profile is not sRGB look different without
// it.
std::string StrippedProfileNotice(std::span<const std::uint8_t> icc) {
  const std::string description = ProfileDescription(icc);
  return "the ICC profile " + (description.empty() ? "" : Quoted(description) + " ") +
         "is not written and is not sRGB: the colours will look different (--srgb converts them to sRGB)";
}

}  // namespace

std::string MetadataWrittenText() {
  std::vector<std::string> groups;
  std::vector<bool> told(std::size(kWrittenFormats));
  for (std::size_t i = 0; i < std::size(kWrittenFormats); ++i) {
    if (told[i]) continue;
    const TMetadataRoom room = MetadataRoomOf(kWrittenFormats[i]);
    std::vector<std::string> formats, kinds;
    for (std::size_t j = i; j < std::size(kWrittenFormats); ++j) {
      const TMetadataRoom other = MetadataRoomOf(kWrittenFormats[j]);
      bool same = true;
      for (const TMetadataKind& kind : kMetadataKinds) same = same && (room.*kind.room == 0) == (other.*kind.room == 0);
      if (!same) continue;
      told[j] = true;
      formats.push_back(NameOf(kWrittenFormats[j]));
    }
    for (const TMetadataKind& kind : kMetadataKinds)
      if (room.*kind.room) kinds.push_back(kind.short_name);
    groups.push_back(Listed(formats) + ": " + (kinds.empty() ? "none" : Listed(kinds)));
  }
  std::string text = "The metadata each output format holds: ";
  for (std::size_t i = 0; i < groups.size(); ++i) text += (i ? "; " : "") + groups[i];
  return text + ".";
}

std::vector<std::string> LossesOnSave(const TPictureFile& picture, TPictureFormat format,
                                      const TSaveOptions& options) {
  std::vector<std::string> losses;
  if (options.keep_metadata) AddMetadataLosses(picture, format, losses);
  else if (IsOtherRgbProfile(picture.icc_profile)) losses.push_back(StrippedProfileNotice(picture.icc_profile));
  if (picture.file_bits_per_sample > 8)
    losses.push_back(std::to_string(picture.file_bits_per_sample) + "-bit samples are written with 8 bits");
  const bool transparent = std::any_of(picture.alpha.begin(), picture.alpha.end(), [](std::uint8_t a) { return a < 255; });
  if (format == TPictureFormat::Jpeg && transparent)
    losses.push_back("the transparency is lost: JPEG has no alpha, the picture is laid over the background colour");
  return losses;
}

}  // namespace qb
