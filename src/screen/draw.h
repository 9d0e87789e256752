// The renderer: toolkit records turned into characters and attributes. It keeps
// no picture of the screen and clips by rows only (first row included, end row
// excluded).
#pragma once
#include <cstdint>

#include "capacities.h"
#include "kernel/text.h"

struct GuiWidget;
struct GuiWindow;
struct GuiMenu;
struct GuiMenus;

// The text screen and its normal colours: bright white on black.
constexpr std::uint8_t DRAW_SCREEN_COLUMNS = CAP_SCREEN_COLUMNS;
constexpr std::uint8_t DRAW_SCREEN_ROWS = CAP_SCREEN_ROWS;
constexpr std::uint8_t DRAW_NORMAL_FG = 15;
constexpr std::uint8_t DRAW_NORMAL_BG = 0;
constexpr std::uint8_t DRAW_LINK_FG = 11;  // bright cyan: a link not focused

// The characters of a text before its NUL.
inline int draw_length(const char* s) { return text_length(s); }

// DRAW_F_FOCUS: for one widget, that it is focused; for draw_window and
// draw_widget, that the window has the keys, so its focused widget shows it.
constexpr std::uint8_t DRAW_F_FOCUS = 0x01;
constexpr std::uint8_t DRAW_F_FRONT = 0x02;
constexpr std::uint8_t DRAW_F_DIALOG = 0x04;

// Code page 437 frame characters.
constexpr std::uint8_t DRAW_CORNER_TL = 0xDA;
constexpr std::uint8_t DRAW_CORNER_TR = 0xBF;
constexpr std::uint8_t DRAW_CORNER_BL = 0xC0;
constexpr std::uint8_t DRAW_CORNER_BR = 0xD9;
constexpr std::uint8_t DRAW_HLINE = 0xC4;
constexpr std::uint8_t DRAW_VLINE = 0xB3;

// Primitives.
void draw_set_fg(std::uint8_t colour);
void draw_set_bg(std::uint8_t colour);
void draw_reverse(std::uint8_t on);
void draw_hline_at(std::uint8_t x, std::uint8_t y, std::uint8_t n);
void draw_hline(std::uint8_t n);
void draw_vline_at(std::uint8_t x, std::uint8_t y, std::uint8_t n);
void draw_vline(std::uint8_t n);
void draw_blank_at(std::uint8_t x, std::uint8_t y, std::uint8_t n);
void draw_blank(std::uint8_t n);
void draw_text_n(const char* s, std::uint8_t n);
void draw_cursor(std::uint8_t x, std::uint8_t y);
void draw_screen_size(std::uint8_t* width, std::uint8_t* height);

// Widgets, windows and the dialog.
void draw_widget_at(const GuiWidget* widget, std::uint8_t origin_x, std::uint8_t origin_y,
                    std::uint8_t first, std::uint8_t end, std::uint8_t flags);
void draw_widget(const GuiWidget* widget, std::uint8_t flags, std::uint8_t first, std::uint8_t end);
void draw_window_clear(const GuiWindow* window, std::uint8_t flags, std::uint8_t first, std::uint8_t end);
void draw_window(const GuiWindow* window, std::uint8_t flags, std::uint8_t first, std::uint8_t end);
void draw_dialog(const GuiWindow* window);

// Screen set-up, background and menus.
void draw_init();
// Back to the state the program is loaded with: no screen size until draw_init,
// and scr_reset. Like scr_reset, only for a test process that boots many times.
void draw_reset();
void draw_clear(std::uint8_t first, std::uint8_t end);
void draw_menus(const GuiMenus* bar);
void draw_open_menu(const GuiMenu* menu);
// The screen saver's picture: a blank screen with one line saying a key returns.
void draw_saver();
std::uint8_t draw_screen_width();
std::uint8_t draw_screen_height();
