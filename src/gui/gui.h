// The toolkit: the one desktop's windows, dialog, menus and icons, and the
// process that reads the keyboard and posts events to the programs.
#pragma once
#include <cstdint>

#include "capacities.h"
#include "gui/records.h"
#include "kernel/kernel.h"

constexpr std::uint8_t GUI_MODE_NORMAL = 0;
constexpr std::uint8_t GUI_MODE_MOVE = 1;
constexpr std::uint8_t GUI_MODE_SAVER = 2;

constexpr std::uint8_t GUI_REDRAW_ALL = 0x01;
constexpr std::uint8_t GUI_REDRAW_WINDOW = 0x02;
constexpr std::uint8_t GUI_REDRAW_WIDGETS = 0x04;
constexpr std::uint8_t GUI_REDRAW_MENUS = 0x08;
constexpr std::uint8_t GUI_REDRAW_MENUAREA = 0x10;

constexpr std::uint8_t GUI_REDRAW_QUEUE = OPT_GUI_REDRAW_QUEUE;
constexpr std::uint16_t GUI_SAVER_TICKS = 300;
constexpr std::uint16_t GUI_TICK_PERIOD = 18;

// Key values as kbd_read delivers them.
constexpr std::uint16_t GUI_KEY_BACKSPACE = 0x0008;
constexpr std::uint16_t GUI_KEY_TAB = 0x0009;
constexpr std::uint16_t GUI_KEY_ENTER = 0x000D;
constexpr std::uint16_t GUI_KEY_CLEAR = 0x0015;  // Ctrl-U: empties the entry's line
constexpr std::uint16_t GUI_KEY_ESCAPE = 0x001B;
constexpr std::uint16_t GUI_KEY_SPACE = 0x0020;  // the first character an entry takes
constexpr std::uint16_t GUI_KEY_F1 = 0x3B00;
constexpr std::uint16_t GUI_KEY_F3 = 0x3D00;
constexpr std::uint16_t GUI_KEY_HOME = 0x4700;
constexpr std::uint16_t GUI_KEY_UP = 0x4800;
constexpr std::uint16_t GUI_KEY_PAGE_UP = 0x4900;
constexpr std::uint16_t GUI_KEY_LEFT = 0x4B00;
constexpr std::uint16_t GUI_KEY_RIGHT = 0x4D00;
constexpr std::uint16_t GUI_KEY_END = 0x4F00;
constexpr std::uint16_t GUI_KEY_DOWN = 0x5000;
constexpr std::uint16_t GUI_KEY_PAGE_DOWN = 0x5100;
constexpr std::uint16_t GUI_KEY_DELETE = 0x5300;

// Toolkit state.
extern ProcessId gui_pid;
extern Process gui_process;
extern GuiWindow* gui_windows;
extern GuiWindow* gui_dialog;
extern GuiWindow gui_desktop_window;
extern GuiMenu gui_desktop_menu;
extern GuiMenus gui_menus;
extern GuiMenu* gui_last_menu;
extern std::uint8_t gui_mode;
// The window the arrow keys move in GUI_MODE_MOVE: the one whose title was
// chosen, even when a program brings another window to the front meanwhile.
extern GuiWindow* gui_moving;
extern std::uint8_t gui_redraw_flags;
extern GuiWidget* gui_redraw_queue[GUI_REDRAW_QUEUE];
extern std::uint8_t gui_redraw_count;
extern std::uint8_t gui_menu_rows;
extern std::uint8_t gui_screen_w, gui_screen_h;
extern std::uint8_t gui_icon_x, gui_icon_y;
extern std::uint16_t gui_idle_count;

// Event numbers, allocated by gui_init in this order. The focus keys post
// gui_ev_link_select with the link they move onto, or with null when they
// move from a link onto a widget that is none; gui_ev_button_select with the
// button they move onto.
extern EventNumber gui_ev_key, gui_ev_tick, gui_ev_button, gui_ev_button_select,
    gui_ev_link_activate, gui_ev_link_select, gui_ev_menu, gui_ev_reserved;

// State and operations.
void gui_init();
void gui_window_init(GuiWindow* window, std::uint8_t w, std::uint8_t h, const char* title);
void gui_window_new(GuiWindow* window, std::uint8_t w, std::uint8_t h, const char* title);
void gui_dialog_new(GuiWindow* window, std::uint8_t w, std::uint8_t h);
void gui_window_setup(GuiWindow* window);
void gui_window_clear(GuiWindow* window);
void gui_window_open(GuiWindow* window);
void gui_window_close(GuiWindow* window);
bool gui_window_listed(const GuiWindow* window);  // open: in the window list
void gui_dialog_open(GuiWindow* window);
void gui_dialog_close();
void gui_widget_add(GuiWindow* window, GuiWidget* widget);
// Adds `count` widgets in table order, each set afresh from its place (no
// cursor, editing state or link of an earlier use survives).
void gui_widgets_place(GuiWindow* window, const GuiPlace* places, std::uint8_t count);
// Ends a text entry's text at its first space, for good: the whole rest is
// cleared, so the cut text cannot come back, and the cursor stays inside what
// remains, so the next typed character is visible.
void gui_entry_cut_at_space(GuiWidget* entry);
void gui_icon_add(GuiWidget* icon, ProcessId owner);
void gui_menu_new(GuiMenu* menu, const char* title);
std::uint8_t gui_menu_add_item(GuiMenu* menu, const char* text);
void gui_menu_add(GuiMenu* menu);
void gui_menu_remove(GuiMenu* menu);
void gui_update_window_menu();
void gui_mode_set(std::uint8_t mode);
std::uint8_t gui_mode_get();
void gui_redraw();
void gui_redraw_all(std::uint8_t first, std::uint8_t end);
void gui_window_redraw(GuiWindow* window);
void gui_widget_redraw(GuiWidget* widget);
// Rows `first` to `first + rows - 1` of the window's interior (a label's
// text, say) scrolled up by `scroll` rows, and `changed` rows at their bottom
// are new: the screen moves the rest and draws those alone, with the
// widgets on them. A window that is not shown whole is left as
// gui_window_redraw leaves it.
void gui_window_scroll(GuiWindow* window, std::uint8_t first, std::uint8_t rows, std::uint8_t scroll,
                       std::uint8_t changed);
void gui_queue_widget(GuiWidget* widget);

// The four directions, with the values the moves take: even ones go back
// (up, left), odd ones forward (down, right).
enum GuiDirection : std::uint8_t { GUI_DIR_UP = 0, GUI_DIR_DOWN = 1, GUI_DIR_LEFT = 2, GUI_DIR_RIGHT = 3 };

// Input and dispatch.
void gui_idle();
void gui_event(EventNumber event, EventData data);
void gui_focus_move(std::uint8_t direction);  // a GuiDirection
std::uint8_t gui_activate(GuiWidget* widget);
GuiWindow* gui_current_window();

// Text entry editing and menu navigation.
// The keys that start editing a focused entry: characters and the keys that
// edit (Backspace, Delete, Home, End, Ctrl-U).
bool gui_textentry_starts(std::uint16_t key);
void gui_textentry_key(std::uint16_t key, GuiWidget* entry);
// For an entry's `keys`: Up, Down and Tab end the editing and move the focus
// to the widget before (Up) or after it, as Escape and then the arrow would
// (in a text area only from its first or last row); true when the key did.
bool gui_entry_leave_key(std::uint16_t key, GuiWidget* entry);

// How a text area's row ends, for a program that sends the text as it was
// typed rather than as it shows: typing past a row's end wraps its last word
// onto the next row, which is no line break of the writer's.
constexpr std::uint8_t GUI_ROW_BREAK = 0;       // a line break: Enter, one in the program's text, or the text's end
constexpr std::uint8_t GUI_ROW_WRAP = 1;        // goes on in the next row, in the middle of a word
constexpr std::uint8_t GUI_ROW_WRAP_SPACE = 2;  // goes on in the next row after a space (typing leaves the
                                                // space it wrapped at out of both rows)
std::uint8_t gui_row_end(const GuiWidget* entry, std::uint8_t row);
// For a program that fills a text area with a text of its own: where its
// lines are cut to fit the rows. Editing keeps the record with the rows.
void gui_row_end_set(GuiWidget* entry, std::uint8_t row, std::uint8_t end);
// A row opened at `row`, the rows from it on moved down one: it ends in a
// line break. And row `row` closed, the rows below it moved up one.
void gui_row_ends_open(GuiWidget* entry, std::uint8_t row);
void gui_row_ends_close(GuiWidget* entry, std::uint8_t row);
std::uint8_t gui_menu_key(std::uint16_t key);
void gui_menu_switch(std::uint8_t direction);     // 0 or GUI_DIR_LEFT left, 1 or GUI_DIR_RIGHT right
void gui_menu_item_move(std::uint8_t direction);  // GUI_DIR_UP (0) up, GUI_DIR_DOWN (1) down
