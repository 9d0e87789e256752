// What is drawn for each kind of redraw. Requests from programs are collected
// here and carried out by the toolkit's idle handler.
#include "gui/gui.h"
#include "screen/draw.h"
#include "screen/screen.h"

// Decides when and in what order the desktop is painted. A full or single-widget redraw asked for
// while another process is running is only recorded, as flag bits and a queue of widgets; the same
// call made while the toolkit is running draws at once, if gui_mode and what is open allow it.
// Painting goes from back to front: icons, windows, dialog, menus.
std::uint8_t gui_redraw_flags;
GuiWidget* gui_redraw_queue[GUI_REDRAW_QUEUE];
std::uint8_t gui_redraw_count;
std::uint8_t gui_menu_rows;

namespace {

bool gui_drawing_allowed() { return gui_mode == GUI_MODE_NORMAL || gui_mode == GUI_MODE_MOVE; }

// One focus on the screen: only the window that gets the keys (the dialog, the
// front window, or the desktop when no window is open) shows its focused widget.
std::uint8_t gui_focus_flag(const GuiWindow* window) {
  return window == gui_current_window() ? DRAW_F_FOCUS : 0;
}

}  // namespace

void gui_redraw() {
  if (kern_current == gui_pid) {
    if (gui_drawing_allowed()) gui_redraw_all(1, gui_screen_h);
  } else {
    gui_redraw_flags |= GUI_REDRAW_ALL;
  }
}

void gui_redraw_all(std::uint8_t first, std::uint8_t end) {
  if (!gui_drawing_allowed()) return;
  draw_clear(first, end);
  const std::uint8_t icon_focus = gui_focus_flag(&gui_desktop_window);
  for (GuiWidget* icon = gui_desktop_window.active; icon; icon = icon->next) draw_widget(icon, icon_focus, first, end);
  if (gui_windows) {
    GuiWindow* back = gui_windows;
    while (back->next) back = back->next;
    // Walks from the rearmost window by prev, so next and prev must agree. The front window is
    // left out here and drawn last, because it alone carries the front flag.
    for (GuiWindow* w = back; w != gui_windows; w = w->prev) {
      draw_window_clear(w, 0, first, end);
      draw_window(w, 0, first, end);
    }
    const auto front = static_cast<std::uint8_t>(DRAW_F_FRONT | gui_focus_flag(gui_windows));
    draw_window_clear(gui_windows, front, first, end);
    draw_window(gui_windows, front, first, end);
  }
  if (gui_dialog) draw_dialog(gui_dialog);
  draw_menus(&gui_menus);
}

void gui_window_redraw(GuiWindow* window) {
  if (gui_mode != GUI_MODE_NORMAL) return;
  // With no dialog open, a null window also matches here, hence the inner test.
  if (window == gui_dialog) {
    if (window) draw_dialog(window);
  } else if (gui_dialog == nullptr && gui_menus.open == nullptr && window == gui_windows && window) {
    draw_window(window, DRAW_F_FRONT | DRAW_F_FOCUS, 0, gui_screen_h);
  }
}

void gui_window_scroll(GuiWindow* window, std::uint8_t first, std::uint8_t rows, std::uint8_t scroll,
                       std::uint8_t changed) {
  if (gui_mode != GUI_MODE_NORMAL || gui_dialog || gui_menus.open || window != gui_windows || !window) return;
  if (scroll >= rows || changed > rows) return draw_window(window, DRAW_F_FRONT | DRAW_F_FOCUS, 0, gui_screen_h);
  const auto top = static_cast<std::uint8_t>(window->y + 2 + first);
  scr_scroll_up(static_cast<std::uint8_t>(window->x + 1), top, window->w, rows, scroll);
  const auto end = static_cast<std::uint8_t>(top + rows);
  draw_window(window, DRAW_F_FRONT | DRAW_F_FOCUS, static_cast<std::uint8_t>(end - changed), end);
  // The focus shows where its widget now is, the hardware cursor with it.
  if (window->focused) draw_widget(window->focused, DRAW_F_FRONT | DRAW_F_FOCUS, top, end);
}

void gui_widget_redraw(GuiWidget* widget) {
  if (gui_mode != GUI_MODE_NORMAL) return;
  if (kern_current != gui_pid) {
    gui_redraw_flags |= GUI_REDRAW_WIDGETS;
    gui_queue_widget(widget);
    return;
  }
  // A widget drawn now could paint over the open menu, so the request is dropped.
  if (gui_menus.open) return;
  const GuiWindow* window = widget->window;
  if (window == nullptr) return;
  const std::uint8_t focus = gui_focus_flag(window);
  if (window == gui_dialog)
    draw_widget(widget, DRAW_F_DIALOG | focus, 0, gui_screen_h);
  else if (window == gui_windows)
    draw_widget(widget, DRAW_F_FRONT | focus, 0, gui_screen_h);
  else if (window == &gui_desktop_window)
    draw_widget(widget, focus, 0, gui_screen_h);
}

void gui_queue_widget(GuiWidget* widget) {
  // Tested before the search for duplicates, so with a full queue even a widget already waiting
  // turns into a request for a window redraw.
  if (gui_redraw_count == GUI_REDRAW_QUEUE) {
    gui_redraw_flags |= GUI_REDRAW_WINDOW;
    return;
  }
  gui_redraw_flags |= GUI_REDRAW_WIDGETS;
  for (std::uint8_t i = 0; i < gui_redraw_count; ++i)
    if (gui_redraw_queue[i] == widget) return;
  gui_redraw_queue[gui_redraw_count++] = widget;
}
