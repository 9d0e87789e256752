// How a PC text attribute (background in bits 4-6, foreground in bits 0-3)
// looks on a terminal, by what the terminal can show.
#pragma once
#include <cstdint>

enum class HostColours : std::uint8_t {
  none,     // no colour at all: reverse, bold and normal only
  eight,    // the eight basic colours; bright foregrounds as bold
  sixteen,  // colours 8-15 are the bright ones
};

struct HostStyle {
  std::uint8_t fg;  // curses colour numbers; unused without colour
  std::uint8_t bg;
  bool bold;
  bool reverse;
  bool blank;  // the character must not show (foreground equals background)
};

// Curses numbers its colours 0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white; the PC 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey.
std::uint8_t host_curses_colour(std::uint8_t pc_colour);

// The blink bit (7) is never set by the system and is not shown.
HostStyle host_style(std::uint8_t attribute, HostColours colours);
