// The stack's entry, and received datagrams up to the protocol: the IP checks
// and the answer to an echo request.
#include "net/bytes.h"
#include "net/ip.h"
#include "net/net.h"
#include "net/checksum.h"
#include "net/tcp.h"

namespace {

// Turns the request into the reply where it lies. Only the type changes, from 8
// to 0, so the checksum goes up by 0x0800; the IP header stays as received.
void net_icmp_input() {
  if (net_len < NET_IP_HEADER_LEN + NET_ICMP_HEADER_LEN || net_buf[NET_ICMP_TYPE] != NET_ICMP_ECHO_REQUEST ||
      net_icmp_checksum() != 0xFFFF) {
    net_len = 0;
    return;
  }
  net_buf[NET_ICMP_TYPE] = NET_ICMP_ECHO_REPLY;
  std::uint32_t sum = std::uint32_t{net_get16(net_buf + NET_ICMP_CHECKSUM)} + 0x0800;
  if (sum > 0xFFFF) sum = (sum & 0xFFFF) + 1;
  if (sum == 0xFFFF) sum = 0;
  net_put16(net_buf + NET_ICMP_CHECKSUM, static_cast<std::uint16_t>(sum));
  // Exchanging the addresses leaves the header checksum right.
  std::uint8_t source[4];
  net_addr_copy(source, net_buf + NET_IP_SRC);
  net_addr_copy(net_buf + NET_IP_SRC, net_buf + NET_IP_DST);
  net_addr_copy(net_buf + NET_IP_DST, source);
}

void net_ip_input() {
  const std::uint16_t received = net_len;
  net_len = 0;
  if (received < NET_IP_HEADER_LEN || received > NET_MTU) return;
  if (net_buf[NET_IP_VHL] != NET_IP_VHL_PLAIN) return;  // options are not accepted
  const std::uint16_t total = net_get16(net_buf + NET_IP_LENGTH);
  // A length beyond what arrived would make every later step read stale bytes.
  if (total < NET_IP_HEADER_LEN || total > received) return;
  const std::uint16_t fragment = net_get16(net_buf + NET_IP_FRAGMENT);
  if ((net_buf[NET_IP_FRAGMENT] & NET_IP_MORE_FRAGMENTS) != 0 || (fragment & NET_IP_OFFSET_MASK) != 0) return;
  if (!net_addr_equal(net_buf + NET_IP_DST, net_hostaddr)) return;
  if (net_ip_checksum() != 0xFFFF) return;
  net_len = total;
  switch (net_buf[NET_IP_PROTOCOL]) {
    case NET_PROTO_TCP: net_tcp_input(); break;
    case NET_PROTO_UDP: net_udp_input(); break;
    case NET_PROTO_ICMP: net_icmp_input(); break;
    default: net_len = 0; break;
  }
}

}  // namespace

void net_process(std::uint8_t mode) {
  net_appdata = net_buf + NET_APPDATA_OFFSET;
  switch (mode) {
    case NET_MODE_INPUT: net_ip_input(); break;
    case NET_MODE_TIMER: net_tcp_timer(); break;
    case NET_MODE_UDP_TIMER: net_udp_poll(); break;
    case NET_MODE_PASS: net_tcp_pass(); break;
    default: net_len = 0; break;
  }
}
