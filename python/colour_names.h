// Colours by name, as CSS names them: "red", "SteelBlue", "light_grey". Kept
// apart from the module so that the tool's parsing can take it over.
#pragma once

#include <optional>
#include <string_view>

#include <quibrel/bitmap.h>

namespace qb::python {

// The colour a CSS colour name stands for, in any case and with "_", "-" and
// spaces ignored; nothing when `name` is none.
std::optional<TColor> ColourByName(std::string_view name);

}  // namespace qb::python
