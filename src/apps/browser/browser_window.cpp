// The browser's window (being written).
#include "apps/browser/browser.h"

GuiWindow browser_window;

void browser_start() {}
void browser_add_fixed_widgets() {}
void browser_set_status(const char*) {}
const char* browser_status() { return ""; }
void browser_show_address() {}
void browser_open() {}
void browser_follow_link(const char*) {}
void browser_history_push() {}
void browser_set_address(const char*, std::uint16_t, const char*) {}
void browser_event_handler(EventNumber, EventData) {}
void browser_on_request_sent() {}
void browser_on_reset() {}
void browser_on_timeout() {}
void browser_on_stopped() {}
std::uint8_t browser_on_headers() { return 1; }
std::uint8_t browser_on_data(const char*, std::uint16_t) { return 1; }
void browser_on_redirect(const char*) {}
