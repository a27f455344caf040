#include "graphics/quoted.h"

#include <algorithm>

namespace qb {
namespace {

// The length of the well-formed UTF-8 sequence of two or more bytes that
// `text` starts with; 0 when it starts with none.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  }
  if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

void AppendEscape(std::string& quoted, unsigned char byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  quoted += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
}

}  // namespace

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    const std::size_t sequence = byte >= 0x80 ? Utf8SequenceLength(text.substr(i)) : 0;
    const bool utf8_c1 = sequence == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (byte < 0x20 || byte == 0x7F || (sequence == 0 && byte >= 0x80 && byte <= 0x9F)) {
      AppendEscape(quoted, byte);  // C0, DEL, or a C1 byte outside UTF-8
    } else if (utf8_c1) {
      AppendEscape(quoted, byte);  // U+0080 to U+009F
      AppendEscape(quoted, static_cast<unsigned char>(text[i + 1]));
    } else {
      quoted += text.substr(i, std::max<std::size_t>(sequence, 1));
    }
    i += std::max<std::size_t>(sequence, 1);
  }
  return quoted + "'";
}

}  // namespace qb
