// The effect declaration written as JSON, for the JavaScript package and the
// web playground.
#pragma once

#include <string>

namespace qb {

// Every effect in the declaration's order:
// [{"name": "Contrast", "identifier": "contrast", "description": ...,
//   "example": "Contrast:40", "moves": "none",
//   "params": [{"name": "VALUE", "identifier": "value", "kind": "integer",
//               "min": -255, "max": 255, "default": 40, "value_names": [],
//               "sample_path": ""}, ...]}, ...]
// A Kernel's default is its nine weights; a Bitmap has none (null).
std::string DeclarationJson();

}  // namespace qb
