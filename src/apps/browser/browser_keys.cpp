// The reader's keys of the browser, for the window when no field is being
// edited: Space shows the next screen, `g` goes to the address entry with
// its text ready to be typed over, `/` finds text in the page (reading on
// screen by screen), `n` finds it again, `h` lists the pages visited, `#`
// numbers the links and a number moves the focus onto that link. Also the
// list of a select's options, and the reading on to a form's end when its
// button was pressed before it.
#include "apps/browser/browser_parts.h"
#include "apps/browser/http/http.h"
#include "apps/browser/page/page.h"
#include "gui/gui.h"
#include "kernel/charset.h"
#include "kernel/text.h"

namespace {

constexpr std::uint8_t BROWSER_VISITED = OPT_BROWSER_VISITED;
constexpr std::uint8_t BROWSER_FIND_SIZE = 31;  // the text looked for: 30 characters
constexpr std::uint16_t BROWSER_FIND_TICKS = 4;  // how often a search that reads on looks again
constexpr std::uint16_t BROWSER_DIGIT_TICKS = 18;  // a digit within a second goes on with the number

// The select whose options are listed, by its place among the page's fields
// (its item moves when the page scrolls).
std::uint16_t browser_choosing;
const PageItem* browser_listed_select;

// The pages visited lately, the newest first.
char browser_visited[BROWSER_VISITED][BROWSER_ADDRESS_SIZE];
std::uint8_t browser_visited_count;
char browser_row[BROWSER_ADDRESS_SIZE];  // one of them as the list shows it

// The address entry's text is to be typed over: the first character typed
// replaces it, as a selection would.
bool browser_entry_selected;

// Finding: the text, where the last match was (its line counted from the
// page's first line shown and its column), and whether a search is reading on.
char browser_find_text[BROWSER_FIND_SIZE];
std::int32_t browser_found_line = -1;
std::uint8_t browser_found_column;
bool browser_finding;
EventNumber browser_ev_find;

GuiWindow browser_find_dialog;
GuiWidget browser_find_label, browser_find_entry;
char browser_find_typed[BROWSER_FIND_SIZE];

// A form whose button was pressed before its end was read: the page is read
// on, screen by screen, to that end, and the form then sent.
bool browser_form_waits;
std::uint16_t browser_form_number, browser_form_button;

std::uint16_t browser_link_digits;
std::uint32_t browser_digit_clock;

const char* browser_option_text(std::uint8_t k) { return page_option_text(browser_listed_select, k); }

void browser_option_chosen(std::uint8_t k) {
  if (PageItem* select = page_item_at(browser_choosing)) page_select_choose(select, k);
}

const char* browser_visited_text(std::uint8_t i) {
  text_copy(browser_row, browser_visited[i], BROWSER_ADDRESS_SIZE);
  cs_from_ascii(browser_row, text_length(browser_row));
  return browser_row;
}

void browser_visited_chosen(std::uint8_t i) {
  char address[BROWSER_ADDRESS_SIZE];
  text_copy(address, browser_visited[i], BROWSER_ADDRESS_SIZE);  // the list changes when it opens
  browser_open_address(address);
}

// Screen text folded for comparing: ASCII letters in one case.
// The page's line shown in screen row `row`, counted as the layout counts lines.
std::int32_t browser_line_of(std::uint8_t row) {
  return static_cast<std::int32_t>(page_line_count) - PAGE_ROWS + row;
}

// The text looked for on the screen, after the last match; true when found
// (then marked, with the focus on it).
bool browser_find_on_screen() {
  const std::uint16_t n = text_length(browser_find_text);
  if (n == 0 || n > PAGE_COLUMNS) return false;
  for (std::uint8_t row = 0; row < PAGE_ROWS; ++row) {
    const std::int32_t line = browser_line_of(row);
    if (line < browser_found_line) continue;
    const char* cells = page_area + row * PAGE_COLUMNS;
    for (std::uint8_t column = 0; column + n <= PAGE_COLUMNS; ++column) {
      if (line == browser_found_line && column <= browser_found_column) continue;
      std::uint16_t k = 0;
      while (k < n && text_lower(cells[column + k]) == text_lower(browser_find_text[k])) ++k;
      if (k < n) continue;
      browser_found_line = line;
      browser_found_column = column;
      page_mark(row, column, static_cast<std::uint8_t>(n));
      browser_set_status("Found. n finds the next.");
      return true;
    }
  }
  return false;
}

// Looks on this screen, then reads on screen by screen while the page has
// more; the find event comes back to look again until then.
void browser_find_step() {
  if (!browser_finding) return;
  if (http_paused() || http_client.conn == nullptr) {
    if (browser_find_on_screen()) {
      browser_finding = false;
      return;
    }
    if (!http_paused()) {
      browser_finding = false;
      browser_set_status("Not found.");
      return;
    }
    browser_down();  // the next screen
    browser_set_status("Finding... (Escape stops)");
  }
  kern_set_timer(browser_ev_find, nullptr, BROWSER_FIND_TICKS);
}

void browser_form_step() {
  if (!browser_form_waits) return;
  if (page_form_ended(browser_form_number)) {
    browser_form_waits = false;
    return page_submit_kept(browser_form_number, browser_form_button);
  }
  if (http_paused()) {
    browser_down();
    browser_set_status("Reading the rest of the form...");
  } else if (http_client.conn == nullptr) {
    browser_form_waits = false;  // stopped, or the line failed: the status says why
    return;
  }
  kern_set_timer(browser_ev_find, nullptr, BROWSER_FIND_TICKS);
}

void browser_find_start(bool again) {
  if (browser_find_text[0] == 0) return browser_set_status("Nothing to find: / asks for a text.");
  if (!again) browser_found_line = browser_line_of(0) - 1;  // from the screen's top
  browser_finding = true;
  browser_find_step();
}

void browser_find_ask() {
  const ProcessId was = kern_current;
  kern_current = browser_window.owner;  // the dialog's events are the browser's
  gui_dialog_new(&browser_find_dialog, BROWSER_COLUMNS, 1);
  kern_current = was;
  for (char& c : browser_find_typed) c = 0;
  const GuiPlace places[] = {
      {&browser_find_label, GUI_LABEL, 0, 0, 5, 1, 0, "Find:"},
      {&browser_find_entry, GUI_TEXTENTRY, 5, 0, BROWSER_COLUMNS - 7, 1, BROWSER_FIND_SIZE - 1, browser_find_typed},
  };
  gui_widgets_place(&browser_find_dialog, places, 2);
  browser_find_dialog.focused = &browser_find_entry;
  browser_find_entry.state = GUI_TEXTENTRY_EDIT;
  gui_dialog_open(&browser_find_dialog);
  gui_redraw();
}

void browser_find_close() {
  gui_dialog_close();
  gui_redraw();
}

// A digit: the focus goes onto the link of that number (a digit soon after
// another goes on with the number).
void browser_link_digit(std::uint8_t digit) {
  if (!page_link_numbers()) return browser_set_status("# numbers the links first.");
  const std::uint32_t now = kern_clock();
  if (now - browser_digit_clock > BROWSER_DIGIT_TICKS || browser_link_digits > 999) browser_link_digits = 0;
  browser_digit_clock = now;
  browser_link_digits = static_cast<std::uint16_t>(browser_link_digits * 10 + digit);
  GuiWidget* link = page_numbered_link(browser_link_digits);
  if (link == nullptr) {
    static char text[BROWSER_STATUS_SIZE];
    char digits[TEXT_DECIMAL_SIZE];
    text_decimal(browser_link_digits, 1, digits);
    text_copy(text, "No link ", sizeof text);
    text_copy(text + 8, digits, TEXT_DECIMAL_SIZE);
    const std::uint16_t n = text_length(text);
    text_copy(text + n, " on this screen.", static_cast<std::uint16_t>(sizeof text - n));
    return browser_set_status(text);
  }
  browser_focus(link);
  browser_select_link(link);
}

}  // namespace

void browser_keys_start() {
  browser_visited_count = 0;
  browser_entry_selected = browser_finding = false;
  browser_find_text[0] = 0;
  browser_found_line = -1;
  browser_link_digits = 0;
  browser_form_waits = false;
  browser_ev_find = kern_alloc_event();
  kern_listen(browser_ev_find);
  page_set_link_numbers(false);
}

void browser_read_form_on(std::uint16_t form, std::uint16_t pressed) {
  browser_form_waits = true;
  browser_form_number = form;
  browser_form_button = pressed;
  browser_set_status("Reading the rest of the form...");
  browser_form_step();
}

void browser_choose_option(PageItem* select) {
  browser_listed_select = select;
  browser_choosing = select->order;
  browser_list_open(select->options, browser_option_text, select->state, browser_option_chosen);
}

void browser_visited_add(const char* address) {
  if (address[0] == 0) return;
  std::uint8_t at = 0;  // an address visited before moves to the front
  while (at < browser_visited_count && !text_same(browser_visited[at], address)) ++at;
  if (at == browser_visited_count && browser_visited_count < BROWSER_VISITED) ++browser_visited_count;
  if (at == BROWSER_VISITED) at = BROWSER_VISITED - 1;
  for (; at > 0; --at) text_copy(browser_visited[at], browser_visited[at - 1], BROWSER_ADDRESS_SIZE);
  text_copy(browser_visited[0], address, BROWSER_ADDRESS_SIZE);
}

bool browser_address_keys(std::uint16_t key, GuiWidget* entry) {
  if (browser_entry_selected) {
    browser_entry_selected = false;
    if (key >= GUI_KEY_SPACE && key <= 0xFF) {  // typed over
      for (char& c : browser_entry_text) c = 0;
      entry->xpos = 0;
      entry->scroll = 0;
    }
  }
  return gui_entry_leave_key(key, entry);
}

bool browser_event_keys(EventNumber event, EventData data) {
  if (event == browser_ev_find) {
    browser_find_step();
    browser_form_step();
    return true;
  }
  if (event == gui_ev_button && gui_dialog == &browser_find_dialog) {
    if (data == &browser_find_entry) {  // Enter ended the typing: look for it
      text_copy(browser_find_text, browser_find_typed, BROWSER_FIND_SIZE);
      std::uint16_t n = text_length(browser_find_text);
      while (n > 0 && browser_find_text[n - 1] == ' ') browser_find_text[--n] = 0;
      browser_find_close();
      browser_find_start(false);
    }
    return true;
  }
  return false;
}

bool browser_reader_key(std::uint16_t key) {
  if (gui_dialog == &browser_find_dialog) {
    if (key == GUI_KEY_ESCAPE) browser_find_close();  // Escape twice: out of the typing, then away
    return true;
  }
  if (key == GUI_KEY_ESCAPE && browser_finding) {
    browser_finding = false;
    browser_set_status("Finding stopped.");
    return true;
  }
  if (key == GUI_KEY_ESCAPE && browser_form_waits) {
    browser_form_waits = false;
    browser_set_status("The form is not sent.");
    return true;
  }
  if (gui_windows != &browser_window) return false;
  switch (key) {
    case ' ':
      browser_down();
      return true;
    case 'g':
      browser_focus(&browser_address_entry);
      browser_address_entry.state = GUI_TEXTENTRY_EDIT;
      browser_address_entry.xpos = static_cast<std::uint8_t>(text_length(browser_entry_text));
      browser_entry_selected = true;
      browser_set_status("Type an address; Enter opens it.");
      gui_widget_redraw(&browser_address_entry);
      return true;
    case '/':
      browser_find_ask();
      return true;
    case 'n':
      browser_find_start(true);
      return true;
    case 'h':
      if (browser_visited_count == 0) return browser_set_status("No pages visited yet."), true;
      browser_list_open(browser_visited_count, browser_visited_text, 0, browser_visited_chosen);
      return true;
    case '#':
      page_set_link_numbers(!page_link_numbers());
      browser_set_status(page_link_numbers() ? "Links numbered from the next screen."
                                             : "Links not numbered from the next screen.");
      return true;
    default:
      if (key >= '0' && key <= '9') {
        browser_link_digit(static_cast<std::uint8_t>(key - '0'));
        return true;
      }
      return false;
  }
}
