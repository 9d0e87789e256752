// The records through which programs, the toolkit and the renderer share the
// desktop's objects. Programs declare them statically; nothing is allocated.
#pragma once
#include <cstdint>

#include "capacities.h"
#include "kernel/kernel.h"

constexpr std::uint8_t GUI_SEPARATOR = 1;
constexpr std::uint8_t GUI_LABEL = 2;
constexpr std::uint8_t GUI_BUTTON = 3;
constexpr std::uint8_t GUI_HYPERLINK = 4;
constexpr std::uint8_t GUI_TEXTENTRY = 5;
constexpr std::uint8_t GUI_ICON = 6;

constexpr std::uint8_t GUI_TEXTENTRY_NORMAL = 0;
constexpr std::uint8_t GUI_TEXTENTRY_EDIT = 1;

constexpr std::uint8_t GUI_MENU_ITEMS = 10;

// The rows of a text area whose ends are recorded (see gui_row_end): one bit
// each in a widget. A row below them ends in a line break.
constexpr std::uint8_t GUI_WRAP_ROWS = OPT_GUI_WRAP_ROWS;

struct GuiWindow;

// Where a text area's rows end (see gui_row_end).
struct GuiRowEnds {
  std::uint16_t wraps;   // bit r set when row r goes on in row r + 1, not ended by a line break
  std::uint16_t spaces;  // of those, bit r set when a space between two words stood at the wrap
};

// One record for every widget type; each type uses the fields its comment
// names. A field of one type shares its bytes with one of another type that
// never has it (an icon's title with the text, its picture and a text
// area's row ends with a link's address): a record is written and read as
// its own type only, and a page full of links costs two fifths less.
struct GuiWidget {
  GuiWidget* next;
  GuiWindow* window;
  std::uint8_t x, y;  // relative to the window's interior; y 0xFF is the top frame row
  std::uint8_t type;
  std::uint8_t w;
  std::uint8_t h;      // label, text entry
  std::uint8_t len;    // text entry
  std::uint8_t state;  // text entry
  char mask;           // text entry: when not 0, shown in place of every character (a password);
                       // button: GUI_BUTTON_ROUND draws it in parentheses (a radio button)
  // Label: h lines of w characters. Button, hyperlink: the shown text. Text
  // entry: the program's writable buffer of h lines of len bytes.
  union {
    const char* text;
    const char* title;  // icon
  };
  union {
    const char* url;      // hyperlink
    const char* textmap;  // icon: 3 rows of 3 characters, or null
    GuiRowEnds row_ends;  // text entry
  };
  std::uint8_t xpos, ypos;    // text entry cursor
  std::uint8_t scroll;        // text entry: the first cell of the cursor line shown while it is edited
  ProcessId owner;            // icon
  // Text entry: when set, its program edits it and is given every key while
  // it is being edited, before the toolkit's editor; true when it took the
  // key. A mail text far longer than the rows shown is kept by its program.
  bool (*keys)(std::uint16_t key, GuiWidget* entry);
};

constexpr char GUI_BUTTON_ROUND = '(';

// Where a program puts one of its widgets: the fields it sets, one row of a
// table from which a window is built.
struct GuiPlace {
  GuiWidget* widget;
  std::uint8_t type, x, y, w, h, len;
  const char* text;
};

struct GuiWindow {
  GuiWindow* next;
  GuiWindow* prev;
  ProcessId owner;
  GuiWidget close_button;
  GuiWidget title_button;
  GuiWidget* passive;  // separators and labels, the one added last first
  GuiWidget* active;   // selectable widgets, the one added last first
  GuiWidget* focused;
  std::uint8_t x, y;  // left frame column x; top frame row y + 1
  std::uint8_t w, h;  // interior
  const char* title;
  std::uint8_t title_len;
};

struct GuiMenuItem {
  const char* text;
  std::uint8_t len;
};

struct GuiMenu {
  GuiMenu* next;
  const char* title;
  std::uint8_t title_len;
  std::uint8_t selected;
  std::uint8_t nitems;
  GuiMenuItem items[GUI_MENU_ITEMS];
};

struct GuiMenus {
  GuiMenu* menus;  // head of the bar: always the desktop menu
  GuiMenu* open;
  GuiMenu* desktop;
};
