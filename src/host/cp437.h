// Code page 437, the PC's text-mode character set, on a Linux terminal: the
// Unicode glyph of every byte, the way back for typed characters, and what to
// show where the terminal cannot print Unicode.
#pragma once
#include <cstdint>

// The glyph a byte shows on the PC's screen. 0x00 and 0xFF show as blanks.
char32_t host_cp437_glyph(std::uint8_t code);

// The byte for a typed character, false when code page 437 has none. Only
// characters that a PC keyboard could type as characters map: the glyphs of the
// control range (0x01-0x1F, 0x7F) would arrive at the system as control keys,
// so they are not taken.
bool host_cp437_from_unicode(char32_t c, std::uint8_t* code);

// The terminal's own line-drawing set (ncurses' ACS_ characters), for
// terminals that cannot print Unicode.
enum class HostAcs : std::uint8_t {
  none,
  hline, vline,
  ulcorner, urcorner, llcorner, lrcorner,
  ltee, rtee, ttee, btee, plus,
  ckboard, block, diamond, bullet, degree, plminus,
  larrow, rarrow, uarrow, darrow,
  lequal, gequal, pi, sterling,
};

// What a byte shows as without Unicode: a line-drawing character where one
// fits, else a plain ASCII character (always set, 0x20-0x7E).
struct HostFallback {
  HostAcs acs;
  char ascii;
};

HostFallback host_cp437_fallback(std::uint8_t code);
