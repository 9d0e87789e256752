// The text screen, the keyboard and the resident service: the lowest layer of
// the user interface. Characters go straight into text video memory; the BIOS is
// used only for the mode query, the hardware cursor and the keyboard.
#pragma once
#include <cstdint>

#include "capacities.h"

constexpr std::uint16_t SCR_ROW_BYTES = CAP_SCREEN_ROW_BYTES;

// Screen (scr_).
std::uint8_t scr_init();  // 1 on success, 0 when the mode is not 80-column text
// Back to the state the program is loaded with: no video base, so nothing is
// written until scr_init succeeds, and a zero resident-service block. The
// system never calls it (a failed scr_init keeps what an earlier one set, and
// the program is loaded once); a test process that powers the machine on many
// times calls it after each power-on.
void scr_reset();
void scr_putc(std::uint8_t c);
void scr_puts(const char* s);
void scr_gotoxy(std::uint8_t x, std::uint8_t y);
std::uint8_t scr_wherex();
std::uint8_t scr_wherey();
void scr_set_fg(std::uint8_t colour);
void scr_set_bg(std::uint8_t colour);
void scr_hide_cursor();
void scr_set_cursor(std::uint8_t x, std::uint8_t y);
// The w × h cells at column x, row y move up by n rows, characters and
// attributes, inside video memory; the n rows at the bottom keep what they
// showed until they are drawn again.
void scr_scroll_up(std::uint8_t x, std::uint8_t y, std::uint8_t w, std::uint8_t h, std::uint8_t n);

// Keyboard (kbd_): key values are the character code (1 to 255), or the scan
// code × 256 for keys without one.
std::uint8_t kbd_hit();
std::uint16_t kbd_get();
std::uint8_t kbd_ready();
std::uint16_t kbd_read();

// The resident service at software interrupt 0x61.
struct ResidentRegs {
  std::uint16_t si, di, ds, es, ax, bx, cx, dx;
};
extern ResidentRegs resident_regs;

void resident_call();
void resident_reset();
std::uint8_t resident_get();
std::uint8_t resident_set(std::uint8_t value);
