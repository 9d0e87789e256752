// The machine's clock: time since the program started, from the system's
// monotonic clock or, in tests, from a clock that only moves when told.
#pragma once
#include <cstdint>

// Starts the real clock: time 0 is now.
void host_clock_start();
// Switches to the manual clock, at time 0.
void host_clock_use_manual();
// Moves the manual clock forward.
void host_clock_advance(std::uint64_t nanoseconds);

std::uint64_t host_clock_now();  // nanoseconds since the start

// The timer interrupt: brings the BIOS tick count up to the clock.
void host_clock_update_timer();
