#include "kernel/ports.h"

PortOwner kern_ports[KERN_PORTS];
std::uint8_t kern_ports_used;

void kern_ports_init() { kern_ports_used = 0; }

void kern_listen_port(std::uint16_t port) {
  // A seventh port would be written past the table; it is not listened on
  // either, so that no connection arrives that nobody owns.
  if (kern_ports_used == KERN_PORTS) return;
  kern_ports[kern_ports_used] = PortOwner{net_htons(port), kern_current};
  ++kern_ports_used;
  net_listen(port);
}

void kern_own_conn(NetConn* conn, void* state) {
  conn->owner = kern_current;
  conn->owner_state = state;
}

void kern_route_net() {
  NetConn* conn = net_conn;
  if ((net_flags & NET_F_CONNECTED) != 0) {
    // A connection a remote host opened goes to the process listening on its port.
    for (std::uint8_t i = 0; i < kern_ports_used; ++i) {
      if (kern_ports[i].port == conn->local_port) {
        conn->owner = kern_ports[i].owner;
        break;
      }
    }
  }
  for (Process* p = kern_processes(); p != nullptr; p = p->next) {
    if (p->id == conn->owner && p->net_handler != nullptr) {
      kern_current = p->id;
      p->net_handler(conn->owner_state);
      return;  // ids are unique
    }
  }
}
