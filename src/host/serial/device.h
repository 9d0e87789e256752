// The terminal modes a serial device gets from the UART's programming; seen
// by tests.
#pragma once
#include <termios.h>

#include <cstdint>

// `settings`: the divisor in bits 0 to 15, the line control's low five bits
// (data bits, stop bits, parity) in bits 16 to 20.
// The standard rate nearest to what the divisor gives.
std::uint32_t host_device_baud(std::uint32_t settings);
// Raw modes at that rate and framing, no flow control, no modem lines.
void host_device_termios(std::uint32_t settings, termios* modes);
