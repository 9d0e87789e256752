#include "net/checksum.h"

#include "net/bytes.h"
#include "net/ip.h"
#include "net/net.h"
#include "net/tcp.h"

namespace {

std::uint16_t net_add_carry(std::uint16_t sum, std::uint16_t word) {
  const std::uint32_t total = std::uint32_t{sum} + word;
  // One fold is enough: the largest total, 0x1FFFE, gives 0xFFFF.
  return static_cast<std::uint16_t>((total & 0xFFFF) + (total >> 16));  // end-around carry
}

// A big-endian 16-bit value in the arrangement of net_chksum's words.
std::uint16_t net_swapped(std::uint16_t value) { return static_cast<std::uint16_t>((value >> 8) | (value << 8)); }

}  // namespace

std::uint16_t net_chksum(const std::uint8_t* data, std::uint16_t length) {
  std::uint16_t sum = 0;
  std::uint16_t i = 0;
  for (; i + 1 < length; i = static_cast<std::uint16_t>(i + 2))
    sum = net_add_carry(sum, static_cast<std::uint16_t>(data[i] | (data[i + 1] << 8)));
  // An odd last byte counts as if a zero byte followed it.
  if (i < length) sum = net_add_carry(sum, data[i]);
  return sum;
}

std::uint16_t net_ip_checksum() { return net_chksum(net_buf + NET_IP_VHL, NET_IP_HEADER_LEN); }

namespace {

// The addresses, the protocol and the length of the segment after the IP header.
std::uint16_t net_pseudo_header(std::uint16_t sum, std::uint8_t protocol, std::uint16_t total) {
  sum = net_add_carry(sum, net_chksum(net_buf + NET_IP_SRC, 8));
  // The protocol is the second byte of its pair, so TCP's 6 is added as 0x0600.
  sum = net_add_carry(sum, net_swapped(protocol));
  return net_add_carry(sum, net_swapped(static_cast<std::uint16_t>(total - NET_IP_HEADER_LEN)));
}

}  // namespace

std::uint16_t net_tcp_checksum() {
  const std::uint16_t total = net_get16(net_buf + NET_IP_LENGTH);
  std::uint16_t sum = net_chksum(net_buf + NET_TCP_SRC_PORT, NET_TCP_HEADER_LEN);
  sum = net_add_carry(sum, net_chksum(net_appdata, static_cast<std::uint16_t>(total - NET_IP_HEADER_LEN - NET_TCP_HEADER_LEN)));
  return net_pseudo_header(sum, NET_PROTO_TCP, total);
}

std::uint16_t net_udp_checksum() {
  const std::uint16_t total = net_get16(net_buf + NET_IP_LENGTH);
  const std::uint16_t sum = net_chksum(net_buf + NET_UDP_SRC_PORT, static_cast<std::uint16_t>(total - NET_IP_HEADER_LEN));
  return net_pseudo_header(sum, NET_PROTO_UDP, total);
}

std::uint16_t net_icmp_checksum() {
  const std::uint16_t total = net_get16(net_buf + NET_IP_LENGTH);
  return net_chksum(net_buf + NET_ICMP_TYPE, static_cast<std::uint16_t>(total - NET_IP_HEADER_LEN));
}

void net_store_checksum(std::uint8_t* at, std::uint16_t sum) {
  // With the field zero while summing, 0x1234 is stored as 0xEDCB, and summing again gives 0xFFFF.
  const auto stored = static_cast<std::uint16_t>(~sum);
  at[0] = static_cast<std::uint8_t>(stored);
  at[1] = static_cast<std::uint8_t>(stored >> 8);
}
