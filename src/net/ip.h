// The IP layer's layout of net_buf and the steps the stack's files share.
#pragma once
#include <cstdint>

#include "net/net.h"

constexpr std::uint16_t NET_IP_HEADER_LEN = 20;
constexpr std::uint16_t NET_TCP_HEADER_LEN = 20;
constexpr std::uint16_t NET_UDP_HEADER_LEN = 8;
constexpr std::uint16_t NET_ICMP_HEADER_LEN = 4;  // type, code, checksum: all the reply touches

// IP header fields (bytes of net_buf, after the link's header).
constexpr std::uint16_t NET_IP_VHL = NET_LINK_HEADER + 0;
constexpr std::uint16_t NET_IP_TOS = NET_LINK_HEADER + 1;
constexpr std::uint16_t NET_IP_LENGTH = NET_LINK_HEADER + 2;
constexpr std::uint16_t NET_IP_ID = NET_LINK_HEADER + 4;
constexpr std::uint16_t NET_IP_FRAGMENT = NET_LINK_HEADER + 6;
constexpr std::uint16_t NET_IP_TTL = NET_LINK_HEADER + 8;
constexpr std::uint16_t NET_IP_PROTOCOL = NET_LINK_HEADER + 9;
constexpr std::uint16_t NET_IP_CHECKSUM = NET_LINK_HEADER + 10;
constexpr std::uint16_t NET_IP_SRC = NET_LINK_HEADER + 12;
constexpr std::uint16_t NET_IP_DST = NET_LINK_HEADER + 16;

constexpr std::uint8_t NET_IP_VHL_PLAIN = 0x45;  // IPv4, 20-byte header
constexpr std::uint8_t NET_IP_MORE_FRAGMENTS = 0x20;
constexpr std::uint16_t NET_IP_OFFSET_MASK = 0x1FFF;
constexpr std::uint8_t NET_IP_TTL_OUT = 255;

constexpr std::uint8_t NET_PROTO_ICMP = 1;
constexpr std::uint8_t NET_PROTO_TCP = 6;
constexpr std::uint8_t NET_PROTO_UDP = 17;

// ICMP fields.
constexpr std::uint16_t NET_ICMP_TYPE = NET_LINK_HEADER + 20;
constexpr std::uint16_t NET_ICMP_CHECKSUM = NET_LINK_HEADER + 22;
constexpr std::uint8_t NET_ICMP_ECHO_REPLY = 0;
constexpr std::uint8_t NET_ICMP_ECHO_REQUEST = 8;

// UDP fields.
constexpr std::uint16_t NET_UDP_SRC_PORT = NET_LINK_HEADER + 20;
constexpr std::uint16_t NET_UDP_DST_PORT = NET_LINK_HEADER + 22;
constexpr std::uint16_t NET_UDP_LENGTH = NET_LINK_HEADER + 24;
constexpr std::uint16_t NET_UDP_CHECKSUM = NET_LINK_HEADER + 26;

// Fills in the fixed fields, the identification and the header checksum of the
// datagram built in net_buf; the total length and protocol are already there.
void net_ip_finish();

void net_udp_input();
void net_udp_poll();
// Whether a UDP record is open on local `port` (network byte order).
bool net_udp_port_open(std::uint16_t port);
