// The text screen and the keyboard. Cells are stored straight into text video
// memory; the BIOS is asked only for the video mode, the hardware cursor and
// keystrokes.
#include "screen/screen.h"

#include "capacities.h"
#include "pc/bios_data.h"
#include "pc/interrupts.h"
#include "pc/memory.h"

namespace {

constexpr std::uint8_t SCR_VIDEO_GET_MODE = 0x0F;
constexpr std::uint8_t SCR_VIDEO_SET_CURSOR = 0x02;
constexpr std::uint8_t KBD_READ_KEY = 0x00;
constexpr std::uint8_t KBD_KEY_WAITING = 0x01;
constexpr std::uint8_t SCR_HIDDEN_ROW = CAP_SCREEN_ROWS;  // one below the last visible row
constexpr std::uint8_t SCR_INIT_FG = 0;
constexpr std::uint8_t SCR_INIT_BG = 15;

// Set by scr_init; until then there is no video base and nothing is written.
bool scr_have_base;
std::uint16_t scr_segment;
std::int8_t scr_column;
std::int8_t scr_row;
std::uint8_t scr_fg;
std::uint8_t scr_bg;
std::uint8_t scr_page;

bool scr_text_mode(std::uint8_t mode) { return mode == 2 || mode == 3 || mode == 7; }

std::uint8_t scr_attribute() { return static_cast<std::uint8_t>((scr_bg & 7) * 16 + scr_fg); }

// Offset of the output cell: the active page's start, which the BIOS keeps in
// its data area, plus the fixed 160-byte row. Like the 8086, the sum wraps
// within the video segment.
std::uint16_t scr_cell_offset() {
  const int page_start = pc_peekw(PC_BDA_SEGMENT, PC_BDA_PAGE_OFFSET);
  return static_cast<std::uint16_t>(page_start + scr_row * SCR_ROW_BYTES + scr_column * 2);
}

void scr_store(std::uint16_t offset, std::uint8_t c, std::uint8_t attribute) {
  pc_pokeb(scr_segment, offset, c);
  pc_pokeb(scr_segment, static_cast<std::uint16_t>(offset + 1), attribute);
}

void scr_bios_cursor(std::uint8_t column, std::uint8_t row) {
  PcRegs regs{};
  regs.ax = pc_word(SCR_VIDEO_SET_CURSOR, 0);
  regs.bx = pc_word(scr_page, 0);
  regs.dx = pc_word(row, column);
  pc_int(PC_INT_VIDEO, regs);
}

}  // namespace

std::uint8_t scr_init() {
  PcRegs regs{};
  regs.ax = pc_word(SCR_VIDEO_GET_MODE, 0);
  pc_int(PC_INT_VIDEO, regs);
  if (!scr_text_mode(pc_low(regs.ax))) return 0;  // the previous state stays
  scr_page = pc_high(regs.bx);
  // The adapter is told by its CRT controller port, not by the mode number.
  const bool mono = pc_peekw(PC_BDA_SEGMENT, PC_BDA_CRT_PORT) == PC_CRT_PORT_MONO;
  scr_segment = mono ? PC_VIDEO_SEGMENT_MONO : PC_VIDEO_SEGMENT_COLOUR;
  scr_have_base = true;
  scr_column = 0;
  scr_row = 0;
  scr_fg = SCR_INIT_FG;
  scr_bg = SCR_INIT_BG;
  return 1;
}

void scr_reset() {
  scr_have_base = false;
  scr_segment = 0;
  scr_column = 0;
  scr_row = 0;
  scr_fg = 0;
  scr_bg = 0;
  scr_page = 0;
  resident_regs = ResidentRegs{};
}

void scr_putc(std::uint8_t c) {
  if (!scr_have_base) return;
  scr_store(scr_cell_offset(), c, scr_attribute());
  scr_column = static_cast<std::int8_t>(scr_column + 1);
}

void scr_puts(const char* s) {
  if (!scr_have_base) return;
  const std::uint8_t attribute = scr_attribute();
  // The address is worked out once; the characters go into consecutive cells.
  std::uint16_t offset = scr_cell_offset();
  const char* p = s;
  for (; *p != '\0'; ++p) {
    scr_store(offset, static_cast<std::uint8_t>(*p), attribute);
    offset = static_cast<std::uint16_t>(offset + 2);
  }
  scr_column = static_cast<std::int8_t>(scr_column + (p - s));
}

void scr_gotoxy(std::uint8_t x, std::uint8_t y) {
  scr_column = static_cast<std::int8_t>(x);
  scr_row = static_cast<std::int8_t>(y);
}

std::uint8_t scr_wherex() { return static_cast<std::uint8_t>(scr_column); }
std::uint8_t scr_wherey() { return static_cast<std::uint8_t>(scr_row); }

void scr_set_fg(std::uint8_t colour) { scr_fg = colour; }
void scr_set_bg(std::uint8_t colour) { scr_bg = colour; }

void scr_scroll_up(std::uint8_t x, std::uint8_t y, std::uint8_t w, std::uint8_t h, std::uint8_t n) {
  if (!scr_have_base || n >= h) return;
  const int page_start = pc_peekw(PC_BDA_SEGMENT, PC_BDA_PAGE_OFFSET);
  for (std::uint8_t row = y; row + n < y + h; ++row) {
    auto to = static_cast<std::uint16_t>(page_start + row * SCR_ROW_BYTES + x * 2);
    auto from = static_cast<std::uint16_t>(to + n * SCR_ROW_BYTES);
    for (std::uint8_t i = 0; i < w; ++i, to = static_cast<std::uint16_t>(to + 2), from = static_cast<std::uint16_t>(from + 2))
      pc_pokew(scr_segment, to, pc_peekw(scr_segment, from));
  }
}

void scr_hide_cursor() { scr_bios_cursor(0, SCR_HIDDEN_ROW); }
void scr_set_cursor(std::uint8_t x, std::uint8_t y) { scr_bios_cursor(x, y); }

std::uint8_t kbd_hit() {
  PcRegs regs{};
  regs.ax = pc_word(KBD_KEY_WAITING, 0);
  pc_int(PC_INT_KEYBOARD, regs);
  return (regs.flags & PC_FLAG_ZERO) == 0 ? 1 : 0;
}

std::uint16_t kbd_get() {
  PcRegs regs{};
  regs.ax = pc_word(KBD_READ_KEY, 0);
  pc_int(PC_INT_KEYBOARD, regs);
  return regs.ax;
}

std::uint8_t kbd_ready() { return kbd_hit(); }

std::uint16_t kbd_read() {
  const std::uint16_t code = kbd_get();
  // Keys with a character code arrive as that code; the others as scan code × 256.
  const std::uint8_t character = pc_low(code);
  return character != 0 ? character : code;
}
