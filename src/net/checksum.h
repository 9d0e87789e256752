// The Internet checksums. Sums are 16-bit one's-complement sums whose low half
// holds the first byte of each pair, so a sum stored low half first is the
// RFC 1071 sum in network byte order; stored checksums are written the same way.
#pragma once
#include <cstdint>

std::uint16_t net_chksum(const std::uint8_t* data, std::uint16_t length);
// The sum over the IP header in net_buf; 0xFFFF over a correct header.
std::uint16_t net_ip_checksum();
// The sum over a TCP segment and its pseudo-header: the 20-byte header after the
// IP header in net_buf, then (total length - 40) bytes at net_appdata, which
// follows that header on input and is wherever the data lies on output.
std::uint16_t net_tcp_checksum();
// The sums over the received UDP datagram with its pseudo-header and over the
// ICMP message, both as long as the IP total length says; 0xFFFF when right.
std::uint16_t net_udp_checksum();
std::uint16_t net_icmp_checksum();
// Writes the complement of `sum` at `at`, low half first.
void net_store_checksum(std::uint8_t* at, std::uint16_t sum);
