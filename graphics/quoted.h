// File names and other outside text in one-line messages.
#pragma once

#include <string>
#include <string_view>

namespace qb {

// `text` in single quotes for a message, with control characters written as
// escapes (\n, \r, \t, \xHH) so that the message stays on one line.
std::string Quoted(std::string_view text);

}  // namespace qb
