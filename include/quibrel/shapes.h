// The named values of the effects' parameters: gradient shapes, frame types
// and compass directions.
#pragma once

#include <cstdint>

namespace qb {

// The seventeen shapes. A plain one-byte enumeration, so every byte is a
// value; bytes above gsRadDownRight draw no shape.
enum TGradientShape : std::uint8_t {
  gsRect,
  gsRoundRect,
  gsEllipse,
  gsHorizCenter,
  gsVertCenter,
  gsLeft,
  gsRight,
  gsUp,
  gsDown,
  gsRadUpLeft,
  gsRadUp,
  gsRadUpRight,
  gsRadLeft,
  gsRadRight,
  gsRadDownLeft,
  gsRadDown,
  gsRadDownRight,
};

// The shapes' names in value order.
constexpr const char* kGradientShapeNames[17] = {
    "gsRect",       "gsRoundRect", "gsEllipse",    "gsHorizCenter", "gsVertCenter",  "gsLeft",
    "gsRight",      "gsUp",        "gsDown",       "gsRadUpLeft",   "gsRadUp",       "gsRadUpRight",
    "gsRadLeft",    "gsRadRight",  "gsRadDownLeft", "gsRadDown",    "gsRadDownRight",
};

// The fifteen frame types. A plain one-byte enumeration, so every byte is a
// value; bytes above ftRock draw no texture.
enum TFrameType : std::uint8_t {
  ftForest,
  ftAsphalt,
  ftFrost,
  ftRedChaos,
  ftDarkChaos,
  ftLightChaos,
  ftPaper,
  ftWall,
  ftOrangeSkin,
  ftRugged,
  ftSnow,
  ftRain,
  ftColdPoints,
  ftHotPoints,
  ftRock,
};

// The frame types' names in value order.
constexpr const char* kFrameTypeNames[15] = {
    "ftForest", "ftAsphalt", "ftFrost",  "ftRedChaos", "ftDarkChaos",  "ftLightChaos", "ftPaper", "ftWall",
    "ftOrangeSkin", "ftRugged", "ftSnow", "ftRain",     "ftColdPoints", "ftHotPoints",  "ftRock",
};

// The eight compass directions, for the edge detection and the embosses. A
// plain one-byte enumeration, so every byte is a value; bytes above
// cdDownRight find no edges and emboss nothing (a grey emboss still greys).
enum TCompassDirection : std::uint8_t {
  cdLeft,
  cdRight,
  cdUp,
  cdDown,
  cdUpLeft,
  cdUpRight,
  cdDownLeft,
  cdDownRight,
};

// The compass directions' names in value order.
constexpr const char* kCompassDirectionNames[8] = {
    "cdLeft", "cdRight", "cdUp", "cdDown", "cdUpLeft", "cdUpRight", "cdDownLeft", "cdDownRight",
};

}  // namespace qb
