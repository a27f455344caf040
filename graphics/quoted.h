// File names and other outside text in one-line messages.
#pragma once

#include <string>
#include <string_view>

namespace qb {

// `text` in single quotes for a message, with control characters written as
// escapes (\n, \r, \t, \xHH) so that the message stays on one line and
// cannot command a terminal: C0 and DEL, and C1 both as raw bytes 0x80-0x9F
// (outside a UTF-8 sequence) and in UTF-8 (C2 80 to C2 9F, each byte escaped).
// Other UTF-8 characters and other bytes are kept.
std::string Quoted(std::string_view text);

}  // namespace qb
