// The "Web browser" process: its window with Back, Down, Stop and Go, the
// address entry, the page area and the status line; the current address and
// the ring of earlier ones; and the callbacks through which the HTTP client
// reports on a transfer.
//
// What a user meets: Go, Back and Down leave the focus on their button until
// a page begins; a new page rebuilds the window with its fixed widgets and
// the focus on Stop. The address entry then shows the whole address as
// opened ("http://" in front, host in lower case, the port when it is not 80,
// no fragment), and editing it goes on at its end.
#pragma once
#include <cstdint>

#include "capacities.h"
#include "gui/records.h"
#include "kernel/kernel.h"

constexpr std::uint8_t BROWSER_ADDRESS_SIZE = CAP_ADDRESS_SIZE;
constexpr std::uint8_t BROWSER_ADDRESS_LEN = BROWSER_ADDRESS_SIZE - 1;
constexpr std::uint8_t BROWSER_HISTORY = 4;
constexpr std::uint8_t BROWSER_COLUMNS = 36;
constexpr std::uint8_t BROWSER_ROWS = 22;
constexpr std::uint8_t BROWSER_STATUS_SIZE = BROWSER_COLUMNS + 1;
constexpr std::uint8_t BROWSER_MAX_REDIRECTS = 8;

// Status texts shared with the layout; every one fits the 36-column line.
constexpr const char* BROWSER_TEXT_FORM_TOO_LONG = "Form too long.";

extern GuiWindow browser_window;

// The launcher's entry: starts the process the first time, then only brings
// the window to the front.
void browser_start();
// The nine fixed widgets; the page widget count drops to 0. The layout calls
// it when it rebuilds the window.
void browser_add_fixed_widgets();
void browser_set_status(const char* text);
const char* browser_status();  // the text the status line shows
void browser_show_address();
void browser_open();
// Resolves `link` against the current address and opens it (links and form
// queries alike); another scheme opens nothing and says so.
void browser_follow_link(const char* link);
void browser_history_push();
void browser_set_address(const char* host, std::uint16_t port, const char* path);
void browser_event_handler(EventNumber event, EventData data);

// Callbacks from the HTTP client, all from inside its network handler.
void browser_on_request_sent();
void browser_on_reset();
void browser_on_timeout();
void browser_on_stopped();
// The headers of a response that is not a redirect are in: 1 takes the body,
// 0 refuses it (the transfer is aborted).
std::uint8_t browser_on_headers();
// Body bytes (count > 0), or the end of the document (null, 0). Returns 0
// when the transfer is to stop here (the page area is full of new lines).
std::uint8_t browser_on_data(const char* bytes, std::uint16_t count);
// A redirect's Location (null when it did not fit): resolved like a link and
// opened through the normal path.
void browser_on_redirect(const char* location);
