/*
 * Builds and reads the Ethernet frames exchanged with the user-mode network, holding no state
 * between calls. IPv4 packets get a header on the way out and lose it, with any padding, on the
 * way in. ARP requests are answered, and addresses announced, through one common builder that
 * always names HOST_ETH_PC as the sender.
 */
#include "host/serial/ethernet.h"

#include <algorithm>

namespace {

constexpr std::size_t HOST_ARP_LENGTH = 28;
constexpr std::uint8_t HOST_BROADCAST[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::uint8_t HOST_UNKNOWN[6] = {};

void host_put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value);
}

// Network order, high byte first: the bytes 08 00 read as 0x0800.
std::uint16_t host_get16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] << 8 | at[1]); }

void host_eth_header(std::uint8_t* frame, const std::uint8_t* to, const std::uint8_t* from, std::uint16_t type) {
  std::copy_n(to, 6, frame);
  std::copy_n(from, 6, frame + 6);
  host_put16(frame + 12, type);
}

// An ARP message for IPv4 over Ethernet: `op` 1 request, 2 reply.
std::vector<std::uint8_t> host_arp_frame(std::uint16_t op, const std::uint8_t* to, const std::uint8_t* sender_ip,
                                         const std::uint8_t* target_mac, const std::uint8_t* target_ip) {
  // 14 + 28 = 42 bytes, with no padding added. The offsets below are the fixed ARP layout for
  // 6-byte hardware and 4-byte protocol addresses; host_eth_arp_answer reads the same ones.
  std::vector<std::uint8_t> frame(HOST_ETH_HEADER + HOST_ARP_LENGTH);
  host_eth_header(frame.data(), to, HOST_ETH_PC, HOST_ETH_ARP);
  std::uint8_t* arp = frame.data() + HOST_ETH_HEADER;
  host_put16(arp, 1);  // Ethernet
  host_put16(arp + 2, HOST_ETH_IPV4);
  arp[4] = 6;
  arp[5] = 4;
  host_put16(arp + 6, op);
  std::copy_n(HOST_ETH_PC, 6, arp + 8);
  std::copy_n(sender_ip, 4, arp + 14);
  std::copy_n(target_mac, 6, arp + 18);
  std::copy_n(target_ip, 4, arp + 24);
  return frame;
}

}  // namespace

std::uint16_t host_eth_type(const std::uint8_t* frame, std::size_t length) {
  return length < HOST_ETH_HEADER ? 0 : host_get16(frame + 12);
}

// The frame is addressed to the gateway whatever the packet's IP destination is, so no address has
// to be looked up first.
std::vector<std::uint8_t> host_eth_wrap_ipv4(const std::uint8_t* packet, std::size_t length) {
  std::vector<std::uint8_t> frame(HOST_ETH_HEADER + length);
  host_eth_header(frame.data(), HOST_ETH_GATEWAY, HOST_ETH_PC, HOST_ETH_IPV4);
  std::copy_n(packet, length, frame.data() + HOST_ETH_HEADER);
  return frame;
}

bool host_eth_ipv4_payload(const std::uint8_t* frame, std::size_t length, const std::uint8_t** packet,
                           std::size_t* packet_length) {
  // The 20 bytes of the smallest IPv4 header must be present before its length field is read.
  if (host_eth_type(frame, length) != HOST_ETH_IPV4 || length < HOST_ETH_HEADER + 20) return false;
  const std::uint8_t* ip = frame + HOST_ETH_HEADER;
  const std::size_t carried = length - HOST_ETH_HEADER;
  const std::size_t total = host_get16(ip + 2);
  // The header's own total length decides where the packet ends: a 60-byte frame carries 46 bytes,
  // and with a total of 40 the last 6 are padding. A total above what was carried means a cut
  // packet and is refused. The pointer handed out leads into `frame`, so it lasts only as long as
  // the frame does.
  if ((ip[0] >> 4) != 4 || total < 20 || total > carried) return false;
  *packet = ip;
  *packet_length = total;  // short frames are padded to Ethernet's minimum
  return true;
}

bool host_eth_arp_answer(const std::uint8_t* frame, std::size_t length, std::vector<std::uint8_t>* reply) {
  if (host_eth_type(frame, length) != HOST_ETH_ARP || length < HOST_ETH_HEADER + HOST_ARP_LENGTH) return false;
  const std::uint8_t* arp = frame + HOST_ETH_HEADER;
  const bool ipv4_over_ethernet = host_get16(arp) == 1 && host_get16(arp + 2) == HOST_ETH_IPV4 && arp[4] == 6 && arp[5] == 4;
  // Only requests (1) pass; answering replies as well would send answers to messages that ask
  // nothing.
  if (!ipv4_over_ethernet || host_get16(arp + 6) != 1) return false;
  const std::uint8_t* asker_mac = arp + 8;
  const std::uint8_t* asker_ip = arp + 14;
  // The address asked for becomes the sender of the reply, and the asker becomes its target. It is
  // not compared with the PC's own address.
  const std::uint8_t* wanted_ip = arp + 24;
  *reply = host_arp_frame(2, asker_mac, wanted_ip, asker_mac, asker_ip);
  return true;
}

// A broadcast request whose sender and target address are the same: listeners can learn the pair
// from the sender fields, and the target's hardware address stays zero.
std::vector<std::uint8_t> host_eth_arp_announce(const std::uint8_t address[4]) {
  return host_arp_frame(1, HOST_BROADCAST, address, HOST_UNKNOWN, address);
}
