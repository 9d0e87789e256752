// The system menu process's windows, shared by its files: the About dialog
// (sysmenu.cpp), the Processes window (sysmenu_processes.cpp) and the TCP/IP
// configuration window (sysmenu_netconf.cpp).
#pragma once
#include <cstdint>

#include "gui/records.h"

constexpr std::uint8_t SYSMENU_LINK_SIZE = 40;    // the About link's target buffer
constexpr std::uint8_t SYSMENU_PROCESS_IDS = 10;  // ids 0 to 9 are listed
constexpr std::uint8_t SYSMENU_ENTRY_LEN = 16;    // bytes per address entry line
constexpr std::uint8_t SYSMENU_ENTRY_SIZE = SYSMENU_ENTRY_LEN + 1;

// Fills the fields every widget has, and a one-line height for labels and
// entries; the records start zeroed and are filled once by their owner.
inline void sysmenu_place(GuiWidget* widget, std::uint8_t type, std::uint8_t x, std::uint8_t y, std::uint8_t w,
                          const char* text) {
  widget->type = type;
  widget->x = x;
  widget->y = y;
  widget->w = w;
  widget->text = text;
  widget->h = 1;
}

// About dialog.
extern GuiWindow sysmenu_about;
extern GuiWidget sysmenu_about_link;
extern GuiWidget sysmenu_about_close;
extern char sysmenu_home_target[SYSMENU_LINK_SIZE];
void sysmenu_about_build();

// Processes window.
extern GuiWindow sysmenu_processes;
extern GuiWidget sysmenu_processes_update;
extern GuiWidget sysmenu_processes_close;
void sysmenu_open_processes();
void sysmenu_fill_processes();

// Whether the window is in the toolkit's window list (open, in front or behind).
bool sysmenu_window_listed(const GuiWindow* window);

// TCP/IP configuration window.
extern GuiWindow sysmenu_netconf;
extern GuiWidget sysmenu_netconf_ip;
extern GuiWidget sysmenu_netconf_dns;
extern GuiWidget sysmenu_netconf_ok;
extern GuiWidget sysmenu_netconf_message;  // says which entry was refused
extern char sysmenu_ip_text[SYSMENU_ENTRY_SIZE];
extern char sysmenu_dns_text[SYSMENU_ENTRY_SIZE];
void sysmenu_netconf_build();
// The start-up settings from the DOS environment, when they are addresses.
void sysmenu_netconf_from_environment();
// Brings the window to the front; opened from closed, its entries show the
// settings in force.
void sysmenu_open_netconf();
// Applies both entries and returns true, or refuses the first that is not an
// address: the message says which, the focus goes to it, nothing changes.
bool sysmenu_apply_netconf();
// Four decimal numbers from 0 to 255 with dots between and nothing after.
// The dotted quad, at most 15 characters and the terminator.
void sysmenu_format_addr(const std::uint8_t* addr, char* text);
