// The two moments at which Linux reaches the machine: the service hook after
// every main-loop pass, and the halt hook when the system has nothing to do.
#pragma once

// Cheap: the timer, the serial line's bytes that are due, at most every few
// milliseconds the terminal's keys and the line's endpoint, and the screen if
// it changed (host/refresh.h).
void host_machine_service();

// Draws the screen if it changed, sleeps until a key arrives, the serial
// line's endpoint has something, the line's next byte is due, a change of the
// screen may be drawn or the next tick is due, then services.
void host_machine_halt();
