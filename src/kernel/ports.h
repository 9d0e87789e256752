// The routing of the stack's TCP/IP callbacks to the process that owns the
// connection; the ports that processes listen on are kept in the stack's
// table (net_listen_ports), the one table for both.
#pragma once
#include <cstdint>

#include "kernel/kernel.h"
#include "net/net.h"

void kern_ports_init();
// Listens on `port` (host byte order) for the current process. Duplicates are
// kept (the first registered wins); a port beyond the table's size is ignored.
void kern_listen_port(std::uint16_t port);
// Makes `conn` the current process's, reported to it with `state`.
void kern_own_conn(NetConn* conn, void* state);
// The stack's callback: calls the net_handler of net_conn's owner.
void kern_route_net();
