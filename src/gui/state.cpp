// The toolkit's state, its start-up, and its lists of windows, widgets and icons.
#include "gui/gui.h"
#include "gui/text.h"
#include "screen/draw.h"

ProcessId gui_pid;
Process gui_process{nullptr, 0, "Obrin Pelorax GUI", gui_idle, gui_event};
GuiWindow* gui_windows;
GuiWindow* gui_dialog;
GuiWindow gui_desktop_window;
GuiMenu gui_desktop_menu;
GuiMenus gui_menus;
GuiMenu* gui_last_menu;
std::uint8_t gui_mode;
GuiWindow* gui_moving;
std::uint8_t gui_screen_w, gui_screen_h;
std::uint8_t gui_icon_x, gui_icon_y;

EventNumber gui_ev_key, gui_ev_tick, gui_ev_button, gui_ev_button_select, gui_ev_link_activate,
    gui_ev_link_select, gui_ev_menu, gui_ev_reserved;

void gui_init() {
  gui_pid = kern_start(&gui_process);
  gui_windows = nullptr;
  gui_dialog = nullptr;
  // The rest of the toolkit's state starts as the program is loaded, so that
  // every start begins from the same toolkit.
  gui_desktop_window = GuiWindow{};
  gui_menus = GuiMenus{};
  gui_last_menu = nullptr;
  gui_redraw_flags = 0;
  gui_redraw_count = 0;
  gui_menu_rows = 0;
  gui_idle_count = 0;
  gui_menu_new(&gui_desktop_menu, "Desktop");
  gui_update_window_menu();
  gui_menus.menus = &gui_desktop_menu;
  gui_menus.desktop = &gui_desktop_menu;
  draw_init();
  gui_screen_h = draw_screen_height();
  gui_screen_w = draw_screen_width();
  gui_desktop_window.active = nullptr;
  gui_desktop_window.focused = nullptr;
  gui_ev_key = kern_alloc_event();
  gui_ev_tick = kern_alloc_event();
  gui_ev_button = kern_alloc_event();
  gui_ev_button_select = kern_alloc_event();
  gui_ev_link_activate = kern_alloc_event();
  gui_ev_link_select = kern_alloc_event();
  gui_ev_menu = kern_alloc_event();
  gui_ev_reserved = kern_alloc_event();
  kern_listen(gui_ev_tick);
  kern_set_timer(gui_ev_tick, nullptr, GUI_TICK_PERIOD);
  gui_mode = GUI_MODE_NORMAL;
  gui_moving = nullptr;
  gui_icon_x = static_cast<std::uint8_t>(gui_screen_w - 5);
  gui_icon_y = 0;
}

void gui_window_init(GuiWindow* window, std::uint8_t w, std::uint8_t h, const char* title) {
  window->x = window->y = 0;
  window->w = w;
  window->h = h;
  window->title = title;
  window->title_len = static_cast<std::uint8_t>(gui_text_length(title));
  window->next = window->prev = nullptr;
  window->owner = kern_current;
  window->passive = window->active = window->focused = nullptr;
}

void gui_window_new(GuiWindow* window, std::uint8_t w, std::uint8_t h, const char* title) {
  gui_window_init(window, w, h, title);
  gui_window_setup(window);
}

void gui_dialog_new(GuiWindow* window, std::uint8_t w, std::uint8_t h) {
  gui_window_init(window, w, h, nullptr);
  // Signed arithmetic, rounding toward zero: a dialog wider than the screen
  // lands at a negative column, stored in 8 bits.
  window->x = static_cast<std::uint8_t>((std::int16_t{gui_screen_w} - std::int16_t{w}) / 2);
  // A 10-row dialog on a 25-row screen gets y = (25 - 10 - 1) / 2 = 7.
  window->y = static_cast<std::uint8_t>((std::int16_t{gui_screen_h} - std::int16_t{h} - 1) / 2);
}

// The title button goes in first, so on empty lists it takes the focus and the close button heads
// the active list. The lists must be empty: linking these two records in again would close the
// list into a loop.
void gui_window_setup(GuiWindow* window) {
  GuiWidget& title = window->title_button;
  title.x = 0;
  title.y = 0xFF;
  title.type = GUI_BUTTON;
  title.w = window->title_len;
  title.text = window->title;
  gui_widget_add(window, &title);

  GuiWidget& close = window->close_button;
  close.x = static_cast<std::uint8_t>(window->w - 3);
  close.y = 0xFF;
  close.type = GUI_BUTTON;
  close.w = 1;
  close.text = "x";
  gui_widget_add(window, &close);
}

void gui_window_clear(GuiWindow* window) {
  window->passive = window->active = window->focused = nullptr;
  gui_window_setup(window);
}

// The links cannot answer this: next and prev are null both in a window that is not listed and in
// the only one that is.
bool gui_window_listed(const GuiWindow* window) {
  for (GuiWindow* w = gui_windows; w; w = w->next)
    if (w == window) return true;
  return false;
}

namespace {

// The window must be in the list. A null prev is taken to mean the front window, so an unlisted
// one would overwrite gui_windows and lose the others.
void gui_window_unlink(GuiWindow* window) {
  if (window->prev)
    window->prev->next = window->next;
  else
    gui_windows = window->next;
  if (window->next) window->next->prev = window->prev;
  window->next = window->prev = nullptr;
}

}  // namespace

void gui_window_open(GuiWindow* window) {
  // The front window needs no relinking. With A, B, C open, opening C gives C, A, B.
  if (window != gui_windows) {
    if (gui_window_listed(window)) gui_window_unlink(window);
    window->prev = nullptr;
    window->next = gui_windows;
    if (gui_windows) gui_windows->prev = window;
    gui_windows = window;
  }
  gui_update_window_menu();
}

void gui_window_close(GuiWindow* window) {
  if (window == nullptr) return;
  if (gui_window_listed(window)) gui_window_unlink(window);
  window->next = window->prev = nullptr;
  gui_update_window_menu();
}

void gui_dialog_open(GuiWindow* window) { gui_dialog = window; }

void gui_dialog_close() { gui_dialog = nullptr; }

void gui_widget_add(GuiWindow* window, GuiWidget* widget) {
  widget->window = window;
  if (widget->type == GUI_SEPARATOR || widget->type == GUI_LABEL) {
    widget->next = window->passive;
    window->passive = widget;
  } else {
    widget->next = window->active;
    window->active = widget;
    // The first selectable widget added keeps the focus, although later ones go ahead of it in the
    // list.
    if (window->focused == nullptr) window->focused = widget;
  }
}

// Each record is zeroed first, which drops its old link, cursor and state, so it must not still be
// in a window's list. A text entry's buffer is only pointed to and keeps its content.
void gui_widgets_place(GuiWindow* window, const GuiPlace* places, std::uint8_t count) {
  for (std::uint8_t i = 0; i < count; ++i) {
    const GuiPlace& place = places[i];
    GuiWidget* widget = place.widget;
    *widget = GuiWidget{};
    widget->type = place.type;
    widget->x = place.x;
    widget->y = place.y;
    widget->w = place.w;
    widget->h = place.h;
    widget->len = place.len;
    widget->text = place.text;
    gui_widget_add(window, widget);
  }
}

// Works on the first len bytes only. With len 8, "abc def" ends at 3, bytes 3 to 7 become NUL, and
// a cursor at column 5 moves back to 3.
void gui_entry_cut_at_space(GuiWidget* entry) {
  char* text = const_cast<char*>(entry->text);  // an entry's text is its program's writable buffer
  std::uint8_t end = 0;
  while (end < entry->len && text[end] != ' ' && text[end] != '\0') ++end;
  for (std::uint8_t i = end; i < entry->len; ++i) text[i] = '\0';
  if (entry->xpos > end) entry->xpos = end;
}

void gui_icon_add(GuiWidget* icon, ProcessId owner) {
  icon->x = gui_icon_x;
  icon->y = gui_icon_y;
  icon->owner = owner;
  // On an 80 by 25 screen the icons of the first column stand at x 75 and y 0, 5, 10, 15 and 20;
  // the next y, 25, is not below 21, so the sixth icon starts a column at x 67.
  gui_icon_y = static_cast<std::uint8_t>(gui_icon_y + 5);
  if (gui_icon_y >= gui_screen_h - 4) {
    gui_icon_y = 0;
    gui_icon_x = static_cast<std::uint8_t>(gui_icon_x - 8);
  }
  gui_widget_add(&gui_desktop_window, icon);
}

void gui_mode_set(std::uint8_t mode) { gui_mode = mode; }

std::uint8_t gui_mode_get() { return gui_mode; }
