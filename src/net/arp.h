// Address resolution between IPv4 and Ethernet addresses, for a configuration
// of the stack that runs over an Ethernet card. There every frame in net_buf
// starts with a 14-byte Ethernet header and the IP or ARP packet follows at
// byte 14. The serial configuration has no link header and does not use it.
#pragma once
#include <cstdint>

#include "capacities.h"


constexpr std::uint8_t ARP_ENTRIES = OPT_ARP_ENTRIES;
constexpr std::uint8_t ARP_MAX_AGE = 120;     // arp_tick calls before an entry is forgotten
constexpr std::uint16_t ARP_FRAME_SIZE = 42;  // Ethernet header and ARP packet
constexpr std::uint16_t ARP_ETH_HEADER_SIZE = 14;

struct ArpEntry {
  std::uint8_t ipaddr[4];  // all zero: the entry is free
  std::uint8_t hwaddr[6];
  std::uint8_t stamp;  // arp_clock when the entry was last filled or confirmed
};

extern ArpEntry arp_table[ARP_ENTRIES];
extern std::uint8_t arp_clock;
extern std::uint8_t arp_netmask[4];
extern std::uint8_t arp_router[4];  // the default router
extern const std::uint8_t arp_hwaddr[6];

void arp_init();
// Ages the table; an Ethernet configuration calls it at a fixed interval.
void arp_tick();
// For an incoming IP frame in net_buf, before the IP layer sees it.
void arp_ip_input();
// For an incoming ARP frame of net_len bytes; leaves in net_len the length of
// the reply to send, or 0.
void arp_input();
// For an outgoing IP datagram at byte 14 of net_buf, net_len bytes long;
// leaves the frame to send, and its length in net_len.
void arp_output();
// Enters or refreshes a mapping.
void arp_learn(const std::uint8_t* ipaddr, const std::uint8_t* hwaddr);
