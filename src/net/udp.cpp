// UDP for the resolver: one record, datagrams in and out, and its poll.
#include "net/bytes.h"
#include "net/checksum.h"
#include "net/dns/dns.h"
#include "net/ip.h"
#include "net/net.h"

namespace {

constexpr std::uint16_t NET_UDP_MAX_PAYLOAD = NET_BUF_SIZE - NET_UDP_DATA_OFFSET;

// The record a datagram is for: from the record's remote end, to its local
// port or, for the resolver's record, to the port of one of its queries still
// waiting (each query leaves from a port of its own).
UdpConn* net_udp_find() {
  const std::uint16_t dst_port = net_get_port(net_buf + NET_UDP_DST_PORT);
  const std::uint16_t src_port = net_get_port(net_buf + NET_UDP_SRC_PORT);
  for (UdpConn& u : net_udp_conns) {
    if (u.local_port == 0 || (u.remote_port != 0 && u.remote_port != src_port) ||
        !net_addr_equal(u.remote_addr, net_buf + NET_IP_SRC))
      continue;
    if (u.local_port == dst_port || (&u == dns_conn && dns_port_waiting(dst_port))) return &u;
  }
  return nullptr;
}

// Sends what the handler wrote at byte 28 to the record's remote end.
void net_udp_output() {
  // The payload lies in net_buf, so a longer one cannot have been written whole.
  if (net_send_len == 0 || net_send_len > NET_UDP_MAX_PAYLOAD) {
    net_len = 0;
    return;
  }
  net_len = static_cast<std::uint16_t>(net_send_len + NET_UDP_DATA_OFFSET);
  net_put16(net_buf + NET_IP_LENGTH, net_len);
  net_buf[NET_IP_PROTOCOL] = NET_PROTO_UDP;
  net_put16(net_buf + NET_UDP_LENGTH, static_cast<std::uint16_t>(net_send_len + NET_UDP_HEADER_LEN));
  net_put16(net_buf + NET_UDP_CHECKSUM, 0);  // no checksum
  net_put_port(net_buf + NET_UDP_SRC_PORT, net_udp_conn->local_port);
  net_put_port(net_buf + NET_UDP_DST_PORT, net_udp_conn->remote_port);
  net_addr_copy(net_buf + NET_IP_SRC, net_hostaddr);
  net_addr_copy(net_buf + NET_IP_DST, net_udp_conn->remote_addr);
  // The link reads bytes 0 to 39 from net_buf and the rest from net_appdata:
  // pointing it at byte 40 sends the buffer without a gap.
  net_appdata = net_buf + NET_APPDATA_OFFSET;
  net_ip_finish();
}

}  // namespace

bool net_udp_port_open(std::uint16_t port) {
  for (const UdpConn& u : net_udp_conns)
    if (u.local_port != 0 && u.local_port == port) return true;
  return false;
}

void net_udp_input() {
  // A checksum of 0 means the sender computed none.
  if (net_len < NET_UDP_DATA_OFFSET ||
      (net_get16(net_buf + NET_UDP_CHECKSUM) != 0 && net_udp_checksum() != 0xFFFF)) {
    net_len = 0;
    return;
  }
  UdpConn* u = net_udp_find();
  if (u == nullptr) {
    net_len = 0;
    return;
  }
  net_udp_conn = u;
  net_len = static_cast<std::uint16_t>(net_len - NET_UDP_DATA_OFFSET);  // the UDP length field is not consulted
  net_appdata = net_buf + NET_UDP_DATA_OFFSET;
  net_flags = NET_F_NEWDATA;
  net_send_len = 0;
  dns_udp_handler();
  net_udp_output();
}

void net_udp_poll() {
  net_len = 0;
  if (net_udp_conn == nullptr || net_udp_conn->local_port == 0) return;
  net_appdata = net_buf + NET_UDP_DATA_OFFSET;
  net_send_len = 0;
  net_flags = NET_F_POLL;
  dns_udp_handler();
  net_udp_output();
}
