// Menus of the menu bar, and the desktop menu that lists the open windows.
#include "gui/gui.h"
#include "gui/text.h"

void gui_menu_new(GuiMenu* menu, const char* title) {
  menu->next = nullptr;
  menu->title = title;
  menu->title_len = static_cast<std::uint8_t>(gui_text_length(title));
  menu->selected = 0;
  menu->nitems = 0;
}

std::uint8_t gui_menu_add_item(GuiMenu* menu, const char* text) {
  if (menu->nitems >= GUI_MENU_ITEMS) return 0;
  const std::uint8_t index = menu->nitems;
  menu->items[index] = GuiMenuItem{text, static_cast<std::uint8_t>(gui_text_length(text))};
  ++menu->nitems;
  return index;
}

void gui_menu_add(GuiMenu* menu) {
  if (gui_last_menu == nullptr) gui_last_menu = menu;
  GuiMenu** link = &gui_menus.menus;
  for (; *link; link = &(*link)->next)
    if (*link == menu) return;
  menu->next = nullptr;
  *link = menu;
}

void gui_menu_remove(GuiMenu* menu) {
  if (menu == gui_menus.menus) return;
  for (GuiMenu** link = &gui_menus.menus; *link; link = &(*link)->next) {
    if (*link == menu) {
      *link = menu->next;
      menu->next = nullptr;
      return;
    }
  }
}

void gui_update_window_menu() {
  gui_desktop_menu.nitems = 0;
  if (gui_windows == nullptr) {
    gui_menu_add_item(&gui_desktop_menu, "(No windows)");
    return;
  }
  // The items share the windows' title pointers: choosing one finds its window by them.
  for (GuiWindow* w = gui_windows; w; w = w->next) gui_menu_add_item(&gui_desktop_menu, w->title);
}
