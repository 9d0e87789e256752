// The renderer's primitives: the colour memory, reverse video, lines, blanks and
// bounded text, all written at the screen's output position.
#include "screen/draw.h"
#include "screen/screen.h"

namespace {

// Reverse video swaps these two on the screen without forgetting them.
std::uint8_t draw_remembered_fg;
// Both hold the unswapped colours even while reverse video is on.
std::uint8_t draw_remembered_bg;

void draw_repeat(std::uint8_t c, std::uint8_t n) {
  for (std::uint8_t i = 0; i < n; ++i) scr_putc(c);
}

}  // namespace

// The colour goes to the screen unswapped, so a call during reverse video undoes the swap for the
// foreground; callers set colours first and then call draw_reverse.
void draw_set_fg(std::uint8_t colour) {
  draw_remembered_fg = colour;
  scr_set_fg(colour);
}

void draw_set_bg(std::uint8_t colour) {
  draw_remembered_bg = colour;
  scr_set_bg(colour);
}

// Works from the remembered pair, not from what the screen shows, so turning it on twice does not
// swap back. With 15 on 0 remembered, on gives 0 on 15 and off gives 15 on 0.
void draw_reverse(std::uint8_t on) {
  if (on != 0) {
    scr_set_fg(draw_remembered_bg);
    scr_set_bg(draw_remembered_fg);
  } else {
    scr_set_fg(draw_remembered_fg);
    scr_set_bg(draw_remembered_bg);
  }
}

void draw_hline_at(std::uint8_t x, std::uint8_t y, std::uint8_t n) {
  scr_gotoxy(x, y);
  draw_hline(n);
}

void draw_hline(std::uint8_t n) { draw_repeat(DRAW_HLINE, n); }

void draw_vline_at(std::uint8_t x, std::uint8_t y, std::uint8_t n) {
  // Each bar needs its own position, one row further down.
  for (std::uint8_t i = 0; i < n; ++i) {
    scr_gotoxy(x, static_cast<std::uint8_t>(y + i));
    scr_putc(DRAW_VLINE);
  }
}

void draw_vline(std::uint8_t n) { draw_repeat(DRAW_VLINE, n); }

void draw_blank_at(std::uint8_t x, std::uint8_t y, std::uint8_t n) {
  scr_gotoxy(x, y);
  draw_blank(n);
}

void draw_blank(std::uint8_t n) { draw_repeat(' ', n); }

void draw_text_n(const char* s, std::uint8_t n) {
  // The count is tested before the character, so a text that fills all n places needs no NUL. A
  // shorter text is not padded.
  for (std::uint8_t i = 0; i < n && s[i] != '\0'; ++i) scr_putc(static_cast<std::uint8_t>(s[i]));
}

void draw_cursor(std::uint8_t x, std::uint8_t y) { scr_set_cursor(x, y); }

void draw_screen_size(std::uint8_t* width, std::uint8_t* height) {
  *width = DRAW_SCREEN_COLUMNS;
  *height = DRAW_SCREEN_ROWS;
}
