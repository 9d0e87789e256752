// COM1's cable on this computer: the endpoint chosen on the command line,
// attached to the UART at 0x3F8, and moved from the machine's two hooks.
#pragma once
#include <cstdint>
#include <string>

#include "host/serial/line.h"
#include "pc/serial_chips.h"

constexpr std::uint16_t HOST_COM1_BASE = PC_COM1_BASE;

// Opens the endpoint and attaches it at `speed` (PC_SERIAL_PACED or
// PC_SERIAL_FULL_SPEED). After pc_power_on. False with a message in *error;
// *notice receives what the user must be told, or stays empty.
bool host_com1_open(const HostEndpoint& target, std::uint8_t speed, std::string* notice, std::string* error);
void host_com1_close();
HostLine* host_com1();  // null when none is open

// The service hook's part: the endpoint is looked at every millisecond at
// most (or at once with `force`), and the line moves what is due.
void host_com1_service(std::uint64_t now, bool force);

// The halt hook's part: adds what the line waits on (the endpoint's
// descriptors, the time of the next byte on a paced line, the endpoint's own
// timers) to the caller's wait; after the wait, moves what became ready.
void host_com1_wait_on(HostWait& wait, std::uint64_t now);
void host_com1_after_wait(const HostWait& wait, std::uint64_t now);
