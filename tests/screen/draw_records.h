// Toolkit records for renderer tests, linked the way the toolkit links them:
// widgets at the front of their list, the title button added first.
#pragma once
#include <cstdint>
#include <cstring>

#include "gui/records.h"
#include "pc/board.h"
#include "screen/draw.h"
#include "screen_cells.h"

namespace records {

inline GuiWidget widget(std::uint8_t type, std::uint8_t x, std::uint8_t y, std::uint8_t w, const char* text = nullptr) {
  GuiWidget widget{};
  widget.type = type;
  widget.x = x;
  widget.y = y;
  widget.w = w;
  widget.text = text;
  return widget;
}

inline GuiWidget text_entry(std::uint8_t x, std::uint8_t y, std::uint8_t w, std::uint8_t h, std::uint8_t len,
                            const char* buffer) {
  GuiWidget entry = widget(GUI_TEXTENTRY, x, y, w, buffer);
  entry.h = h;
  entry.len = len;
  return entry;
}

inline GuiWidget icon(std::uint8_t x, std::uint8_t y, const char* title, const char* textmap) {
  GuiWidget icon = widget(GUI_ICON, x, y, 3);
  icon.title = title;
  icon.textmap = textmap;
  return icon;
}

inline void add(GuiWindow& window, GuiWidget& widget) {
  widget.window = &window;
  if (widget.type == GUI_SEPARATOR || widget.type == GUI_LABEL) {
    widget.next = window.passive;
    window.passive = &widget;
  } else {
    widget.next = window.active;
    window.active = &widget;
    if (window.focused == nullptr) window.focused = &widget;
  }
}

// A window with its title and close buttons on the top frame row.
inline void window(GuiWindow& window, std::uint8_t x, std::uint8_t y, std::uint8_t w, std::uint8_t h,
                   const char* title) {
  window = GuiWindow{};
  window.x = x;
  window.y = y;
  window.w = w;
  window.h = h;
  window.title = title;
  window.title_len = title ? static_cast<std::uint8_t>(std::strlen(title)) : 0;
  if (title == nullptr) return;
  window.title_button = widget(GUI_BUTTON, 0, 0xFF, window.title_len, title);
  add(window, window.title_button);
  window.close_button = widget(GUI_BUTTON, static_cast<std::uint8_t>(w - 3), 0xFF, 1, "x");
  add(window, window.close_button);
}

// A powered-on colour machine after draw_init, in the normal colours a redraw
// draws in, with every cell filled so that untouched cells show.
inline void screen() {
  pc_power_on(PcConfig{3, 0x3D4, 0, 0}, PcBoard{nullptr, nullptr});
  draw_reset();
  draw_init();
  draw_set_bg(0);
  draw_set_fg(15);
  cells::fill();
}

}  // namespace records
