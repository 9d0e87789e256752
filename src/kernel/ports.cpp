#include "kernel/ports.h"

void kern_ports_init() {
  for (NetListen& slot : net_listen_ports) slot = NetListen{0, 0};
}

// A seventh port finds no slot: it is neither listened on nor owned.
void kern_listen_port(std::uint16_t port) { net_listen(port); }

void kern_own_conn(NetConn* conn, void* state) {
  conn->owner = kern_current;
  conn->owner_state = state;
}

void kern_route_net() {
  NetConn* conn = net_conn;
  if ((net_flags & NET_F_CONNECTED) != 0) {
    // A connection a remote host opened goes to the process listening on its port.
    ProcessId listener = 0;
    if (net_listener(conn->local_port, &listener)) conn->owner = listener;
  }
  for (Process* p = kern_processes(); p != nullptr; p = p->next) {
    if (p->id == conn->owner && p->net_handler != nullptr) {
      kern_current = p->id;
      p->net_handler(conn->owner_state);
      return;  // ids are unique
    }
  }
}
