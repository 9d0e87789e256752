// The system menu process: its start-up, its menu and icons, the About dialog,
// and the handler that opens and closes its windows.
#include "apps/desktop/sysmenu.h"

#include "apps/desktop/sysmenu_parts.h"
#include "gui/gui.h"
#include "kernel/charset.h"

// Builds the system menu's objects once at start-up and afterwards only reacts to events.
// sysmenu_init starts the process, prepares the dialog, menu, link target and icons, and registers
// for button, menu and link events. sysmenu_event_handler passes buttons and icons to
// sysmenu_on_button and its own menu's choices to sysmenu_on_menu, and handles the About link
// itself. Widgets are told apart by address, so they have to stay where they are.
GuiWindow sysmenu_about;
// A separate copy of the home page address, since the conversion to ASCII works in place and would
// otherwise alter the text shown in the dialog.
char sysmenu_home_target[SYSMENU_LINK_SIZE];

GuiWidget sysmenu_about_link;
GuiWidget sysmenu_about_close;

namespace {

Process sysmenu_process{nullptr, 0, "Pelorax", nullptr, sysmenu_event_handler};
ProcessId sysmenu_pid;

GuiMenu sysmenu_menu;
std::uint8_t sysmenu_item_about, sysmenu_item_processes, sysmenu_item_netconf;

struct SysmenuLine {
  std::uint8_t x, y, w;
  const char* text;
};

// Column, row and width inside the 32 by 11 About dialog. A line has to keep x + w within 32: the
// first ends at 5 + 23 = 28, the fourth fills the row with 0 + 32. Rows from 8 down belong to the
// link and the button.
constexpr SysmenuLine sysmenu_about_lines[] = {
    {5, 0, 23, "The Pelorax Desktop OS"},     {3, 3, 28, "A modern, Internet-enabled"},
    {2, 4, 28, "operating system and desktop"}, {0, 5, 32, "environment for the IBM PC"},
    {4, 6, 26, "written by Orvalde"},
};
// Taken from the table, so an added line also gets its label and its turn in the build loop.
constexpr std::uint8_t SYSMENU_ABOUT_LINES = sizeof sysmenu_about_lines / sizeof sysmenu_about_lines[0];
GuiWidget sysmenu_about_labels[SYSMENU_ABOUT_LINES];

GuiWidget sysmenu_about_icon;
GuiWidget sysmenu_netconf_icon;

void sysmenu_icon(GuiWidget* icon, const char* title, const char* textmap) {
  icon->type = GUI_ICON;
  icon->title = title;
  icon->textmap = textmap;
  gui_icon_add(icon, sysmenu_pid);
}

void sysmenu_on_button(EventData widget) {
  if (widget == &sysmenu_about_close) {
    gui_dialog_close();
    gui_redraw();
  } else if (widget == &sysmenu_about_icon) {
    gui_dialog_open(&sysmenu_about);
    gui_redraw();
  } else if (widget == &sysmenu_netconf_ok) {
    // Only a successful apply closes the window, and closing needs the full redraw to repaint what
    // lay beneath.
    if (sysmenu_apply_netconf()) {
      gui_window_close(&sysmenu_netconf);
      gui_redraw();
    } else {
      gui_window_redraw(&sysmenu_netconf);  // stays open with the message
    }
  } else if (widget == &sysmenu_netconf_icon) {
    sysmenu_open_netconf();
    gui_redraw();
  } else if (widget == &sysmenu_processes_update) {
    // Emptied first, so that the new list does not join the old one.
    gui_window_clear(&sysmenu_processes);
    sysmenu_fill_processes();
    gui_window_redraw(&sysmenu_processes);  // the list only grows: no full redraw needed
  } else if (widget == &sysmenu_processes_close) {
    gui_window_close(&sysmenu_processes);
    gui_redraw();
  }
}

void sysmenu_on_menu() {
  const std::uint8_t item = sysmenu_menu.selected;
  if (item == sysmenu_item_about) {
    gui_dialog_open(&sysmenu_about);
  } else if (item == sysmenu_item_processes) {
    sysmenu_open_processes();
    gui_window_open(&sysmenu_processes);
  } else if (item == sysmenu_item_netconf) {
    sysmenu_open_netconf();
  }
  // Runs for every choice, so the branches above only open windows and leave the drawing to this
  // call.
  gui_redraw();
}

}  // namespace

void sysmenu_about_build() {
  gui_dialog_new(&sysmenu_about, 32, 11);
  for (std::uint8_t i = 0; i < SYSMENU_ABOUT_LINES; ++i) {
    const SysmenuLine& line = sysmenu_about_lines[i];
    sysmenu_place(&sysmenu_about_labels[i], GUI_LABEL, line.x, line.y, line.w, line.text);
    gui_widget_add(&sysmenu_about, &sysmenu_about_labels[i]);
  }
  sysmenu_place(&sysmenu_about_link, GUI_HYPERLINK, 0, 8, 32, SYSMENU_HOME_PAGE);
  // Only the buffer's address is stored here; sysmenu_init fills the buffer after this function
  // returns.
  sysmenu_about_link.url = sysmenu_home_target;
  gui_widget_add(&sysmenu_about, &sysmenu_about_link);
  sysmenu_place(&sysmenu_about_close, GUI_BUTTON, 12, 10, 5, "Close");
  gui_widget_add(&sysmenu_about, &sysmenu_about_close);
  sysmenu_about.focused = &sysmenu_about_close;
}

void sysmenu_init() {
  // The process id has to exist before sysmenu_icon hands it to gui_icon_add.
  sysmenu_pid = kern_start(&sysmenu_process);
  sysmenu_about_build();

  gui_menu_new(&sysmenu_menu, "Pelorax");
  sysmenu_item_about = gui_menu_add_item(&sysmenu_menu, "About");
  sysmenu_item_processes = gui_menu_add_item(&sysmenu_menu, "Processes");
  sysmenu_item_netconf = gui_menu_add_item(&sysmenu_menu, "TCP/IP conf");

  // The link's target is network text; the shown address stays as it is.
  std::uint8_t n = 0;
  // Stops one short of the buffer's size to leave room for the terminator; a longer address is cut
  // off.
  for (; n < SYSMENU_LINK_SIZE - 1 && SYSMENU_HOME_PAGE[n] != '\0'; ++n) sysmenu_home_target[n] = SYSMENU_HOME_PAGE[n];
  sysmenu_home_target[n] = '\0';
  cs_to_ascii(sysmenu_home_target, SYSMENU_LINK_SIZE);

  sysmenu_netconf_build();
  sysmenu_netconf_from_environment();
  gui_menu_add(&sysmenu_menu);
  sysmenu_icon(&sysmenu_about_icon, "About Pelorax", "  c ? .  ");
  sysmenu_icon(&sysmenu_netconf_icon, "TCP/IP conf", "tcp/ipcfg");

  // Listening comes last, when the windows, the menu and the icons that the handler compares
  // against are set up.
  kern_listen(gui_ev_button);
  kern_listen(gui_ev_menu);
  kern_listen(gui_ev_link_activate);
}

void sysmenu_event_handler(EventNumber event, EventData data) {
  if (event == gui_ev_button) {
    sysmenu_on_button(data);
  } else if (event == gui_ev_menu) {
    if (data == &sysmenu_menu) sysmenu_on_menu();  // menu events reach every listener
  } else if (event == gui_ev_link_activate) {
    // Every listener hears of a link; only the About dialog's own closes it.
    if (data == &sysmenu_about_link) {
      gui_dialog_close();
      gui_redraw();
    }
  }
}
