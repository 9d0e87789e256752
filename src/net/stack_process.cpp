#include "net/stack_process.h"

#include "net/link/link.h"
#include "net/net.h"

Process net_stack_process{nullptr, 0, "Nesk TCP/IP stack", net_idle, nullptr};

namespace {

std::uint16_t net_periodic_reference;  // low 16 bits of the clock at the last periodic run

std::uint16_t net_clock_low() { return static_cast<std::uint16_t>(kern_clock()); }

}  // namespace

void net_stack_start() {
  kern_start(&net_stack_process);
  net_periodic_reference = net_clock_low();
}

void net_idle() {
  net_len = net_link->receive();
  if (net_len != 0) {
    net_process(NET_MODE_INPUT);  // at most one frame per call keeps the loop responsive
    if (net_len != 0) net_link->send();
    kern_stay_awake();  // another frame may already wait in the receive ring
  }
  net_pass();
  const std::uint16_t now = net_clock_low();
  // Unsigned 16-bit difference: the run still comes when the low half wraps.
  if (static_cast<std::uint16_t>(now - net_periodic_reference) >= NET_PERIODIC_TICKS) {
    net_periodic();
    net_periodic_reference = now;
  }
}

void net_pass() {
  for (NetConn& c : net_conns) {
    if (c.pending == 0) continue;
    net_conn = &c;
    net_process(NET_MODE_PASS);
    if (net_len != 0) net_link->send();
  }
}

void net_periodic() {
  for (NetConn& c : net_conns) {
    net_conn = &c;
    net_process(NET_MODE_TIMER);
    if (net_len != 0) net_link->send();
  }
  for (UdpConn& u : net_udp_conns) {
    net_udp_conn = &u;
    net_process(NET_MODE_UDP_TIMER);
    if (net_len != 0) net_link->send();
  }
}
