// The two moments at which Linux reaches the machine: the service hook after
// every main-loop pass, and the halt hook when the system has nothing to do.
#pragma once

// Cheap: the timer, and at most every few milliseconds the terminal's keys and
// the screen.
void host_machine_service();

// Draws the screen, sleeps until a key arrives or the next tick is due, then
// services.
void host_machine_halt();
