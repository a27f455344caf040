// The claims of a HEIF or AVIF file's image items, read from its meta box:
// item types (iinf), where their bytes lie (iloc, idat), their properties
// (iprp: ispe, hvcC, av1C, a1lx, lsel) and references (iref: dimg, the
// inputs of a grid or overlay). The coded size is read from the HEVC
// sequence parameter sets and AV1 sequence headers, both those in the
// configuration property and those in the item's own bytes, which the
// decoders see too.
#include "graphics/heif_boxes.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "graphics/codecs.h"

namespace qb {
namespace {

using TBytes = std::span<const std::uint8_t>;

constexpr std::uint32_t FourCc(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
         std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint8_t(name[3]);
}

std::string NameOf(std::uint32_t type) {
  std::string name(4, ' ');
  for (int i = 0; i < 4; ++i) {
    const char c = char(type >> (24 - 8 * i));
    name[std::size_t(i)] = c >= 0x20 && c < 0x7F ? c : '?';
  }
  return name;
}

// Grids and overlays may nest; deeper than this is refused.
constexpr int kMaxDerivationDepth = 8;

// Reads big-endian fields from one box's payload; a field past its end
// refuses the file, naming the box.
class TFields {
 public:
  TFields(const char* format, std::uint32_t box, TBytes bytes) : format_(format), box_(box), bytes_(bytes) {}

  std::uint64_t Read(std::size_t size) {
    const TBytes field = Take(size);
    std::uint64_t value = 0;
    for (const std::uint8_t byte : field) value = value << 8 | byte;
    return value;
  }
  std::uint32_t U8() { return std::uint32_t(Read(1)); }
  std::uint32_t U16() { return std::uint32_t(Read(2)); }
  std::uint32_t U32() { return std::uint32_t(Read(4)); }
  // An item ID, 16 bits wide in the boxes' version 0, 32 bits after.
  std::uint32_t ItemId(bool wide) { return wide ? U32() : U16(); }
  TBytes Take(std::size_t size) {
    if (size > bytes_.size() - at_)
      throw EPictureError(std::string(format_) + ": the '" + NameOf(box_) + "' box is truncated");
    const TBytes taken = bytes_.subspan(at_, size);
    at_ += size;
    return taken;
  }
  TBytes Rest() { return Take(bytes_.size() - at_); }

 private:
  const char* format_;
  std::uint32_t box_;
  TBytes bytes_;
  std::size_t at_ = 0;
};

struct TBox {
  std::uint32_t type;
  TBytes payload;
};

// The boxes `bytes` holds one after another; one that claims more bytes
// than remain refuses the file, or at the file's top level ends the list
// (libheif reads no further either).
std::vector<TBox> BoxesIn(const char* format, TBytes bytes, bool top_level = false) {
  std::vector<TBox> boxes;
  while (!bytes.empty()) {
    TFields fields(format, FourCc("box "), bytes);
    std::uint64_t size = fields.U32();
    const std::uint32_t type = fields.U32();
    std::uint64_t header = 8;
    if (size == 1) size = fields.Read(8), header = 16;
    if (size == 0) size = bytes.size();
    if (type == FourCc("uuid")) header += 16;
    if (top_level && (size < header || size > bytes.size())) break;
    if (size < header || size > bytes.size())
      throw EPictureError(std::string(format) + ": the '" + NameOf(type) + "' box claims " + std::to_string(size) +
                          " bytes where " + std::to_string(bytes.size()) + " remain");
    boxes.push_back({type, bytes.subspan(header, size - header)});
    bytes = bytes.subspan(size);
  }
  return boxes;
}

const TBox* Find(const std::vector<TBox>& boxes, std::uint32_t type) {
  const auto box = std::find_if(boxes.begin(), boxes.end(), [&](const TBox& b) { return b.type == type; });
  return box == boxes.end() ? nullptr : &*box;
}

// A full box's version; `fields` then stand after its flags.
std::uint32_t Version(TFields& fields) { return fields.U32() >> 24; }

struct TItem {
  std::uint32_t type = 0;
  std::vector<TBytes> extents;           // where its bytes lie, in order
  std::vector<std::uint32_t> properties;  // 1-based indices into ipco
  std::vector<std::uint32_t> inputs;      // dimg: the images it is derived from
};

struct TMeta {
  std::map<std::uint32_t, TItem> items;
  std::vector<TBox> properties;
};

void ReadItemInfo(const char* format, const TBox& iinf, TMeta& meta) {
  TFields fields(format, iinf.type, iinf.payload);
  fields.Read(Version(fields) == 0 ? 2 : 4);
  for (const TBox& infe : BoxesIn(format, fields.Rest())) {
    if (infe.type != FourCc("infe")) continue;
    TFields entry(format, infe.type, infe.payload);
    const std::uint32_t version = Version(entry);
    if (version < 2) continue;  // no item type before version 2
    const std::uint32_t id = entry.ItemId(version >= 3);
    entry.U16();  // protection index
    meta.items[id].type = entry.U32();
  }
}

// iloc: each item's extents, in the file or in idat (constructed items and
// items in other files are left to libheif, which reads neither).
void ReadLocations(const char* format, const TBox& iloc, TBytes file, TBytes idat, TMeta& meta) {
  TFields fields(format, iloc.type, iloc.payload);
  const std::uint32_t version = Version(fields);
  const std::uint32_t sizes = fields.U16();
  const std::size_t offset_size = sizes >> 12, length_size = sizes >> 8 & 15, base_size = sizes >> 4 & 15;
  const std::size_t index_size = version == 1 || version == 2 ? sizes & 15 : 0;
  for (const std::size_t size : {offset_size, length_size, base_size, index_size})
    if (size != 0 && size != 4 && size != 8)
      throw EPictureError(std::string(format) + ": the 'iloc' box has fields of " + std::to_string(size) + " bytes");
  const std::uint32_t count = version < 2 ? fields.U16() : fields.U32();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t id = fields.ItemId(version >= 2);
    const std::uint32_t method = version == 1 || version == 2 ? fields.U16() & 15 : 0;
    const std::uint32_t reference = fields.U16();
    const std::uint64_t base = fields.Read(base_size);
    const std::uint32_t extents = fields.U16();
    const TBytes source = method == 0 ? file : idat;
    for (std::uint32_t e = 0; e < extents; ++e) {
      fields.Read(index_size);
      const std::uint64_t offset = fields.Read(offset_size), length = fields.Read(length_size);
      if (method > 1 || reference != 0) continue;
      const std::uint64_t start = base + offset, size = length == 0 ? source.size() - std::min<std::uint64_t>(start, source.size()) : length;
      if (start < base || start > source.size() || size > source.size() - start)
        throw EPictureError(std::string(format) + ": item " + std::to_string(id) + "'s data lies outside the " +
                            (method == 0 ? "file" : "'idat' box"));
      meta.items[id].extents.push_back(source.subspan(std::size_t(start), std::size_t(size)));
    }
  }
}

void ReadPropertyAssociations(const char* format, const TBox& ipma, TMeta& meta) {
  TFields fields(format, ipma.type, ipma.payload);
  const std::uint32_t word = fields.U32();
  const bool wide_ids = word >> 24 >= 1, wide_indices = (word & 1) != 0;
  const std::uint32_t count = fields.U32();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t id = fields.ItemId(wide_ids);
    const std::uint32_t associations = fields.U8();
    for (std::uint32_t a = 0; a < associations; ++a) {
      const std::uint32_t index = wide_indices ? fields.U16() & 0x7FFF : fields.U8() & 0x7F;
      if (index != 0) meta.items[id].properties.push_back(index);
    }
  }
}

void ReadDerivations(const char* format, const TBox& iref, TMeta& meta) {
  TFields fields(format, iref.type, iref.payload);
  const bool wide = Version(fields) >= 1;
  for (const TBox& reference : BoxesIn(format, fields.Rest())) {
    TFields entry(format, reference.type, reference.payload);
    const std::uint32_t from = entry.ItemId(wide);
    const std::uint32_t count = entry.U16();
    std::vector<std::uint32_t> to(count);
    for (std::uint32_t& id : to) id = entry.ItemId(wide);
    if (reference.type == FourCc("dimg")) {
      std::vector<std::uint32_t>& inputs = meta.items[from].inputs;
      inputs.insert(inputs.end(), to.begin(), to.end());
    }
  }
}

TMeta ReadMeta(const char* format, TBytes file) {
  const std::vector<TBox> top = BoxesIn(format, file, true);
  const TBox* meta_box = Find(top, FourCc("meta"));
  if (!meta_box) throw EPictureError(std::string(format) + ": the file has no 'meta' box");
  TFields fields(format, meta_box->type, meta_box->payload);
  Version(fields);
  const std::vector<TBox> boxes = BoxesIn(format, fields.Rest());
  TMeta meta;
  if (const TBox* iinf = Find(boxes, FourCc("iinf"))) ReadItemInfo(format, *iinf, meta);
  const TBox* idat = Find(boxes, FourCc("idat"));
  if (const TBox* iloc = Find(boxes, FourCc("iloc"))) ReadLocations(format, *iloc, file, idat ? idat->payload : TBytes(), meta);
  if (const TBox* iref = Find(boxes, FourCc("iref"))) ReadDerivations(format, *iref, meta);
  if (const TBox* iprp = Find(boxes, FourCc("iprp"))) {
    const std::vector<TBox> children = BoxesIn(format, iprp->payload);
    if (const TBox* ipco = Find(children, FourCc("ipco"))) meta.properties = BoxesIn(format, ipco->payload);
    for (const TBox& ipma : children)
      if (ipma.type == FourCc("ipma")) ReadPropertyAssociations(format, ipma, meta);
  }
  return meta;
}

// Reads bits, first the highest, from a parameter set; a read past the end
// gives zeros and marks the reader overrun.
class TBits {
 public:
  explicit TBits(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::uint32_t Read(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++at_) {
      const std::size_t byte = at_ / 8;
      overrun_ = overrun_ || byte >= bytes_.size();
      value = value << 1 | (overrun_ ? 0 : bytes_[byte] >> (7 - at_ % 8) & 1);
    }
    return value;
  }
  // An unsigned Exp-Golomb number; more than 31 leading zeros overrun.
  std::uint64_t Golomb() {
    int zeros = 0;
    while (!overrun_ && Read(1) == 0) ++zeros;
    if (zeros > 31) overrun_ = true;
    return overrun_ ? 0 : (std::uint64_t(1) << zeros) - 1 + Read(zeros);
  }
  bool Overrun() const { return overrun_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool overrun_ = false;
};

struct TCodedSize {
  std::uint64_t width, height;
};

// The first bytes of an HEVC NAL unit's payload without its emulation
// prevention bytes (00 00 03): enough for the picture size.
std::vector<std::uint8_t> PayloadOfNal(TBytes nal) {
  std::vector<std::uint8_t> payload;
  int zeros = 0;
  for (std::size_t i = 2; i < nal.size() && payload.size() < 512; ++i) {
    if (zeros >= 2 && nal[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = nal[i] == 0 ? zeros + 1 : 0;
    payload.push_back(nal[i]);
  }
  return payload;
}

// The luma size an HEVC sequence parameter set codes, before cropping.
std::optional<TCodedSize> SizeOfSps(TBytes nal) {
  TBits bits(PayloadOfNal(nal));
  bits.Read(4);  // video parameter set
  const int sub_layers = int(bits.Read(3));
  bits.Read(1);
  bits.Read(96);  // general profile, tier and level
  std::vector<std::pair<bool, bool>> present(std::size_t(sub_layers), {false, false});
  for (auto& [profile, level] : present) profile = bits.Read(1) != 0, level = bits.Read(1) != 0;
  if (sub_layers > 0) bits.Read(2 * (8 - sub_layers));
  for (const auto& [profile, level] : present) bits.Read((profile ? 88 : 0) + (level ? 8 : 0));
  bits.Golomb();  // sequence parameter set
  if (bits.Golomb() == 3) bits.Read(1);  // 4:4:4, separate planes
  const std::uint64_t width = bits.Golomb(), height = bits.Golomb();
  if (bits.Overrun()) return std::nullopt;
  return TCodedSize{width, height};
}

// The largest frame an AV1 sequence header allows.
std::optional<TCodedSize> SizeOfSequenceHeader(TBytes obu) {
  TBits bits({obu.begin(), obu.begin() + std::ptrdiff_t(std::min<std::size_t>(obu.size(), 512))});
  bits.Read(4);  // profile, still picture
  if (bits.Read(1)) {  // reduced still picture header
    bits.Read(5);
  } else {
    bool decoder_model = false;
    int delay_bits = 0;
    if (bits.Read(1)) {  // timing info
      bits.Read(64);
      if (bits.Read(1)) bits.Golomb();  // uvlc(), read as Exp-Golomb
      decoder_model = bits.Read(1) != 0;
      if (decoder_model) {
        delay_bits = int(bits.Read(5)) + 1;
        bits.Read(32 + 5 + 5);
      }
    }
    const bool display_delay = bits.Read(1) != 0;
    const int points = int(bits.Read(5)) + 1;
    for (int i = 0; i < points && !bits.Overrun(); ++i) {
      bits.Read(12);
      if (bits.Read(5) > 7) bits.Read(1);
      if (decoder_model && bits.Read(1)) bits.Read(2 * delay_bits + 1);
      if (display_delay && bits.Read(1)) bits.Read(4);
    }
  }
  const int width_bits = int(bits.Read(4)) + 1, height_bits = int(bits.Read(4)) + 1;
  const std::uint64_t width = std::uint64_t(bits.Read(width_bits)) + 1, height = std::uint64_t(bits.Read(height_bits)) + 1;
  if (bits.Overrun()) return std::nullopt;
  return TCodedSize{width, height};
}

// Calls `visit` with each HEVC sequence parameter set in an hvcC property's
// arrays.
template <class Visit>
void SpsInHvcc(const char* format, TBytes hvcc, Visit visit) {
  TFields fields(format, FourCc("hvcC"), hvcc);
  fields.Take(22);
  const std::uint32_t arrays = fields.U8();
  for (std::uint32_t a = 0; a < arrays; ++a) {
    const std::uint32_t type = fields.U8() & 0x3F, count = fields.U16();
    for (std::uint32_t n = 0; n < count; ++n) {
      const TBytes nal = fields.Take(fields.U16());
      if (type == 33) visit(nal);
    }
  }
}

// Calls `visit` with each sequence parameter set in an HEVC item's bytes:
// NAL units with 4-byte lengths, as libheif hands them to the decoder.
template <class Visit>
void SpsInHevcData(TBytes data, Visit visit) {
  while (data.size() >= 4) {
    const std::uint64_t size = std::uint64_t(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3];
    if (size > data.size() - 4) return;
    const TBytes nal = data.subspan(4, std::size_t(size));
    if (nal.size() >= 2 && (nal[0] >> 1 & 0x3F) == 33) visit(nal);
    data = data.subspan(4 + std::size_t(size));
  }
}

// Calls `visit` with each sequence header OBU's payload among AV1 OBUs.
template <class Visit>
void SequenceHeadersIn(TBytes data, Visit visit) {
  while (!data.empty()) {
    const std::uint8_t header = data[0];
    std::size_t at = 1 + (header >> 2 & 1);
    std::uint64_t size = data.size() - std::min(at, data.size());
    if (header >> 1 & 1) {
      size = 0;
      for (int shift = 0; at < data.size(); shift += 7) {
        const std::uint8_t byte = data[at++];
        if (shift < 56) size |= std::uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80)) break;
      }
    }
    if (at > data.size() || size > data.size() - at) return;
    if ((header >> 3 & 15) == 1) visit(data.subspan(at, std::size_t(size)));
    data = data.subspan(at + std::size_t(size));
  }
}

class TClaimChecker {
 public:
  TClaimChecker(const char* format, TMeta meta) : format_(format), meta_(std::move(meta)) {}

  THeifClaims Check() {
    THeifClaims claims;
    for (const auto& [id, item] : meta_.items) {
      if (IsCoded(item.type)) CheckCoded(id, item);
      if (item.type == FourCc("grid") || item.type == FourCc("iovl") || item.type == FourCc("iden"))
        InputPixels(id, item, 0);
      if (item.type == FourCc("av01") && (Property(item, FourCc("a1lx")) || Property(item, FourCc("lsel"))))
        claims.layered_items.push_back(id);
    }
    return claims;
  }

 private:
  [[noreturn]] void Refuse(std::uint32_t id, const std::string& reason) const {
    throw EPictureError(std::string(format_) + ": image " + std::to_string(id) + " " + reason);
  }

  static bool IsCoded(std::uint32_t type) { return type == FourCc("hvc1") || type == FourCc("av01"); }

  const TBox* Property(const TItem& item, std::uint32_t type) const {
    for (const std::uint32_t index : item.properties)
      if (index <= meta_.properties.size() && meta_.properties[index - 1].type == type)
        return &meta_.properties[index - 1];
    return nullptr;
  }

  // The ispe size, within the picture limits and libheif's side.
  std::optional<TCodedSize> StatedSize(const TItem& item) const {
    const TBox* ispe = Property(item, FourCc("ispe"));
    if (!ispe) return std::nullopt;
    TFields fields(format_, ispe->type, ispe->payload);
    Version(fields);
    const TCodedSize size{fields.U32(), fields.U32()};
    CheckPictureSize(format_, std::int64_t(size.width), std::int64_t(size.height), kMaxHeifSide);
    return size;
  }

  // Whether the item's irot turns it by a quarter or three.
  bool QuarterTurned(const TItem& item) const {
    const TBox* irot = Property(item, FourCc("irot"));
    return irot && !irot->payload.empty() && (irot->payload[0] & 1) != 0;
  }

  // The item's bytes, joined where they lie in several extents.
  static std::vector<std::uint8_t> Joined(const TItem& item) {
    std::vector<std::uint8_t> bytes;
    for (const TBytes extent : item.extents) bytes.insert(bytes.end(), extent.begin(), extent.end());
    return bytes;
  }

  // Every size an HEVC item's parameters code must cover its ispe, with
  // less than 64 pixels to spare (the coding units' padding). An AV1
  // sequence header states only the largest frame, which must cover the
  // ispe: a thumbnail or a layer may be coded smaller than its stream's
  // largest frame.
  void CheckCoded(std::uint32_t id, const TItem& item) const {
    const std::optional<TCodedSize> stated = StatedSize(item);
    if (!stated) Refuse(id, "states no size (no 'ispe' property)");
    const bool padded_only = item.type == FourCc("hvc1");
    const auto fits = [&](TCodedSize coded, TCodedSize claim) {
      return coded.width >= claim.width && coded.height >= claim.height &&
             (!padded_only || (coded.width - claim.width < 64 && coded.height - claim.height < 64));
    };
    // libheif 1.15 writes a picture turned a quarter with its ispe turned too.
    const bool turned = QuarterTurned(item);
    const auto check = [&](std::optional<TCodedSize> coded) {
      if (!coded) Refuse(id, "has truncated coding parameters");
      if (!fits(*coded, *stated) && !(turned && fits(*coded, {stated->height, stated->width})))
        Refuse(id, "is coded as " + std::to_string(coded->width) + " x " + std::to_string(coded->height) +
                       " pixels but states " + std::to_string(stated->width) + " x " + std::to_string(stated->height));
      CheckPictureSize(format_, std::int64_t(coded->width), std::int64_t(coded->height), kMaxHeifSide);
    };
    const std::vector<std::uint8_t> joined = item.extents.size() > 1 ? Joined(item) : std::vector<std::uint8_t>();
    const TBytes data = item.extents.size() == 1 ? item.extents[0] : TBytes(joined);
    if (item.type == FourCc("hvc1")) {
      const auto visit = [&](TBytes nal) { check(SizeOfSps(nal)); };
      if (const TBox* hvcc = Property(item, FourCc("hvcC"))) SpsInHvcc(format_, hvcc->payload, visit);
      SpsInHevcData(data, visit);
    } else {
      const auto visit = [&](TBytes obu) { check(SizeOfSequenceHeader(obu)); };
      if (const TBox* av1c = Property(item, FourCc("av1C")); av1c && av1c->payload.size() > 4)
        SequenceHeadersIn(av1c->payload.subspan(4), visit);
      SequenceHeadersIn(data, visit);
    }
  }

  // A derived image's canvas: a grid's or an overlay's claimed size.
  std::optional<TCodedSize> CanvasOf(const TItem& item) const {
    if (item.type == FourCc("iden") || item.extents.empty()) return std::nullopt;
    const std::vector<std::uint8_t> bytes = Joined(item);
    TFields fields(format_, item.type, bytes);
    fields.U8();
    const bool wide = (fields.U8() & 1) != 0;
    if (item.type == FourCc("grid")) fields.U16();  // rows and columns
    else fields.Take(8);                            // the overlay's fill colour
    const std::uint32_t width = wide ? fields.U32() : fields.U16();
    return TCodedSize{width, wide ? fields.U32() : fields.U16()};
  }

  // A grid's tiles: as many as its rows and columns, of one size, and
  // covering the canvas with less than one tile to spare.
  void CheckTiles(std::uint32_t id, const TItem& grid, TCodedSize canvas) const {
    const std::vector<std::uint8_t> bytes = Joined(grid);
    TFields fields(format_, grid.type, bytes);
    fields.U16();
    const std::uint64_t rows = fields.U8() + 1, columns = fields.U8() + 1;
    if (grid.inputs.size() != rows * columns)
      Refuse(id, "is a grid of " + std::to_string(rows) + " x " + std::to_string(columns) + " tiles but names " +
                     std::to_string(grid.inputs.size()));
    std::optional<TCodedSize> tile;
    for (const std::uint32_t input : grid.inputs) {
      const auto found = meta_.items.find(input);
      const std::optional<TCodedSize> size =
          found == meta_.items.end() ? std::nullopt : StatedSize(found->second);
      if (!size) Refuse(id, "names a tile of no stated size");
      if (tile && (size->width != tile->width || size->height != tile->height)) Refuse(id, "has tiles of different sizes");
      tile = size;
    }
    const auto covers = [](std::uint64_t count, std::uint64_t side, std::uint64_t whole) {
      return count * side >= whole && (count - 1) * side < whole;
    };
    if (!covers(columns, tile->width, canvas.width) || !covers(rows, tile->height, canvas.height))
      Refuse(id, "has " + std::to_string(rows) + " x " + std::to_string(columns) + " tiles of " +
                     std::to_string(tile->width) + " x " + std::to_string(tile->height) + " pixels for a canvas of " +
                     std::to_string(canvas.width) + " x " + std::to_string(canvas.height));
  }

  // The pixels decoding the item takes: its own for a coded image, its
  // inputs' for a derived one, which must stay within kMaxPicturePixels.
  // Each item is counted once.
  std::uint64_t InputPixels(std::uint32_t id, const TItem& item, int depth) {
    if (const auto counted = pixels_.find(id); counted != pixels_.end()) return counted->second;
    const std::uint64_t pixels = CountInputPixels(id, item, depth);
    pixels_[id] = pixels;
    return pixels;
  }

  std::uint64_t CountInputPixels(std::uint32_t id, const TItem& item, int depth) {
    if (IsCoded(item.type)) {
      const std::optional<TCodedSize> size = StatedSize(item);
      return size ? size->width * size->height : 0;
    }
    if (item.type != FourCc("grid") && item.type != FourCc("iovl") && item.type != FourCc("iden")) return 0;
    if (depth > kMaxDerivationDepth) Refuse(id, "is derived from images nested too deep");
    if (const std::optional<TCodedSize> canvas = CanvasOf(item)) {
      CheckPictureSize(format_, std::int64_t(canvas->width), std::int64_t(canvas->height), kMaxHeifSide);
      if (item.type == FourCc("grid")) CheckTiles(id, item, *canvas);
    }
    std::uint64_t pixels = 0;
    for (const std::uint32_t input : item.inputs) {
      const auto found = meta_.items.find(input);
      if (found != meta_.items.end()) pixels += InputPixels(input, found->second, depth + 1);
      if (pixels > kMaxPicturePixels)
        Refuse(id, "is derived from more than " + std::to_string(kMaxPicturePixels) + " pixels");
    }
    return pixels;
  }

  const char* format_;
  TMeta meta_;
  std::map<std::uint32_t, std::uint64_t> pixels_;
};

}  // namespace

bool THeifClaims::IsLayered(std::uint32_t item) const {
  return std::find(layered_items.begin(), layered_items.end(), item) != layered_items.end();
}

THeifClaims CheckHeifClaims(const char* format, std::span<const std::uint8_t> file) {
  return TClaimChecker(format, ReadMeta(format, file)).Check();
}

}  // namespace qb
