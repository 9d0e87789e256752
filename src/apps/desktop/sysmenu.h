// The system menu process: the desktop's own program. It puts the "Pelorax"
// menu and two icons on the desktop and offers the About dialog, the Processes
// window and the TCP/IP configuration window.
#pragma once

#include "kernel/kernel.h"

// The product's home page, shown and linked in the About dialog: at most 32
// characters (the link's width), under a domain reserved for documentation.
constexpr const char* SYSMENU_HOME_PAGE = "http://pelorax.example.org/";

void sysmenu_init();
void sysmenu_event_handler(EventNumber event, EventData data);
