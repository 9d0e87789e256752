// Menu navigation: the key handler that the toolkit's idle handler calls with
// one key at a time while a menu is open.
#include "gui/gui.h"

std::uint8_t gui_menu_key(std::uint16_t key) {
  GuiMenu* open = gui_menus.open;
  if (open->nitems > gui_menu_rows) gui_menu_rows = open->nitems;

  switch (key) {
    case GUI_KEY_RIGHT:
      gui_menu_switch(GUI_DIR_RIGHT);
      return GUI_REDRAW_MENUAREA;
    case GUI_KEY_LEFT:
      gui_menu_switch(GUI_DIR_LEFT);
      return GUI_REDRAW_MENUAREA;
    case GUI_KEY_DOWN:
      gui_menu_item_move(GUI_DIR_DOWN);
      return GUI_REDRAW_MENUS;
    case GUI_KEY_UP:
      gui_menu_item_move(GUI_DIR_UP);
      return GUI_REDRAW_MENUS;
    case GUI_KEY_ENTER:
      gui_last_menu = open;
      if (open == gui_menus.desktop) {
        const char* chosen = open->items[open->selected].text;
        for (GuiWindow* w = gui_windows; w; w = w->next) {
          if (w->title == chosen) {
            gui_window_open(w);
            gui_menus.open = nullptr;
            return GUI_REDRAW_ALL;
          }
        }
        gui_menus.open = nullptr;  // "(No windows)"
        return GUI_REDRAW_MENUAREA;
      }
      kern_post(gui_ev_menu, open, KERN_BROADCAST);
      gui_menus.open = nullptr;
      return GUI_REDRAW_MENUAREA;
    case GUI_KEY_F1:
      gui_last_menu = open;
      gui_menus.open = nullptr;
      return GUI_REDRAW_MENUAREA;
    default:
      return 0;
  }
}

void gui_menu_switch(std::uint8_t direction) {
  GuiMenu* open = gui_menus.open;
  gui_last_menu = open;
  if ((direction & 1) == 0) {  // left
    GuiMenu* found = gui_menus.menus;
    if (open == gui_menus.menus) {
      while (found->next) found = found->next;
    } else {
      while (found && found->next != open) found = found->next;
    }
    if (found) gui_menus.open = found;
  } else {
    gui_menus.open = open->next ? open->next : gui_menus.menus;
  }
  gui_menus.open->selected = 0;
}

void gui_menu_item_move(std::uint8_t direction) {
  GuiMenu* menu = gui_menus.open;
  if (menu->nitems == 0) return;
  const auto last = static_cast<std::uint8_t>(menu->nitems - 1);
  auto is_separator = [menu](std::uint8_t i) { return menu->items[i].text && menu->items[i].text[0] == '-'; };

  if ((direction & 1) == 0) {  // up
    if (menu->selected == 0) {
      menu->selected = last;
    } else {
      --menu->selected;
      if (is_separator(menu->selected) && menu->selected > 0) --menu->selected;
    }
  } else {
    if (menu->selected >= last) {
      menu->selected = 0;
    } else {
      ++menu->selected;
      if (is_separator(menu->selected) && menu->selected < last) ++menu->selected;
    }
  }
}
