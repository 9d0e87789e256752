#include "packet/packet.h"

#include <cstdio>
#include <cstdlib>

#include <algorithm>

void put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value);
}

void put32(std::uint8_t* at, std::uint32_t value) {
  put16(at, static_cast<std::uint16_t>(value >> 16));
  put16(at + 2, static_cast<std::uint16_t>(value));
}

std::uint16_t get16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] << 8 | at[1]); }
std::uint32_t get32(const std::uint8_t* at) { return std::uint32_t{get16(at)} << 16 | get16(at + 2); }

// An odd last byte counts as the high half of a word whose low half is 0. Folding has to loop
// because adding the carry can carry again: 0x1FFFF becomes 0x10000, then 1.
std::uint16_t ones_sum(const std::uint8_t* p, std::size_t n, std::uint32_t s) {
  for (std::size_t i = 0; i + 1 < n; i += 2) s += static_cast<std::uint32_t>(p[i] << 8 | p[i + 1]);
  if (n % 2) s += static_cast<std::uint32_t>(p[n - 1] << 8);
  while (s > 0xFFFF) s = (s & 0xFFFF) + (s >> 16);
  return static_cast<std::uint16_t>(s);
}

std::uint32_t pseudo_sum(const std::uint8_t* ip, std::uint8_t protocol, std::size_t length) {
  std::uint32_t s = 0;
  // Bytes 12 to 19 hold both addresses. The sum is returned unfolded, for use as the start value
  // of ones_sum.
  for (int i = 12; i < 20; i += 2) s += get16(ip + i);
  return s + protocol + static_cast<std::uint32_t>(length);
}

Bytes ip_datagram(const IpFields& ip, const Bytes& payload) {
  Bytes d(20 + payload.size());
  d[0] = 0x45;
  put16(&d[2], static_cast<std::uint16_t>(d.size()));
  put16(&d[4], ip.id);
  put16(&d[6], ip.fragment);
  d[8] = ip.ttl;
  d[9] = ip.protocol;
  std::copy(ip.src.begin(), ip.src.end(), d.begin() + 12);
  std::copy(ip.dst.begin(), ip.dst.end(), d.begin() + 16);
  // Comes after the other header fields, since it sums them, and while the checksum bytes are
  // still 0.
  put16(&d[10], static_cast<std::uint16_t>(~ones_sum(d.data(), 20)));
  std::copy(payload.begin(), payload.end(), d.begin() + 20);
  return d;
}

Bytes tcp_datagram(const Seg& seg, const IpFields& ip) {
  Bytes options = seg.options;
  while (options.size() % 4) options.push_back(0);
  Bytes t(20 + options.size());
  put16(&t[0], seg.src_port);
  put16(&t[2], seg.dst_port);
  put32(&t[4], seg.seq);
  put32(&t[8], seg.ack);
  // The header length in words goes into the high four bits: 24 bytes with one word of options
  // give 6, stored as 0x60. It must be taken before the data is appended, or the data would count
  // as header.
  t[12] = static_cast<std::uint8_t>((t.size() / 4) << 4);
  t[13] = seg.flags;
  put16(&t[14], seg.window);
  put16(&t[18], seg.urgent);
  std::copy(options.begin(), options.end(), t.begin() + 20);
  t.insert(t.end(), seg.data.begin(), seg.data.end());
  IpFields tcp_ip = ip;
  tcp_ip.protocol = PROTO_TCP;
  Bytes d = ip_datagram(tcp_ip, t);
  reseal(d);
  return d;
}

Bytes udp_datagram(std::uint16_t src_port, std::uint16_t dst_port, const Bytes& payload, const IpFields& ip,
                   bool checksum) {
  Bytes u(8);
  put16(&u[0], src_port);
  put16(&u[2], dst_port);
  put16(&u[4], static_cast<std::uint16_t>(8 + payload.size()));
  u.insert(u.end(), payload.begin(), payload.end());
  IpFields udp_ip = ip;
  udp_ip.protocol = PROTO_UDP;
  Bytes d = ip_datagram(udp_ip, u);
  if (checksum) {
    put16(&d[26], 1);  // marks the checksum as in use for reseal
    reseal(d);
  }
  return d;
}

Bytes icmp_message(const IpFields& ip, std::uint8_t type, std::uint16_t id, std::uint16_t sequence, const Bytes& body,
                   std::uint16_t checksum) {
  Bytes m{type, 0, 0, 0, 0, 0, 0, 0};
  put16(&m[4], id);
  put16(&m[6], sequence);
  m.insert(m.end(), body.begin(), body.end());
  // The sum covers the message alone, with no pseudo-header, while its checksum bytes are still 0.
  put16(&m[2], checksum != 0 ? checksum : static_cast<std::uint16_t>(~ones_sum(m.data(), m.size())));
  IpFields icmp_ip = ip;
  icmp_ip.protocol = PROTO_ICMP;
  return ip_datagram(icmp_ip, m);
}

void reseal(std::uint8_t* d, std::size_t size) {
  if (size < 20) return;
  put16(d + 10, 0);
  put16(d + 10, static_cast<std::uint16_t>(~ones_sum(d, 20)));
  const std::size_t total = get16(d + 2);
  // A total below 20 would make the subtraction below wrap to a huge length. The IP checksum has
  // been renewed by this point even if the transport part is skipped.
  if (total > size || total < 20) return;
  const std::size_t length = total - 20;
  if (d[9] == PROTO_TCP && length >= 20) {
    put16(d + 36, 0);
    put16(d + 36, static_cast<std::uint16_t>(~ones_sum(d + 20, length, pseudo_sum(d, PROTO_TCP, length))));
  } else if (d[9] == PROTO_UDP && length >= 8 && get16(d + 26) != 0) {
    put16(d + 26, 0);
    std::uint16_t sum = static_cast<std::uint16_t>(~ones_sum(d + 20, length, pseudo_sum(d, PROTO_UDP, length)));
    if (sum == 0) sum = 0xFFFF;  // 0 means no checksum
    put16(d + 26, sum);
  }
}

void packet_missing(const char* what) {
  if (packet_fault != nullptr) {
    packet_fault(what);
    return;
  }
  std::fprintf(stderr, "packet view: %s\n", what);
  std::abort();
}

bool TcpView::sound() const {
  if (raw.size() < 40 || raw[0] != 0x45 || word(2) != raw.size() || raw[9] != PROTO_TCP) return false;
  if ((raw[32] >> 4) < 5 || 20 + (raw[32] >> 4) * 4u > raw.size()) return false;
  const std::size_t length = raw.size() - 20;
  return ones_sum(raw.data(), 20) == 0xFFFF &&
         ones_sum(raw.data() + 20, length, pseudo_sum(raw.data(), PROTO_TCP, length)) == 0xFFFF;
}
