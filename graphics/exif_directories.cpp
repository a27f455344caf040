// EXIF data and TIFF files share one structure: a TIFF file keeps a camera's
// tags in its first IFD and in the EXIF and GPS directories that IFD points
// to, and EXIF data is a small TIFF structure of the same. Moving them from
// one to the other copies IFDs with their values, rewriting every offset.
//
// Choices:
// - Of a first IFD only the tags that describe the photograph travel
//   (make, model, date, orientation, description, software, artist,
//   copyright, and the EXIF and GPS pointers); the structure of the pixels
//   stays with the file that has them.
// - Both sides have one byte order (the writer makes the TIFF file in the
//   EXIF data's), so values are copied as they are.
// - Every offset, count and size is checked against the bytes it points
//   into; an entry that fails is left out. Directories are followed three
//   deep at most, and the copy stops growing at kMaxCopyBytes.
// - A maker note's own offsets (a camera's private format) are not rewritten.
//
// Writing EXIF data with a picture:
// - The thumbnail goes, bytes and all: the first IFD's link to the next
//   IFDs is cut and their bytes (the directories, their values and the
//   pictures their offsets point to: JPEG data, strips, tiles) are blanked,
//   and dropped where they end the data. Every other byte stays where it
//   was, so no offset changes, a maker note's included; a byte that the
//   first IFD or its directories also use is kept.
// - PixelXDimension and PixelYDimension in the EXIF directory take the size
//   of the picture written, in their own type: a SHORT holds any side, a
//   picture having at most 65,535 pixels on one. An entry of another type
//   or count is left as found.
// - Every orientation entry of the first IFD is set to 1 when the picture is
//   turned upright; the first one is the orientation read.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "graphics/codecs.h"

namespace qb {
namespace {

constexpr std::size_t kMaxCopyBytes = 16u << 20;
constexpr int kMaxDepth = 3;
constexpr std::uint32_t kMaxEntries = 4096;

constexpr std::uint16_t kExifPointer = 0x8769, kGpsPointer = 0x8825, kInteropPointer = 0xA005;
constexpr std::uint16_t kOrientation = 0x0112, kPixelXDimension = 0xA002, kPixelYDimension = 0xA003;
constexpr std::uint16_t kShort = 3, kLong = 4;

bool IsPointer(std::uint16_t tag) { return tag == kExifPointer || tag == kGpsPointer || tag == kInteropPointer; }

// The first-IFD tags that travel between a TIFF file and EXIF data.
bool DescribesThePhotograph(std::uint16_t tag) {
  constexpr std::uint16_t kTags[] = {0x010E, 0x010F, 0x0110, 0x0112, 0x0131,     0x0132,
                                     0x013B, 0x8298, kExifPointer,  kGpsPointer};
  return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}
bool AnyTag(std::uint16_t) { return true; }

// Bytes of one value of each TIFF type (1 BYTE ... 13 IFD); 0 for unknown.
std::size_t TypeBytes(std::uint16_t type) {
  constexpr std::size_t kBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  return type < std::size(kBytes) ? kBytes[type] : 0;
}

// A TIFF structure's bytes in its byte order.
struct TStructure {
  std::span<const std::uint8_t> bytes;
  bool big_endian;

  std::uint32_t Read(std::uint64_t at, int size) const {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
      value |= std::uint32_t(bytes[std::size_t(at) + std::size_t(i)]) << (8 * (big_endian ? size - 1 - i : i));
    return value;
  }
  // Whether [at, at + size) lies within the bytes.
  bool Holds(std::uint64_t at, std::uint64_t size) const { return at <= bytes.size() && size <= bytes.size() - at; }
};

template <class Bytes>
void Put(Bytes& out, std::size_t at, std::uint32_t value, int size, bool big_endian) {
  for (int i = 0; i < size; ++i)
    out[at + std::size_t(i)] = typename Bytes::value_type(value >> (8 * (big_endian ? size - 1 - i : i)));
}

// One entry to write: its 12 bytes as read, and where its value (or the
// directory it points to) lies in `source`, when it must be copied from
// there; an entry whose value is already where it belongs has no source.
struct TEntry {
  std::uint16_t tag;
  std::uint64_t at;  // where the entry lies in its structure
  std::array<std::uint8_t, 12> raw;
  const TStructure* source = nullptr;
  std::uint64_t value_at = 0, value_bytes = 0;
};

// The entries of the IFD at `at` that `keep` keeps and whose values lie
// within the structure; pointers only to directories that lie within it.
template <class Keep>
std::vector<TEntry> EntriesOf(const TStructure& s, std::uint64_t at, Keep keep, bool copied) {
  std::vector<TEntry> entries;
  if (!s.Holds(at, 2)) return entries;
  const std::uint32_t count = s.Read(at, 2);
  if (count > kMaxEntries || !s.Holds(at + 2, 12 * std::uint64_t(count))) return entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t entry = at + 2 + 12 * std::uint64_t(i);
    TEntry e{std::uint16_t(s.Read(entry, 2)), entry, {}, copied ? &s : nullptr};
    if (!keep(e.tag)) continue;
    std::copy_n(s.bytes.begin() + std::ptrdiff_t(entry), 12, e.raw.begin());
    const std::uint64_t bytes = TypeBytes(std::uint16_t(s.Read(entry + 2, 2))) * std::uint64_t(s.Read(entry + 4, 4));
    if (bytes == 0) continue;
    if (IsPointer(e.tag)) {
      e.value_at = s.Read(entry + 8, 4);
      if (bytes != 4 || !s.Holds(e.value_at, 2)) continue;
    } else if (bytes > 4) {
      e.value_at = s.Read(entry + 8, 4);
      e.value_bytes = bytes;
      if (!s.Holds(e.value_at, bytes)) continue;
    }
    entries.push_back(e);
  }
  return entries;
}

// Room for `size` more bytes at the end of `out`, from an even offset;
// where they start, or nothing past kMaxCopyBytes of growth.
template <class Bytes>
std::optional<std::size_t> Extend(Bytes& out, std::size_t start_size, std::uint64_t size) {
  const std::size_t at = out.size() + out.size() % 2;
  if (at + size - start_size > kMaxCopyBytes) return std::nullopt;
  out.resize(at + std::size_t(size), 0);
  return at;
}

template <class Bytes>
std::optional<std::size_t> WriteIfd(std::vector<TEntry> entries, Bytes& out, bool big_endian, std::size_t start_size,
                                    int depth);

// Writes a copy of the IFD an entry points to; where it lies, or nothing.
template <class Bytes>
std::optional<std::size_t> CopyPointee(const TEntry& e, Bytes& out, bool big_endian,
                                       std::size_t start_size, int depth) {
  if (depth >= kMaxDepth) return std::nullopt;
  return WriteIfd(EntriesOf(*e.source, e.value_at, AnyTag, true), out, big_endian, start_size, depth + 1);
}

// Writes an IFD of `entries` (sorted by tag, the first of a tag kept) at the
// end of `out`, then the values and directories it copies; where it lies.
template <class Bytes>
std::optional<std::size_t> WriteIfd(std::vector<TEntry> entries, Bytes& out, bool big_endian, std::size_t start_size,
                                    int depth) {
  std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.tag < b.tag; });
  entries.erase(std::unique(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.tag == b.tag; }),
                entries.end());
  const std::optional<std::size_t> ifd = Extend(out, start_size, 2 + 12 * std::uint64_t(entries.size()) + 4);
  if (!ifd) return std::nullopt;
  std::size_t written = 0;
  for (const TEntry& e : entries) {
    std::array<std::uint8_t, 12> raw = e.raw;
    std::optional<std::size_t> moved;  // where the value or directory now lies
    if (e.source && IsPointer(e.tag)) {
      moved = CopyPointee(e, out, big_endian, start_size, depth);
      if (!moved) continue;
    } else if (e.source && e.value_bytes > 0) {
      moved = Extend(out, start_size, e.value_bytes);
      if (!moved) continue;
      std::copy_n(e.source->bytes.begin() + std::ptrdiff_t(e.value_at), e.value_bytes,
                  out.begin() + std::ptrdiff_t(*moved));
    }
    if (moved) Put(raw, 8, std::uint32_t(*moved), 4, big_endian);
    std::copy(raw.begin(), raw.end(), out.begin() + std::ptrdiff_t(*ifd + 2 + 12 * written));
    ++written;
  }
  Put(out, *ifd, std::uint32_t(written), 2, big_endian);
  // Entries left out leave their slots after the written ones: move the
  // (zero) link to the next IFD up behind the last written entry.
  std::fill_n(out.begin() + std::ptrdiff_t(*ifd + 2 + 12 * written), 4, 0);
  return ifd;
}

// The byte order and first IFD of a TIFF structure; nothing for another.
std::optional<std::pair<TStructure, std::uint64_t>> Open(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || !LooksLikeTiff(bytes)) return std::nullopt;
  const TStructure s{bytes, bytes[0] == 'M'};
  return std::pair(s, std::uint64_t(s.Read(4, 4)));
}

// Where the link to the next IFD lies after the IFD at `at`; nothing when
// the IFD does not lie within the structure.
std::optional<std::uint64_t> LinkAfter(const TStructure& s, std::uint64_t at) {
  if (!s.Holds(at, 2)) return std::nullopt;
  const std::uint64_t link = at + 2 + 12 * std::uint64_t(s.Read(at, 2));
  if (!s.Holds(link, 4)) return std::nullopt;
  return link;
}

// The SHORT or LONG values of the entry at `at` (offsets or byte counts);
// none when they are of another type or do not lie within the structure.
std::vector<std::uint32_t> IntegersOf(const TStructure& s, std::uint64_t at) {
  const std::uint16_t type = std::uint16_t(s.Read(at + 2, 2));
  if (type != kShort && type != kLong) return {};
  const int size = type == kShort ? 2 : 4;
  const std::uint64_t count = s.Read(at + 4, 4), bytes = count * std::uint64_t(size);
  const std::uint64_t values = bytes <= 4 ? at + 8 : s.Read(at + 8, 4);
  if (!s.Holds(values, bytes)) return {};
  std::vector<std::uint32_t> integers(count);
  for (std::uint64_t i = 0; i < count; ++i) integers[i] = s.Read(values + i * std::uint64_t(size), size);
  return integers;
}

// Byte ranges [begin, end) of a structure.
using TRanges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Whether each of `size` bytes lies in one of the ranges; each byte is
// visited once, however the ranges overlap.
std::vector<bool> Covering(TRanges ranges, std::size_t size) {
  std::sort(ranges.begin(), ranges.end());
  std::vector<bool> covered(size);
  std::uint64_t done = 0;
  for (const auto& [begin, end] : ranges) {
    for (std::uint64_t at = std::max(begin, done); at < std::min<std::uint64_t>(end, size); ++at) covered[at] = true;
    done = std::max(done, end);
  }
  return covered;
}

// Adds the ranges of the IFD at `at`: the directory, its values and the
// directories its pointers (the first of each) point to with theirs.
void AddDirectory(const TStructure& s, std::uint64_t at, int depth, TRanges& ranges) {
  const std::optional<std::uint64_t> link = LinkAfter(s, at);
  if (!link) return;
  ranges.emplace_back(at, *link + 4);
  std::vector<std::uint16_t> followed;
  for (const TEntry& e : EntriesOf(s, at, AnyTag, true)) {
    if (!IsPointer(e.tag)) {
      ranges.emplace_back(e.value_at, e.value_at + e.value_bytes);
    } else if (depth < kMaxDepth && std::find(followed.begin(), followed.end(), e.tag) == followed.end()) {
      followed.push_back(e.tag);
      AddDirectory(s, e.value_at, depth + 1, ranges);
    }
  }
}

// Adds the ranges of a thumbnail's IFD at `at`: the directory, its values
// and the pictures each pair of offsets and byte counts points to.
void AddThumbnail(const TStructure& s, std::uint64_t at, TRanges& ranges) {
  AddDirectory(s, at, kMaxDepth, ranges);
  const std::vector<TEntry> entries = EntriesOf(s, at, AnyTag, false);
  const auto integers = [&](std::uint16_t tag) {
    const auto e = std::find_if(entries.begin(), entries.end(), [tag](const TEntry& e) { return e.tag == tag; });
    return e == entries.end() ? std::vector<std::uint32_t>() : IntegersOf(s, e->at);
  };
  // JPEGInterchangeFormat and its length, StripOffsets and StripByteCounts,
  // TileOffsets and TileByteCounts.
  constexpr std::pair<std::uint16_t, std::uint16_t> kPictures[] = {{0x0201, 0x0202}, {0x0111, 0x0117}, {0x0144, 0x0145}};
  for (const auto& [offsets_tag, counts_tag] : kPictures) {
    const std::vector<std::uint32_t> offsets = integers(offsets_tag), counts = integers(counts_tag);
    for (std::size_t i = 0; i < std::min(offsets.size(), counts.size()); ++i)
      ranges.emplace_back(offsets[i], std::uint64_t(offsets[i]) + counts[i]);
  }
}

// Cuts the first IFD's link to the IFDs after it (EXIF's thumbnail), blanks
// the bytes only they use and drops those that end the data.
void RemoveThumbnail(std::vector<std::uint8_t>& exif) {
  const auto opened = Open(exif);
  if (!opened) return;
  const auto& [s, first] = *opened;
  const std::optional<std::uint64_t> link = LinkAfter(s, first);
  if (!link) return;
  TRanges kept{{0, 8}}, thumbnail;
  AddDirectory(s, first, 0, kept);
  std::vector<std::uint64_t> seen{first};
  for (std::uint64_t next = s.Read(*link, 4); next != 0 && seen.size() <= std::size_t(kMaxDepth) &&
                                              std::find(seen.begin(), seen.end(), next) == seen.end();) {
    seen.push_back(next);
    AddThumbnail(s, next, thumbnail);
    const std::optional<std::uint64_t> after = LinkAfter(s, next);
    next = after ? s.Read(*after, 4) : 0;
  }
  const std::vector<bool> keep = Covering(kept, exif.size()), blank = Covering(thumbnail, exif.size());
  Put(exif, std::size_t(*link), 0, 4, s.big_endian);
  for (std::size_t at = 0; at < exif.size(); ++at)
    if (blank[at] && !keep[at]) exif[at] = 0;
  std::size_t end = exif.size();
  while (blank[end - 1] && !keep[end - 1]) --end;
  exif.resize(end);
}

// The first IFD's orientation entries, in the order they lie.
std::vector<TEntry> OrientationEntries(const TStructure& s, std::uint64_t first) {
  return EntriesOf(s, first, [](std::uint16_t tag) { return tag == kOrientation; }, false);
}
bool IsOneShort(const TStructure& s, const TEntry& e) { return s.Read(e.at + 2, 2) == kShort && s.Read(e.at + 4, 4) == 1; }

// Sets PixelXDimension and PixelYDimension, where each is one SHORT or
// LONG, to the size of the picture.
void SetPixelDimensions(std::vector<std::uint8_t>& exif, int width, int height) {
  const auto opened = Open(exif);
  if (!opened) return;
  const auto& [s, first] = *opened;
  const auto is_dimension = [](std::uint16_t tag) { return tag == kPixelXDimension || tag == kPixelYDimension; };
  const std::vector<TEntry> pointers = EntriesOf(s, first, [](std::uint16_t tag) { return tag == kExifPointer; }, false);
  if (pointers.empty()) return;
  for (const TEntry& e : EntriesOf(s, pointers.front().value_at, is_dimension, false)) {
    const std::uint32_t type = s.Read(e.at + 2, 2);
    if ((type != kShort && type != kLong) || s.Read(e.at + 4, 4) != 1) continue;
    Put(exif, std::size_t(e.at + 8), std::uint32_t(e.tag == kPixelXDimension ? width : height),
        type == kShort ? 2 : 4, s.big_endian);
  }
}

}  // namespace

std::vector<std::uint8_t> ExifOfTiffFile(std::span<const std::uint8_t> file) {
  const auto opened = Open(file);
  if (!opened) return {};
  const auto& [s, ifd] = *opened;
  const std::vector<TEntry> entries = EntriesOf(s, ifd, DescribesThePhotograph, true);
  // The orientation alone is the file's own, not a photograph's.
  if (std::all_of(entries.begin(), entries.end(), [](const TEntry& e) { return e.tag == 0x0112; })) return {};
  std::vector<std::uint8_t> exif(file.begin(), file.begin() + 4);
  exif.resize(8);
  Put(exif, 4, 8, 4, s.big_endian);
  if (!WriteIfd(entries, exif, s.big_endian, 0, 0)) return {};
  return exif;
}

bool ExifIsBigEndian(std::span<const std::uint8_t> exif) { return exif.size() >= 2 && exif[0] == 'M'; }

void AddExifToTiffFile(std::string& file, std::span<const std::uint8_t> exif) {
  const auto from = Open(exif);
  const auto to = Open(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
  if (!from || !to || from->first.big_endian != to->first.big_endian) return;
  const bool big_endian = to->first.big_endian;
  std::vector<TEntry> entries = EntriesOf(to->first, to->second, AnyTag, false);
  // An orientation libtiff would refuse to read is left out.
  const bool oriented = ExifOrientation(exif) != 1;
  const auto photograph = [oriented](std::uint16_t tag) {
    return DescribesThePhotograph(tag) && (tag != 0x0112 || oriented);
  };
  const std::vector<TEntry> theirs = EntriesOf(from->first, from->second, photograph, true);
  entries.insert(entries.end(), theirs.begin(), theirs.end());
  const std::optional<std::size_t> ifd = WriteIfd(entries, file, big_endian, file.size(), 0);
  if (ifd) Put(file, 4, std::uint32_t(*ifd), 4, big_endian);
}

int ExifOrientation(std::span<const std::uint8_t> exif) {
  const auto opened = Open(exif);
  if (!opened) return 1;
  const auto& [s, first] = *opened;
  const std::vector<TEntry> entries = OrientationEntries(s, first);
  if (entries.empty() || !IsOneShort(s, entries.front())) return 1;
  const std::uint32_t value = s.Read(entries.front().at + 8, 2);
  return value >= 1 && value <= 8 ? int(value) : 1;
}

void ResetExifOrientation(std::vector<std::uint8_t>& exif) {
  const auto opened = Open(exif);
  if (!opened) return;
  const auto& [s, first] = *opened;
  for (const TEntry& e : OrientationEntries(s, first))
    if (IsOneShort(s, e)) Put(exif, std::size_t(e.at + 8), 1, 2, s.big_endian);
}

std::vector<std::uint8_t> ExifToWrite(const TPictureFile& picture) {
  std::vector<std::uint8_t> exif = picture.exif;
  RemoveThumbnail(exif);
  SetPixelDimensions(exif, picture.bitmap.Width(), picture.bitmap.Height());
  return exif;
}

}  // namespace qb
