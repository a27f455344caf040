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
    TEntry e{std::uint16_t(s.Read(entry, 2)), {}, copied ? &s : nullptr};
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

}  // namespace qb
