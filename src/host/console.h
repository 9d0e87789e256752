// The DOS console on Linux: what the system prints on standard output while it
// starts goes to the plain terminal, above where the desktop will be.
#pragma once
#include <cstdint>

// Prints console bytes on stdout until the terminal is taken over; after that
// they would break up the picture and are dropped.
void host_console_write(const std::uint8_t* bytes, std::uint16_t count);
void host_console_close();
