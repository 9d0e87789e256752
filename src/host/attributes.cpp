#include "host/attributes.h"

namespace {

constexpr std::uint8_t HOST_PC_TO_CURSES[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Brightness of the sixteen PC colours (0-255), by which a terminal without
// colour decides what is the light and what the dark part of a cell.
constexpr std::uint8_t HOST_PC_LUMINANCE[16] = {0,  19,  100, 119, 51,  70,  101, 170,
                                                85, 104, 185, 204, 136, 155, 236, 255};

}  // namespace

std::uint8_t host_curses_colour(std::uint8_t pc_colour) {
  const auto base = HOST_PC_TO_CURSES[pc_colour & 7];
  return static_cast<std::uint8_t>((pc_colour & 8) ? base + 8 : base);
}

HostStyle host_style(std::uint8_t attribute, HostColours colours) {
  const auto fg = static_cast<std::uint8_t>(attribute & 0x0F);
  const auto bg = static_cast<std::uint8_t>((attribute >> 4) & 0x07);
  HostStyle style{};
  style.blank = fg == bg;
  switch (colours) {
    case HostColours::sixteen:
      style.fg = host_curses_colour(fg);
      style.bg = host_curses_colour(bg);
      break;
    case HostColours::eight:
      style.fg = host_curses_colour(fg & 7);
      style.bg = host_curses_colour(bg);
      style.bold = (fg & 8) != 0;
      break;
    case HostColours::none:
      // Light on dark is the terminal's normal text, dark on light its reverse
      // video (black on light grey, the desktop's highlight, is the common case).
      style.reverse = HOST_PC_LUMINANCE[bg] > HOST_PC_LUMINANCE[fg];
      style.bold = !style.reverse && (fg & 8) != 0;
      break;
  }
  return style;
}
