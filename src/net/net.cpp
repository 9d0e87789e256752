#include "net/net.h"

#include "kernel/kernel.h"
#include "net/bytes.h"
#include "net/iss.h"
#include "net/tcp.h"

NetConn* net_conn;
UdpConn* net_udp_conn;
std::uint8_t net_flags;
std::uint8_t* net_appdata;
std::uint16_t net_len;
std::uint16_t net_send_len;
std::uint16_t net_ack_len;
std::uint16_t net_in_flight;
std::uint16_t net_offer_from;

std::uint8_t net_buf[NET_BUF_SIZE];
NetConn net_conns[NET_CONNS];
UdpConn net_udp_conns[NET_UDP_CONNS];
NetListen net_listen_ports[NET_LISTEN_PORTS];
std::uint8_t net_hostaddr[4];
std::uint16_t net_next_port;
std::uint8_t net_iss[4];  // left alone by net_init: it only ever moves on
std::uint16_t net_ip_id;

namespace {

bool net_tcp_port_used(std::uint16_t port) {
  for (const NetConn& c : net_conns)
    if (c.tcp_state != NET_CLOSED && c.local_port == port) return true;
  return false;
}

bool net_udp_port_used(std::uint16_t port) {
  for (const UdpConn& u : net_udp_conns)
    if (u.local_port != 0 && u.local_port == port) return true;
  return false;
}

// The next local port, in network byte order, that no record of the kind uses.
// There are far fewer records than ports, so the search always ends.
std::uint16_t net_alloc_port(bool (*used)(std::uint16_t)) {
  for (;;) {
    // The counter stays in host order so that the limit test works: 31999 steps to 32000, which
    // becomes 4096.
    ++net_next_port;
    if (net_next_port >= NET_PORT_LIMIT) net_next_port = NET_PORT_WRAP;
    const std::uint16_t port = net_htons(net_next_port);
    if (!used(port)) return port;
  }
}

}  // namespace

void net_init() {
  for (NetListen& slot : net_listen_ports) slot = NetListen{0, 0, nullptr};
  for (NetConn& c : net_conns) c.tcp_state = NET_CLOSED;
  net_secret_init();
  net_next_port = net_first_port();
  for (UdpConn& u : net_udp_conns) u.local_port = 0;
  for (std::uint8_t& b : net_hostaddr) b = 0;
}

NetConn* net_take_record() {
  for (NetConn& c : net_conns)
    if (c.tcp_state == NET_CLOSED) return &c;
  NetConn* oldest = nullptr;
  // The timer counts up in TIME_WAIT, so the largest value has waited longest; a tie keeps the
  // earlier record.
  for (NetConn& c : net_conns)
    if (c.tcp_state == NET_TIME_WAIT && (oldest == nullptr || c.timer > oldest->timer)) oldest = &c;
  return oldest;
}

NetConn* net_connect(const std::uint8_t* remote_addr, std::uint16_t remote_port) {
  const std::uint16_t port = net_alloc_port(net_tcp_port_used);
  NetConn* c = net_take_record();
  if (c == nullptr) return nullptr;
  net_tcp_forget_kept(c);  // nothing the record's last connection kept may reach this one
  c->tcp_state = NET_SYN_SENT;
  c->unacked = 1;  // the SYN
  c->mss = NET_MSS;
  c->sack = false;  // until the SYN+ACK's options say
  c->retries = 0;
  c->timer = NET_RTO_TICKS;  // from the SYN, which leaves at the stack's next pass
  c->snd_window = 0;         // known from the peer's SYN+ACK
  c->snd_window_max = 0;
  // The SYN is not built here: net_connect may be called from a callback
  // while net_buf holds the datagram being answered.
  c->pending = NET_PENDING_SYN;
  c->local_port = port;
  c->remote_port = net_htons(remote_port);
  net_addr_copy(c->remote_addr, remote_addr);
  net_put32(c->snd_next, net_iss_for(c));
  // Nobody hears of it until the caller claims it: the record's previous
  // owner must not.
  c->owner = kern_current;
  c->owner_handler = nullptr;
  c->owner_state = nullptr;
  return c;
}

UdpConn* net_udp_new(const std::uint8_t* remote_addr, std::uint16_t remote_port) {
  const std::uint16_t port = net_alloc_port(net_udp_port_used);
  for (UdpConn& u : net_udp_conns) {
    if (u.local_port != 0) continue;
    // A nonzero port is what claims the record.
    u.local_port = port;
    u.remote_port = net_htons(remote_port);
    net_addr_copy(u.remote_addr, remote_addr);
    return &u;
  }
  return nullptr;
}

void net_hold(NetConn* c) {
  if (c == nullptr) return;
  c->pending |= NET_PENDING_HELD;
  c->pending &= static_cast<std::uint8_t>(~NET_PENDING_UPDATE);
}

// The caller may be inside a callback, with net_buf in use: the update waits
// for the stack's next pass.
void net_release(NetConn* c) {
  if (c == nullptr || (c->pending & NET_PENDING_HELD) == 0) return;
  c->pending &= static_cast<std::uint8_t>(~NET_PENDING_HELD);
  c->pending |= NET_PENDING_UPDATE;
  kern_stay_awake();
}
