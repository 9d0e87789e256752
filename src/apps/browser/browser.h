// The "Web browser" process: its window with Back, Down, Stop and Go, the
// address entry, the page area and the status line; the current address and
// the ring of earlier ones. The HTTP client reports on a transfer through
// the table the browser hands it (browser_parts.h).
//
// What a user meets: Go (or Enter in the address entry) puts the focus on
// Stop while the page connects, Back and Down keep it on their button. A
// long page is read a screen at a time in one transfer: Down (or Page Down)
// shows the next screen, Page Up the one before, Home the first and End the
// last, laid out again from what was kept of the page (browser_store.h).
// The address entry shows the whole address as opened ("http://" in front,
// host in lower case, the port when it is not 80, no fragment), unless the
// user has typed into it since; editing goes on at its end.
#pragma once
#include <cstdint>

#include "apps/browser/page/page.h"
#include "capacities.h"
#include "gui/records.h"
#include "kernel/kernel.h"

constexpr std::uint8_t BROWSER_ADDRESS_SIZE = CAP_ADDRESS_SIZE;
constexpr std::uint8_t BROWSER_ADDRESS_LEN = BROWSER_ADDRESS_SIZE - 1;
constexpr std::uint8_t BROWSER_HISTORY = OPT_BROWSER_HISTORY;
constexpr std::uint8_t BROWSER_COLUMNS = 36;
constexpr std::uint8_t BROWSER_ROWS = 22;
constexpr std::uint8_t BROWSER_STATUS_SIZE = BROWSER_COLUMNS + 1;
constexpr std::uint8_t BROWSER_MAX_REDIRECTS = 8;

// Status texts shared by the window's files; every one fits the 36-column line.
constexpr const char* BROWSER_TEXT_NO_MEMORY = "Out of memory error.";
constexpr const char* BROWSER_TEXT_STOPPED = "Stopped.";

extern GuiWindow browser_window;
// The window's side of the page layout: browser_start hands it down (page_init).
extern const PageHost browser_page_host;

// The launcher's entry: starts the process the first time, then only brings
// the window to the front.
void browser_start();
// The nine fixed widgets; the page widget count drops to 0. The layout calls
// it (through browser_page_host) when it rebuilds the window.
void browser_add_fixed_widgets();
// The browser's word on what it does, shown at once (over a focused link's
// address too) and again whenever the focus leaves the links.
void browser_set_status(const char* text);
// `text` on the status line for now, the browser's word kept: a focused
// link's address, or what the line showed before the window was rebuilt.
void browser_show_status(const char* text);
const char* browser_status();  // the text the status line shows
// The status line shows the browser's word again, no link's address.
void browser_status_after_links();
// The current address into the entry: always when the user chose what opens
// (`chosen`), otherwise only while the entry holds what the browser wrote.
void browser_show_address(bool chosen);
void browser_open();
// Resolves `link` against the current address and opens it (links and form
// queries alike); another scheme opens nothing and says so.
void browser_follow_link(const char* link);
// A form is sent: `target` resolved like a link, with `body` as a POST's
// (null: a GET); the page it was sent from goes into the Back ring.
void browser_submit(const char* target, const char* body);
void browser_history_push();
void browser_set_address(const char* host, std::uint16_t port, bool secure, const char* path);
void browser_event_handler(EventNumber event, EventData data);
