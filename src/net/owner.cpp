// The owners of the stack's TCP records and of its listening ports, and the
// report of what happened on a record to its owner.
#include "kernel/kernel.h"
#include "net/net.h"
#include "net/tcp.h"

void net_own_conn(NetConn* conn, NetHandler handler, void* state) {
  conn->owner = kern_current;
  conn->owner_handler = handler;
  conn->owner_state = state;
}

// A seventh port finds no slot: it is neither listened on nor owned.
void net_listen(std::uint16_t port, NetHandler handler) {
  for (NetListen& slot : net_listen_ports) {
    if (slot.port == 0) {
      slot = NetListen{net_htons(port), kern_current, handler};
      return;
    }
  }
}

const NetListen* net_listener(std::uint16_t port) {
  for (const NetListen& slot : net_listen_ports) {
    if (slot.port == 0) return nullptr;  // the table fills from the front
    if (slot.port == port) return &slot;
  }
  return nullptr;
}

void net_tcp_report() {
  const NetConn* c = net_conn;
  if (c->owner_handler == nullptr || kern_find_process(c->owner) == nullptr) return;
  kern_current = c->owner;
  c->owner_handler(c->owner_state);
}
