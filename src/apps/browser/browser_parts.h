// The browser's pieces, shared by its files: the window and its widgets
// (browser_window.cpp) and the addresses, the history and the reports of a
// transfer (browser_nav.cpp).
#pragma once
#include <cstdint>

#include "apps/browser/browser.h"
#include "gui/records.h"

extern GuiWidget browser_back_button, browser_down_button, browser_stop_button, browser_go_button;
extern GuiWidget browser_address_entry;
extern char browser_entry_text[BROWSER_ADDRESS_SIZE];  // screen character set

// The buttons' work, from the event handler.
// A new browser process: no address, an empty history, nothing under way.
void browser_nav_reset();
void browser_go();
void browser_back();
void browser_down();
void browser_stop();
// A hyperlink in any window was activated.
void browser_activate_link(const GuiWidget* link);
// The focus moved onto one of the browser's links.
void browser_select_link(const GuiWidget* link);
void browser_on_found(const char* name);
