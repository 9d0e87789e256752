// The program launcher's menu, icons and handler.
#include "apps/desktop/launcher.h"

#include "apps/browser/browser.h"
#include "apps/email/mail.h"
#include "apps/telnet/telnet.h"
#include "gui/gui.h"

namespace {

Process launcher_process{nullptr, 0, "Program handler", nullptr, launcher_event_handler};
ProcessId launcher_pid;

GuiMenu launcher_menu;
std::uint8_t launcher_item_browser, launcher_item_mail, launcher_item_telnet;

GuiWidget launcher_browser_icon;
GuiWidget launcher_telnet_icon;

void launcher_icon(GuiWidget* icon, const char* title, const char* textmap) {
  icon->type = GUI_ICON;
  icon->title = title;
  icon->textmap = textmap;
  gui_icon_add(icon, launcher_pid);
}

// A program started (or brought to the front) and the screen drawn anew.
void launcher_run(void (*start)()) {
  start();
  gui_redraw();
}

}  // namespace

void launcher_init() {
  // Comes before the icons, because launcher_icon passes launcher_pid on to gui_icon_add.
  launcher_pid = kern_start(&launcher_process);
  gui_menu_new(&launcher_menu, "Programs");
  gui_menu_add(&launcher_menu);
  // The returned item numbers are kept for comparison with launcher_menu.selected, so reordering
  // these calls needs no change in the handler.
  launcher_item_browser = gui_menu_add_item(&launcher_menu, "Web browser");
  launcher_item_mail = gui_menu_add_item(&launcher_menu, "E-mail");
  launcher_item_telnet = gui_menu_add_item(&launcher_menu, "Telnet client");
  launcher_icon(&launcher_browser_icon, "Web browser", "www()  ()");
  launcher_icon(&launcher_telnet_icon, "Telnet client", "telnet---");
  kern_listen(gui_ev_menu);
  kern_listen(gui_ev_button);
}

void launcher_event_handler(EventNumber event, EventData data) {
  if (event == gui_ev_menu) {
    if (data != &launcher_menu) return;  // menu events reach every listener
    const std::uint8_t item = launcher_menu.selected;
    if (item == launcher_item_browser) {
      launcher_run(browser_start);
    } else if (item == launcher_item_mail) {
      launcher_run(mail_start);
    } else if (item == launcher_item_telnet) {
      launcher_run(telnet_start);
    }
  } else if (event == gui_ev_button) {
    // A click on an icon arrives as a button event carrying the icon's address.
    if (data == &launcher_browser_icon) {
      launcher_run(browser_start);
    } else if (data == &launcher_telnet_icon) {
      launcher_run(telnet_start);
    }
  }
}
