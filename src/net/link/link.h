// The one interface through which the stack reaches its link: a received
// datagram taken, a datagram sent, the room the link's header needs in front
// of the IP header, its MTU and its speed. SLIP is the link the system has;
// an Ethernet card (with the ARP module) would be another record of the same
// kind with a 14-byte header.
#pragma once
#include <cstdint>

#include "net/net.h"

struct NetLink {
  // The next datagram received whole, copied to net_buf + NET_LINK_HEADER:
  // its length, or 0 when none is complete yet. Never waits.
  std::uint16_t (*receive)();
  // Sends the datagram of net_len bytes: its first NET_APPDATA_OFFSET -
  // NET_LINK_HEADER bytes from net_buf + NET_LINK_HEADER, the rest from
  // net_appdata.
  void (*send)();
  std::uint16_t header_room;       // bytes in front of the IP header
  std::uint16_t mtu;               // the largest datagram it carries
  std::uint16_t bytes_per_second;  // its speed, for the early acknowledgement
};

// The link in use; the SLIP link unless a test or start-up chose another.
extern const NetLink* net_link;
extern const NetLink slip_link;

// The early-acknowledgement threshold for the link in use: a segment of more
// than this many bytes on the line would hold back the acknowledgement it
// carries longer than a received segment may wait for it.
std::uint16_t net_link_early_ack_bytes();
