// Text entry editing and menu navigation: the key handlers that the toolkit's
// idle handler calls with one key at a time.
#include "gui/gui.h"
#include "gui/text.h"

namespace {

// The cursor line of an entry. An entry's text is its program's writable buffer.
char* gui_cursor_line(GuiWidget* entry) {
  return const_cast<char*>(entry->text) + entry->ypos * entry->len;
}

void gui_end_editing(GuiWidget* entry) { entry->state = GUI_TEXTENTRY_NORMAL; }

// Cells from `from` to the line's end move one place left; the last cell
// becomes NUL.
void gui_pull_left(GuiWidget* entry, char* line, std::uint8_t from) {
  for (std::uint8_t i = from; i < entry->len; ++i) line[i - 1] = line[i];
  line[entry->len - 1] = 0;
}

void gui_insert_at_cursor(GuiWidget* entry, char* line, std::uint16_t key) {
  // Cells from the cursor move one place right; the last cell loses its content.
  for (std::uint8_t i = static_cast<std::uint8_t>(entry->len - 1); i > entry->xpos; --i) line[i] = line[i - 1];
  line[entry->xpos] = static_cast<char>(key & 0xFF);
  ++entry->xpos;
}

// Just after the line's text: its first NUL, or, on a line that fills its
// cells (programs may pad lines with spaces), just after its last non-space.
std::uint8_t gui_line_end(const GuiWidget* entry, const char* line) {
  auto end = static_cast<std::uint8_t>(gui_text_length(line, entry->len));
  if (end == entry->len)
    while (end > 0 && line[end - 1] == ' ') --end;
  return end;
}

// Keys with a character code of their own; function and cursor keys, Tab,
// Escape and the other control codes are not characters.
bool gui_is_character(std::uint16_t key) { return key >= GUI_KEY_SPACE && key <= 0xFF; }

}  // namespace

bool gui_textentry_starts(std::uint16_t key) {
  return gui_is_character(key) || key == GUI_KEY_BACKSPACE || key == GUI_KEY_DELETE || key == GUI_KEY_HOME ||
         key == GUI_KEY_END;
}

// A line holds `len` characters; the cursor goes from column 0 to column `len`,
// just after a full line's last character.
void gui_textentry_key(std::uint16_t key, GuiWidget* entry) {
  if (entry->len == 0 || entry->h == 0 || entry->text == nullptr) return;
  char* line = gui_cursor_line(entry);
  const bool multi = entry->h > 1;

  switch (key) {
    case GUI_KEY_LEFT:
      if (entry->xpos > 0) --entry->xpos;
      break;
    case GUI_KEY_RIGHT:
      if (entry->xpos < entry->len && line[entry->xpos] != 0) ++entry->xpos;
      break;
    case GUI_KEY_UP:
      if (!multi)
        entry->xpos = 0;
      else if (entry->ypos > 0)
        --entry->ypos;
      else
        gui_end_editing(entry);
      break;
    case GUI_KEY_DOWN:
      if (!multi)
        entry->xpos = static_cast<std::uint8_t>(gui_text_length(line, entry->len));
      else if (entry->ypos < entry->h - 1)
        ++entry->ypos;
      else
        gui_end_editing(entry);
      break;
    case GUI_KEY_HOME:
      entry->xpos = 0;
      break;
    case GUI_KEY_END:
      entry->xpos = gui_line_end(entry, line);
      break;
    case GUI_KEY_ENTER:
      if (multi && entry->ypos < entry->h - 1) {
        ++entry->ypos;
        entry->xpos = 0;
      } else {
        gui_end_editing(entry);
      }
      break;
    case GUI_KEY_ESCAPE:
      gui_end_editing(entry);
      break;
    case GUI_KEY_BACKSPACE:
      if (entry->xpos > 0) {
        gui_pull_left(entry, line, entry->xpos);
        --entry->xpos;
      }
      break;
    case GUI_KEY_DELETE:
      if (entry->xpos < entry->len && line[entry->xpos] != 0)
        gui_pull_left(entry, line, static_cast<std::uint8_t>(entry->xpos + 1));
      break;
    default:
      if (gui_is_character(key) && entry->xpos < entry->len) gui_insert_at_cursor(entry, line, key);
      break;
  }
}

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
