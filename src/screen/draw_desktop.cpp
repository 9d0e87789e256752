// What belongs to no window: the screen's set-up, the desktop background and
// the menu bar with its one open menu.
#include "gui/records.h"
#include "screen/draw.h"
#include "screen/screen.h"

namespace {

constexpr std::uint8_t DRAW_MENU_BOX_WIDTH = 16;
constexpr std::uint8_t DRAW_MENU_BOX_LAST_LEFT = DRAW_SCREEN_COLUMNS - DRAW_MENU_BOX_WIDTH;
constexpr const char* DRAW_SAVER_TEXT = "Screen saver: press a key to return.";

// 0 until draw_init has run.
std::uint8_t draw_width;
std::uint8_t draw_height;

void draw_menu_title(const GuiMenu* menu) {
  scr_puts(menu->title);
  scr_putc(' ');
}

void draw_bar_entry(const GuiMenus* bar, const GuiMenu* menu) {
  if (menu == bar->open) {
    draw_open_menu(menu);
  } else {
    draw_menu_title(menu);
  }
}

}  // namespace

void draw_reset() {
  draw_width = 0;
  draw_height = 0;
  scr_reset();
}

void draw_init() {
  // The resident service is told about every screen set-up; its answers are not used.
  resident_get();
  resident_set(0);
  scr_init();
  scr_hide_cursor();
  draw_set_bg(0);
  draw_set_fg(0);
  draw_screen_size(&draw_width, &draw_height);
  draw_clear(0, draw_height);
}

void draw_clear(std::uint8_t first, std::uint8_t end) {
  // No colour of its own: the background takes the colours in force.
  for (int row = first; row < end; ++row) draw_blank_at(0, static_cast<std::uint8_t>(row), draw_width);
}

void draw_menus(const GuiMenus* bar) {
  // The bar starts from normal colours: right after draw_init the colours in
  // force are black on black, and with nothing drawn before the bar (a desktop
  // without icons) its reverse would be black on black too.
  draw_set_bg(DRAW_NORMAL_BG);
  draw_set_fg(DRAW_NORMAL_FG);
  scr_gotoxy(0, 0);
  draw_reverse(1);
  for (const GuiMenu* menu = bar->menus->next; menu != nullptr; menu = menu->next) draw_bar_entry(bar, menu);

  // The desktop menu's title and its space end in the bar's last column; when
  // the other titles reach that far, it is written over their end.
  const int length = draw_length(bar->desktop->title);
  const int column = scr_wherex();
  if (column + length + 1 < DRAW_SCREEN_COLUMNS) {
    draw_blank(static_cast<std::uint8_t>(DRAW_SCREEN_COLUMNS - column - length - 1));
  } else {
    scr_gotoxy(static_cast<std::uint8_t>(DRAW_SCREEN_COLUMNS - length - 1), 0);
  }
  draw_bar_entry(bar, bar->desktop);

  draw_reverse(0);
  draw_set_bg(DRAW_NORMAL_BG);
}

void draw_open_menu(const GuiMenu* menu) {
  draw_set_bg(DRAW_NORMAL_BG);
  draw_set_fg(DRAW_NORMAL_FG);
  std::uint8_t x = scr_wherex();
  draw_menu_title(menu);
  const std::uint8_t after_title = scr_wherex();
  if (x + DRAW_MENU_BOX_WIDTH > DRAW_SCREEN_COLUMNS) x = DRAW_MENU_BOX_LAST_LEFT;

  for (std::uint8_t i = 0; i < menu->nitems; ++i) {
    const auto row = static_cast<std::uint8_t>(i + 1);
    draw_set_fg(DRAW_NORMAL_FG);
    if (i == menu->selected) {
      draw_reverse(1);
      draw_cursor(x, row);
    } else {
      draw_reverse(0);
    }
    scr_gotoxy(x, row);
    const char* text = menu->items[i].text;
    if (text[0] == '-') {
      draw_hline(DRAW_MENU_BOX_WIDTH);  // a separator line
    } else {
      scr_puts(text);  // in full, even past the box's edge
    }
    const int box_end = x + DRAW_MENU_BOX_WIDTH;
    if (scr_wherex() < box_end) draw_blank(static_cast<std::uint8_t>(box_end - scr_wherex()));
    draw_reverse(0);
  }

  // The titles after this one go on in the bar's reverse colours.
  scr_gotoxy(after_title, 0);
  draw_set_fg(DRAW_NORMAL_FG);
  draw_set_bg(DRAW_NORMAL_BG);
  draw_reverse(1);
}

void draw_saver() {
  draw_init();
  draw_set_bg(DRAW_NORMAL_BG);
  draw_set_fg(DRAW_NORMAL_FG);
  const int length = draw_length(DRAW_SAVER_TEXT);
  scr_gotoxy(static_cast<std::uint8_t>((draw_width - length) / 2), static_cast<std::uint8_t>(draw_height / 2));
  scr_puts(DRAW_SAVER_TEXT);
}

std::uint8_t draw_screen_width() { return draw_width; }
std::uint8_t draw_screen_height() { return draw_height; }
