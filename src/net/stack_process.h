// The TCP/IP stack's process: the first process started, so its id is 0. Its
// idle handler feeds received frames to the stack and runs the periodic work.
#pragma once
#include <cstdint>

#include "kernel/kernel.h"

// BIOS ticks between periodic runs (about half a second): one tick of the
// connections' timers.
constexpr std::uint16_t NET_PERIODIC_TICKS = 9;

extern Process net_stack_process;

void net_stack_start();
void net_idle();
void net_periodic();
// The work connections left for the stack's next pass (a SYN, a segment whose
// acknowledgement went ahead, a window update), each record's in one datagram.
void net_pass();
