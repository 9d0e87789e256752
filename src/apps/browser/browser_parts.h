// The browser's pieces, shared by its files: the window and its widgets
// (browser_window.cpp) and the addresses, the history and the reports of a
// transfer (browser_nav.cpp).
#pragma once
#include <cstdint>

#include "apps/browser/browser.h"
#include "apps/browser/http/http.h"
#include "gui/records.h"

extern GuiWidget browser_back_button, browser_down_button, browser_stop_button, browser_go_button;
extern GuiWidget browser_address_entry;
extern char browser_entry_text[BROWSER_ADDRESS_SIZE];  // screen character set

extern bool browser_resolving;          // a lookup of the page's host is out
extern std::uint8_t browser_redirects;  // redirects followed in a row

// The buttons' work, from the event handler.
// A new browser process: no address, an empty history, nothing under way.
void browser_nav_reset();
void browser_go();
void browser_back();
void browser_down();
void browser_stop();
void browser_up();  // Page Up: the screen before
void browser_home();  // the page's first screen
void browser_end();   // read on to the page's end, its last screen shown
const char* browser_current_address();
// The first document line of the screen shown.
std::uint16_t browser_screen_top();
// The screen from document line `first` laid out again: from the kept bytes,
// a Range for what is not kept, or the page read again from its start.
// `same_page`: the page shown, whose forms and typed values stay.
void browser_show_screen(std::uint16_t first, bool same_page);
// The current address opened at the screen `screen`: from the kept bytes
// when the page is kept, otherwise read from its start to that screen.
void browser_open_at(std::uint16_t screen);
// The page shown is left: the screen the reader was on is remembered with
// it, and returned.
std::uint16_t browser_leave_page();

// Reading (browser_read.cpp): a page a screen at a time.
void browser_read_reset();
void browser_read_opening();  // a new transfer is opened through browser_open
// The layout of a response that was begun is ended: the pending word placed,
// the last line shown.
void browser_finish_page();
// Why the last secure connection failed, kept where the status line can show it.
const char* browser_tls_failure_text();
// A hyperlink in any window was activated.
// Moves the focus to `widget`, the widget left and the one taken drawn anew.
void browser_focus(GuiWidget* widget);
void browser_activate_link(const GuiWidget* link);
// The focus moved onto one of the browser's links (null: off the links).
void browser_select_link(const GuiWidget* link);
void browser_on_found(const char* name);

// The HTTP client's reports, all from inside its network handler, handed to
// it as one table (browser_read.cpp). What each means is told in HttpReader.
extern const HttpReader browser_http_reader;
void browser_on_request_sent();
void browser_on_reset();
void browser_on_timeout();
void browser_on_stopped();
std::uint8_t browser_on_headers();
std::uint8_t browser_on_data(const char* bytes, std::uint16_t count);
void browser_on_cut_short();
void browser_on_lost();
void browser_on_changed();
void browser_on_waiting();
void browser_on_redirect(const char* location);

// A list to choose from (browser_list.cpp), over the window: `count` rows
// (at most BROWSER_LIST_ROWS) of `text` (index), the focus on `current`;
// Enter calls `chosen` with the row's index, Escape closes it.
constexpr std::uint8_t BROWSER_LIST_ROWS = 16;
void browser_list_open(std::uint8_t count, const char* (*text)(std::uint8_t index), std::uint8_t current,
                       void (*chosen)(std::uint8_t index));
bool browser_list_shown();
// The list's share of the events: true when it took the button or the key.
bool browser_list_button(const GuiWidget* widget);
bool browser_list_key(std::uint16_t key);

// The reader's keys (browser_keys.cpp).
void browser_keys_start();  // a new browser process, as it starts
void browser_choose_option(PageItem* select);  // Enter on a select: its options listed
void browser_read_form_on(std::uint16_t form, std::uint16_t pressed);  // see PageHost
void browser_visited_add(const char* address);  // a page's request went out
bool browser_address_keys(std::uint16_t key, GuiWidget* entry);  // the address entry's `keys`
// The events and keys they take: true when taken.
bool browser_event_keys(EventNumber event, EventData data);
bool browser_reader_key(std::uint16_t key);
// Opens `address` (absolute) as a followed link does, the page left kept for Back.
void browser_open_address(const char* address);
