// Windows and the dialog: frame, interior and widgets. A window record at
// (x, y) with interior w × h has its top frame row at y + 1 (row 0 is the menu
// bar), its interior at columns x + 1 to x + w and rows y + 2 to y + h + 1, and
// its bottom frame row at y + h + 2. Positions are 8-bit and wrap.
#include "gui/records.h"
#include "screen/draw.h"
#include "screen/screen.h"

namespace {

std::uint8_t draw_u8(int value) { return static_cast<std::uint8_t>(value); }

std::uint8_t draw_top_row(const GuiWindow* window) { return draw_u8(window->y + 1); }
std::uint8_t draw_first_interior_row(const GuiWindow* window) { return draw_u8(window->y + 2); }
std::uint8_t draw_bottom_row(const GuiWindow* window) { return draw_u8(window->y + window->h + 2); }
std::uint8_t draw_right_column(const GuiWindow* window) { return draw_u8(window->x + window->w + 1); }

void draw_corner(std::uint8_t x, std::uint8_t y, std::uint8_t corner) {
  scr_gotoxy(x, y);
  scr_putc(corner);
}

void draw_normal_colours() {
  draw_set_bg(DRAW_NORMAL_BG);
  draw_set_fg(DRAW_NORMAL_FG);
}

// Both lists, passive first, with `flags`; when `focus` is DRAW_F_FOCUS (the
// window has the keys) the window's focused widget gets it.
void draw_window_widgets(const GuiWindow* window, std::uint8_t flags, std::uint8_t focus, std::uint8_t first,
                         std::uint8_t end) {
  const std::uint8_t origin_x = draw_u8(window->x + 1);
  const std::uint8_t origin_y = draw_first_interior_row(window);
  for (const GuiWidget* widget = window->passive; widget != nullptr; widget = widget->next) {
    draw_widget_at(widget, origin_x, origin_y, first, end, flags);
  }
  for (const GuiWidget* widget = window->active; widget != nullptr; widget = widget->next) {
    const std::uint8_t widget_flags = widget == window->focused ? draw_u8(flags | focus) : flags;
    draw_widget_at(widget, origin_x, origin_y, first, end, widget_flags);
  }
}

}  // namespace

void draw_window_clear(const GuiWindow* window, std::uint8_t /*flags*/, std::uint8_t first, std::uint8_t end) {
  for (int i = 0; i < window->h; ++i) {
    const std::uint8_t row = draw_u8(window->y + 2 + i);
    if (first <= row && row < end) draw_blank_at(draw_u8(window->x + 1), row, window->w);
  }
  draw_normal_colours();
}

void draw_window(const GuiWindow* window, std::uint8_t flags, std::uint8_t first, std::uint8_t end) {
  const std::uint8_t x = window->x;
  const std::uint8_t top = draw_top_row(window);
  const std::uint8_t bottom = draw_bottom_row(window);
  const std::uint8_t right = draw_right_column(window);
  if (top >= end) return;
  draw_set_fg(DRAW_NORMAL_FG);

  if (top >= first) {
    // The title and close buttons fill the gaps left in this row.
    draw_corner(x, top, DRAW_CORNER_TL);
    draw_hline_at(draw_u8(x + window->title_len + 3), top, draw_u8(window->w - window->title_len - 5));
    draw_corner(right, top, DRAW_CORNER_TR);
  }

  const std::uint8_t interior_first = draw_first_interior_row(window);
  const std::uint8_t interior_last = draw_u8(window->y + window->h + 1);
  const std::uint8_t side_first = interior_first > first ? interior_first : first;
  const std::uint8_t side_last = interior_last < end - 1 ? interior_last : draw_u8(end - 1);
  if (side_first <= side_last) {
    const std::uint8_t rows = draw_u8(side_last - side_first + 1);
    draw_vline_at(x, side_first, rows);
    draw_vline_at(right, side_first, rows);
  }

  if (first <= bottom && bottom < end) {
    draw_corner(x, bottom, DRAW_CORNER_BL);
    draw_hline_at(draw_u8(x + 1), bottom, window->w);
    draw_corner(right, bottom, DRAW_CORNER_BR);
  }

  draw_window_widgets(window, draw_u8(flags & DRAW_F_FRONT), draw_u8(flags & DRAW_F_FOCUS), first, end);
  draw_normal_colours();
}

void draw_dialog(const GuiWindow* window) {
  const std::uint8_t x = window->x;
  const std::uint8_t top = draw_top_row(window);
  const std::uint8_t bottom = draw_bottom_row(window);
  const std::uint8_t right = draw_right_column(window);
  const std::uint8_t interior_first = draw_first_interior_row(window);
  draw_set_fg(DRAW_NORMAL_FG);

  draw_vline_at(x, interior_first, window->h);
  draw_vline_at(right, interior_first, window->h);
  draw_hline_at(draw_u8(x + 1), top, window->w);
  draw_hline_at(draw_u8(x + 1), bottom, window->w);

  draw_corner(x, top, DRAW_CORNER_TL);
  draw_corner(x, bottom, DRAW_CORNER_BL);
  draw_corner(right, top, DRAW_CORNER_TR);
  draw_corner(right, bottom, DRAW_CORNER_BR);

  for (int i = 0; i < window->h; ++i) {
    draw_blank_at(draw_u8(x + 1), draw_u8(window->y + 2 + i), window->w);
  }

  draw_window_widgets(window, DRAW_F_DIALOG, DRAW_F_FOCUS, 0, draw_screen_height());  // a dialog has the keys
  draw_normal_colours();
}
