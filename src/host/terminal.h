// The Linux terminal as the PC's screen and keyboard, through ncursesw.
#pragma once
#include <string>

#include "host/key_decoder.h"

// Whether this terminal type is known, without taking the terminal over.
bool host_terminal_usable(std::string* error);

// Takes the terminal over: raw keys, no echo, the screen drawn by ncurses.
bool host_terminal_open(std::string* error);

// Gives the terminal back as it was.
void host_terminal_close();

// Gives the terminal back from a signal handler: only async-signal-safe calls
// (the strings that undo the set-up, and the saved terminal modes).
void host_terminal_emergency_restore();

// A note from the host (the serial line's peer went away, came back), shown
// on the row under the PC's screen when the terminal has one; the last note
// stays until the next.
void host_terminal_note(const std::string& text);

// Draws what changed on the PC's screen since the last call.
void host_terminal_refresh();

// The next key the terminal has, without waiting; false when none is there. A
// change of the terminal's size is handled here and is not a key.
bool host_terminal_read(HostKeyEvent* event);

int host_terminal_fd();

// While the terminal is too small the size message shows instead of the screen.
bool host_terminal_too_small();
