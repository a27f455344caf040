// The named colours of CSS, for effect arguments written as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qb {

// The 0xRRGGBB value of a CSS colour name (any case; "_", "-" and spaces
// ignored, so "light_grey" is "lightgrey"), or nothing.
std::optional<std::uint32_t> CssColour(std::string_view name);

}  // namespace qb
