// One widget drawn into its window's interior. Rows outside [first, end) are
// left out; columns are never clipped, the layouts keep inside the screen.
#include "gui/records.h"
#include "screen/draw.h"
#include "screen/screen.h"

namespace {

constexpr std::uint8_t DRAW_ICON_MAP_SIZE = 3;

bool draw_row_visible(std::uint8_t row, std::uint8_t first, std::uint8_t end) {
  return first <= row && row < end;
}

std::uint8_t draw_row(std::uint8_t py, int i) { return static_cast<std::uint8_t>(py + i); }

// Characters of s before its NUL, at most n.
std::uint8_t draw_length_n(const char* s, std::uint8_t n) { return static_cast<std::uint8_t>(text_length(s, n)); }

// The line's text, then spaces up to the width.
void draw_text_padded(const char* line, std::uint8_t w) {
  draw_text_n(line, w);
  draw_blank(static_cast<std::uint8_t>(w - draw_length_n(line, w)));
}

// A password's characters: as many masks as it has characters, then spaces.
void draw_masked_padded(char mask, std::uint8_t n, std::uint8_t w) {
  for (std::uint8_t i = 0; i < n; ++i) scr_putc(static_cast<std::uint8_t>(mask));
  draw_blank(static_cast<std::uint8_t>(w - n));
}

void draw_label(const GuiWidget* widget, std::uint8_t px, std::uint8_t py, std::uint8_t first,
                std::uint8_t end) {
  for (int i = 0; i < widget->h; ++i) {
    const std::uint8_t row = draw_row(py, i);
    if (!draw_row_visible(row, first, end)) continue;  // the next line still starts at text + i × w
    scr_gotoxy(px, row);
    draw_text_padded(widget->text + i * widget->w, widget->w);
  }
}

void draw_button(const GuiWidget* widget, std::uint8_t px, std::uint8_t py, std::uint8_t flags) {
  if (flags & DRAW_F_FOCUS) {
    draw_reverse(1);
    draw_cursor(px, py);
  } else {
    draw_reverse(0);
  }
  const bool round = widget->mask == GUI_BUTTON_ROUND;
  scr_gotoxy(px, py);
  scr_putc(round ? '(' : '[');
  draw_text_n(widget->text, widget->w);
  scr_putc(round ? ')' : ']');
}

void draw_hyperlink(const GuiWidget* widget, std::uint8_t px, std::uint8_t py, std::uint8_t flags) {
  // Links are coloured text; the focused one is reversed, as a focused button
  // or entry is, so that on a page of many links the focus is the one thing
  // drawn apart.
  scr_gotoxy(px, py);
  if (flags & DRAW_F_FOCUS) {
    draw_reverse(1);
    draw_text_n(widget->text, widget->w);
    return;
  }
  draw_set_fg(DRAW_LINK_FG);
  draw_text_n(widget->text, widget->w);
  draw_set_fg(DRAW_NORMAL_FG);
}

// Markers for an entry's text that goes on past its left or right edge.
constexpr std::uint8_t DRAW_MORE_LEFT = 0xAE;   // «
constexpr std::uint8_t DRAW_MORE_RIGHT = 0xAF;  // »

// How far the row being edited is scrolled: as the toolkit left it, moved
// only where that would hide the cursor (a program set the cursor itself).
int draw_entry_scroll(const GuiWidget* widget) {
  const int w = widget->w, len = widget->len, xpos = widget->xpos;
  if (len <= w) return 0;
  int scroll = widget->scroll;
  if (xpos < scroll) scroll = xpos;
  if (xpos > scroll + w - 1) scroll = xpos - w + 1;
  if (scroll > len - w) scroll = len - w;  // just after a full line the cursor rests on the end mark
  return scroll;
}

// The row being edited: the line scrolled by `scroll`, between ">" and "<"
// (or the markers of text beyond the edges), with the cursor's character
// reversed and the hardware cursor on it. A cursor just after a full line's
// last cell rests on the end mark.
void draw_entry_edit_row(const char* line, std::uint8_t w, std::uint8_t len, int scroll, int xpos, std::uint8_t px,
                         std::uint8_t row, char mask) {
  const int text_len = draw_length_n(line, len);
  draw_reverse(0);
  scr_gotoxy(px, row);
  scr_putc(scroll > 0 ? DRAW_MORE_LEFT : '>');
  for (int j = 0; j < w; ++j) {
    char c = scroll + j < len ? line[scroll + j] : '\0';
    if (mask != '\0' && c != '\0') c = mask;
    if (j == xpos - scroll) {
      draw_reverse(1);
      draw_cursor(static_cast<std::uint8_t>(px + j + 1), row);
    } else {
      draw_reverse(0);
    }
    scr_putc(c != '\0' ? static_cast<std::uint8_t>(c) : ' ');
    draw_reverse(0);
  }
  if (xpos - scroll == w) {
    draw_reverse(1);
    draw_cursor(static_cast<std::uint8_t>(px + w + 1), row);
  }
  scr_putc(scroll + w < text_len ? DRAW_MORE_RIGHT : '<');
  draw_reverse(0);
}

void draw_text_entry(const GuiWidget* widget, std::uint8_t px, std::uint8_t py, std::uint8_t first,
                     std::uint8_t end, std::uint8_t flags) {
  if (flags & DRAW_F_FOCUS) {
    draw_reverse(1);
    draw_cursor(px, py);
  } else {
    draw_reverse(0);
  }
  for (int i = 0; i < widget->h; ++i) {
    const std::uint8_t row = draw_row(py, i);
    if (!draw_row_visible(row, first, end)) continue;
    const char* line = widget->text + i * widget->len;
    if (widget->state == GUI_TEXTENTRY_EDIT && i == widget->ypos) {
      // Leaves reverse off: the rows below are drawn in normal colours.
      const int scroll = draw_entry_scroll(widget);
      draw_entry_edit_row(line, widget->w, widget->len, scroll, widget->xpos, px, row, widget->mask);
    } else {
      const std::uint8_t length = draw_length_n(line, widget->len);
      scr_gotoxy(px, row);
      scr_putc(DRAW_VLINE);
      if (widget->mask != '\0')
        draw_masked_padded(widget->mask, draw_length_n(line, widget->w), widget->w);
      else
        draw_text_padded(line, widget->w);
      scr_putc(length > widget->w && widget->h == 1 ? DRAW_MORE_RIGHT : DRAW_VLINE);
    }
  }
}

void draw_icon(const GuiWidget* widget, std::uint8_t px, std::uint8_t py, std::uint8_t first,
               std::uint8_t end, std::uint8_t flags) {
  if (draw_row_visible(py, first, end)) {
    if (flags != 0) {
      draw_reverse(1);
      draw_cursor(px, py);
    } else {
      draw_reverse(0);
    }
  }
  if (widget->textmap != nullptr) {
    for (int r = 0; r < DRAW_ICON_MAP_SIZE; ++r) {
      if (draw_row_visible(py, first, end)) {
        scr_gotoxy(px, py);
        for (int c = 0; c < DRAW_ICON_MAP_SIZE; ++c) {
          scr_putc(static_cast<std::uint8_t>(widget->textmap[r * DRAW_ICON_MAP_SIZE + c]));
        }
      }
      py = static_cast<std::uint8_t>(py + 1);  // the picture's rows move on, drawn or not
    }
  }
  // The title goes under the picture, pulled left to end inside the screen.
  const int length = draw_length(widget->title);
  const std::uint8_t column =
      px + length >= DRAW_SCREEN_COLUMNS ? static_cast<std::uint8_t>(DRAW_SCREEN_COLUMNS - length) : px;
  if (draw_row_visible(py, first, end)) {
    scr_gotoxy(column, py);
    scr_puts(widget->title);
  }
}

}  // namespace

void draw_widget_at(const GuiWidget* widget, std::uint8_t origin_x, std::uint8_t origin_y,
                    std::uint8_t first, std::uint8_t end, std::uint8_t flags) {
  const auto px = static_cast<std::uint8_t>(origin_x + widget->x);
  const auto py = static_cast<std::uint8_t>(origin_y + widget->y);
  const bool visible = draw_row_visible(py, first, end);
  draw_set_fg(DRAW_NORMAL_FG);
  switch (widget->type) {
    case GUI_SEPARATOR:
      if (visible) draw_hline_at(px, py, widget->w);
      break;
    case GUI_LABEL:
      draw_label(widget, px, py, first, end);
      break;
    case GUI_BUTTON:
      if (visible) draw_button(widget, px, py, flags);
      break;
    case GUI_HYPERLINK:
      if (visible) draw_hyperlink(widget, px, py, flags);
      break;
    case GUI_TEXTENTRY:
      draw_text_entry(widget, px, py, first, end, flags);
      break;
    case GUI_ICON:
      draw_icon(widget, px, py, first, end, flags);
      break;
    default:
      break;  // unknown types draw nothing
  }
  if (widget->type >= GUI_BUTTON && widget->type <= GUI_ICON) draw_reverse(0);
  draw_set_bg(DRAW_NORMAL_BG);
  draw_set_fg(DRAW_NORMAL_FG);
}

void draw_widget(const GuiWidget* widget, std::uint8_t flags, std::uint8_t first, std::uint8_t end) {
  // DRAW_F_FOCUS says the window has the keys: only its focused widget shows it.
  const GuiWindow* window = widget->window;
  if (window->focused != widget) flags = static_cast<std::uint8_t>(flags & ~DRAW_F_FOCUS);
  draw_widget_at(widget, static_cast<std::uint8_t>(window->x + 1), static_cast<std::uint8_t>(window->y + 2),
                 first, end, flags);
}
