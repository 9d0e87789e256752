// The name resolver.
#pragma once

#include "kernel/kernel.h"

extern EventNumber dns_ev_found;

void dns_init();
// The stack's call for the resolver's UDP record: a datagram arrived
// (NET_F_NEWDATA) or the periodic poll (NET_F_POLL).
void dns_udp_handler();
