// Initial sequence numbers and the first local port, so that they are not the
// same on every start: a clock plus a keyed hash of the connection's addresses
// and ports (the scheme of RFC 6528). The key is drawn from the PC's date and
// time of day when the stack is initialised, and from the machine's random
// source when it has bits to spare.
#pragma once
#include <cstdint>

#include "net/net.h"

// Draws the key; called by net_init.
void net_secret_init();
// The initial sequence number for `c`, whose addresses and ports are set.
std::uint32_t net_iss_for(const NetConn* c);
// Where the local port allocator starts: NET_PORT_START up to NET_PORT_LIMIT - 1.
std::uint16_t net_first_port();
