// The "Web browser" process and its window: the fixed widgets, the status
// line and the event handler that hands the buttons and links on.
#include "apps/browser/browser_parts.h"
#include "apps/browser/html/html.h"
#include "apps/browser/http/http.h"
#include "apps/browser/page/page.h"
#include "apps/desktop/sysmenu.h"
#include "gui/gui.h"
#include "net/dns/dns.h"

// Builds the browser's window and turns kernel events into navigation calls. Starting the process
// resets the navigation, page, parser and HTTP state, then places the fixed widgets and registers
// for four events. From then on the event handler passes button, link and name-lookup events to
// the navigation code, which reports back through the status line.
GuiWindow browser_window;
GuiWidget browser_back_button, browser_down_button, browser_stop_button, browser_go_button;
GuiWidget browser_address_entry;
char browser_entry_text[BROWSER_ADDRESS_SIZE];

void browser_focus(GuiWidget* widget) {
  GuiWidget* left = browser_window.focused;
  if (left == widget) return;
  browser_window.focused = widget;
  if (left != nullptr) gui_widget_redraw(left);
  gui_widget_redraw(widget);
}

namespace {

Process browser_process{nullptr, 0, "Web browser", nullptr, browser_event_handler};
// The status line shows the browser's own word on what it does ("Done.",
// "Down shows more.") except while the focus is on a link: then that link's
// address, and the browser's word comes back when the focus leaves the links.
const char* browser_status_text = "";   // what the line shows
const char* browser_status_own = "";    // the browser's word

GuiWidget browser_upper_rule, browser_page_label, browser_lower_rule, browser_status_line;

}  // namespace

void browser_add_fixed_widgets() {
  // The entry keeps what the user is doing with it across a rebuild.
  const bool was_entry = browser_address_entry.type == GUI_TEXTENTRY;
  const std::uint8_t state = browser_address_entry.state;
  const std::uint8_t xpos = browser_address_entry.xpos;
  const GuiPlace places[] = {
      {&browser_back_button, GUI_BUTTON, 0, 0, 4, 0, 0, "Back"},
      {&browser_down_button, GUI_BUTTON, 10, 0, 4, 0, 0, "Down"},
      {&browser_stop_button, GUI_BUTTON, 20, 0, 4, 0, 0, "Stop"},
      {&browser_go_button, GUI_BUTTON, 32, 0, 2, 0, 0, "Go"},
      {&browser_address_entry, GUI_TEXTENTRY, 0, 1, 34, 1, BROWSER_ADDRESS_LEN, browser_entry_text},
      {&browser_upper_rule, GUI_SEPARATOR, 0, 2, BROWSER_COLUMNS, 0, 0, nullptr},
      {&browser_page_label, GUI_LABEL, 0, PAGE_TOP_ROW, PAGE_COLUMNS, PAGE_ROWS, 0, page_area},
      {&browser_lower_rule, GUI_SEPARATOR, 0, 20, BROWSER_COLUMNS, 0, 0, nullptr},
      {&browser_status_line, GUI_LABEL, 0, 21, BROWSER_COLUMNS, 1, 0, browser_status_text},
  };
  gui_widgets_place(&browser_window, places, sizeof places / sizeof places[0]);
  browser_address_entry.keys = browser_address_keys;  // Up, Down and Tab leave it for the buttons or the page
  browser_window.focused = &browser_stop_button;
  if (was_entry) {
    browser_address_entry.state = state;
    browser_address_entry.xpos = xpos;
    if (state == GUI_TEXTENTRY_EDIT) browser_window.focused = &browser_address_entry;
  }
  page_widget_count = 0;
}

const PageHost browser_page_host{
    .window = &browser_window,
    .add_fixed_widgets = browser_add_fixed_widgets,
    .status = browser_status,
    .set_status = browser_set_status,
    .show_status = browser_show_status,
    .status_after_links = browser_status_after_links,
    .submit = browser_submit,
    .choose_option = browser_choose_option,
    .read_form_on = browser_read_form_on,
};

void browser_start() {
  // Not started in this run of the system (the kernel's process list is the
  // one record of that): start from nothing.
  if (!kern_started(&browser_process)) {
    browser_nav_reset();
    page_init(&browser_page_host);
    page_reset();
    html_reset();
    http_client_reset(&browser_http_reader, SYSMENU_HOME_PAGE);
    for (char& c : browser_entry_text) c = '\0';
    browser_address_entry = GuiWidget{};
    browser_status_text = "";
    browser_status_own = "";
    kern_start(&browser_process);  // the window and the listeners are the new process's
    browser_keys_start();
    gui_window_new(&browser_window, BROWSER_COLUMNS, BROWSER_ROWS, "WWW");
    browser_add_fixed_widgets();
    browser_window.focused = &browser_address_entry;
    kern_listen(gui_ev_button);
    kern_listen(gui_ev_key);
    kern_listen(gui_ev_link_activate);
    kern_listen(gui_ev_link_select);
    kern_listen(dns_ev_found);
  }
  // A window closed with its [x] comes back with the address entry focused,
  // as at its first opening: a reflex Enter would close it again.
  if (!gui_window_listed(&browser_window) && browser_window.focused == &browser_window.close_button)
    browser_window.focused = &browser_address_entry;
  gui_window_open(&browser_window);
}

void browser_show_status(const char* text) {
  browser_status_text = text;
  browser_status_line.text = text;
  gui_widget_redraw(&browser_status_line);
}

void browser_set_status(const char* text) {
  browser_status_own = text;
  browser_show_status(text);
}

void browser_status_after_links() { browser_show_status(browser_status_own); }

const char* browser_status() { return browser_status_text; }

namespace {

// Home and End over the page (an address being edited takes them itself).
void browser_place_key(std::uint16_t key) {
  if (key == GUI_KEY_HOME) browser_home();
  if (key == GUI_KEY_END) browser_end();
}

}  // namespace

void browser_event_handler(EventNumber event, EventData data) {
  const auto* widget = static_cast<const GuiWidget*>(data);
  if (browser_event_keys(event, data)) return;
  if (event == gui_ev_button) {
    if (browser_list_button(widget)) return;
    if (widget == &browser_back_button) {
      browser_back();
      browser_focus(&browser_back_button);
    } else if (widget == &browser_down_button) {
      browser_down();
      browser_focus(&browser_down_button);
    } else if (widget == &browser_go_button || widget == &browser_address_entry) {
      browser_go();
      // A second Enter stops the request instead of starting it again.
      if (http_client.conn != nullptr || browser_resolving) browser_focus(&browser_stop_button);
    } else if (widget == &browser_stop_button) {
      browser_stop();
    } else if (PageItem* item = page_item_of(widget)) {
      page_activate(item);
    }
  } else if (event == gui_ev_key) {
    // Keys the toolkit does not use reach the front window's owner.
    const auto key = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(data));
    if (browser_list_key(key) || browser_reader_key(key)) return;
    if (gui_windows != &browser_window) return;
    if (key == GUI_KEY_PAGE_DOWN) browser_down();
    if (key == GUI_KEY_PAGE_UP) browser_up();
    if (key == GUI_KEY_TAB) gui_focus_move(GUI_DIR_DOWN);
    browser_place_key(key);
  } else if (event == gui_ev_link_activate) {
    // A link in another window (the About dialog's) brings the browser forward.
    if (widget != nullptr && widget->url != nullptr && gui_windows != &browser_window) {
      gui_window_open(&browser_window);
      gui_redraw();
    }
    browser_activate_link(widget);
  } else if (event == gui_ev_link_select) {
    browser_select_link(widget);
  } else if (event == dns_ev_found) {
    browser_on_found(static_cast<const char*>(data));
  }
}
