// IPv4, TCP, UDP and ICMP datagrams for the tests, built and taken apart with
// checksums computed here, independently of the stack's own routines. Shared
// by the unit, scenario, fuzz and end-to-end tests; no test framework needed.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using Addr = std::array<std::uint8_t, 4>;

inline constexpr Addr HOST{10, 0, 0, 2};  // the stack's own address in unit and scenario tests
inline constexpr Addr PEER{10, 0, 0, 1};

constexpr std::uint8_t FIN = 0x01, SYN = 0x02, RST = 0x04, PSH = 0x08, ACK = 0x10, URG = 0x20;
constexpr std::uint8_t PROTO_ICMP = 1, PROTO_TCP = 6, PROTO_UDP = 17;

void put16(std::uint8_t* at, std::uint16_t value);
void put32(std::uint8_t* at, std::uint32_t value);
std::uint16_t get16(const std::uint8_t* at);
std::uint32_t get32(const std::uint8_t* at);

// The RFC 1071 one's-complement sum of big-endian words, folded.
std::uint16_t ones_sum(const std::uint8_t* p, std::size_t n, std::uint32_t start = 0);
// The sum of the pseudo-header of a TCP or UDP segment of `length` bytes in
// the datagram whose IP header is at `ip`.
std::uint32_t pseudo_sum(const std::uint8_t* ip, std::uint8_t protocol, std::size_t length);

struct IpFields {
  Addr src = PEER;
  Addr dst = HOST;
  std::uint8_t protocol = PROTO_TCP;
  std::uint16_t id = 0x4242;
  std::uint8_t ttl = 64;
  std::uint16_t fragment = 0x4000;  // don't fragment
};

// An IP datagram around `payload`, header checksum filled in.
Bytes ip_datagram(const IpFields& ip, const Bytes& payload);

struct Seg {
  std::uint16_t src_port = 80;
  std::uint16_t dst_port = 1025;
  std::uint32_t seq = 0;
  std::uint32_t ack = 0;
  std::uint8_t flags = ACK;
  std::uint16_t window = 4096;
  std::uint16_t urgent = 0;
  Bytes options;  // padded to whole words
  Bytes data;
};

Bytes tcp_datagram(const Seg& seg, const IpFields& ip = IpFields{});
// A UDP datagram; `checksum` false leaves its checksum 0 (none).
Bytes udp_datagram(std::uint16_t src_port, std::uint16_t dst_port, const Bytes& payload,
                   const IpFields& ip = IpFields{PEER, HOST, PROTO_UDP}, bool checksum = false);
// An ICMP message of `type` with identifier and sequence; its checksum is
// `checksum`, or the correct one if 0.
Bytes icmp_message(const IpFields& ip, std::uint8_t type, std::uint16_t id, std::uint16_t sequence, const Bytes& body,
                   std::uint16_t checksum = 0);
inline Bytes icmp_echo(std::uint8_t type, const Bytes& body, std::uint16_t checksum = 0) {
  return icmp_message(IpFields{PEER, HOST, PROTO_ICMP}, type, 0x1234, 1, body, checksum);
}

// Recomputes the IP header checksum and, for TCP and UDP (when its checksum is
// in use), the transport checksum of the datagram in the first `size` bytes
// at `d`, after a test has changed it; the length is taken from its total
// length field, and nothing is summed that lies past `size`.
void reseal(std::uint8_t* d, std::size_t size);
inline void reseal(Bytes& d) { reseal(d.data(), d.size()); }

// Called when a test reads a field of a TCP view whose datagram is not there
// (none was sent, or it is too short): a test framework sets it to fail the
// running test; unset, the program stops with the field's name. The field
// then reads as 0 and the data as empty, so that the test goes on to its end.
using PacketFault = void (*)(const char* what);
inline PacketFault packet_fault = nullptr;
void packet_missing(const char* what);

// A TCP datagram taken apart; `raw` is empty for none.
struct TcpView {
  Bytes raw;
  bool none() const { return raw.empty(); }
  std::uint8_t byte(std::size_t at) const {
    if (at >= raw.size()) {
      packet_missing(raw.empty() ? "no segment was sent" : "the segment is too short for the field");
      return 0;
    }
    return raw[at];
  }
  std::uint8_t ttl() const { return byte(8); }
  std::uint16_t id() const { return word(4); }
  Addr src() const { return {byte(12), byte(13), byte(14), byte(15)}; }
  Addr dst() const { return {byte(16), byte(17), byte(18), byte(19)}; }
  std::uint16_t word(std::size_t at) const {
    if (at + 1 >= raw.size()) return byte(at + 1);  // reports the missing bytes once
    return get16(raw.data() + at);
  }
  std::uint32_t dword(std::size_t at) const { return (std::uint32_t{word(at)} << 16) | word(at + 2); }
  std::uint16_t src_port() const { return word(20); }
  std::uint16_t dst_port() const { return word(22); }
  std::uint32_t seq() const { return dword(24); }
  std::uint32_t ack() const { return dword(28); }
  std::uint8_t offset() const { return byte(32); }
  std::uint8_t flags() const { return byte(33); }
  std::uint16_t window() const { return word(34); }
  // The end of the TCP header, within the datagram.
  std::size_t header_end() const {
    const std::size_t end = 20 + (byte(32) >> 4) * 4u;
    if (end < 40 || end > raw.size()) {
      if (!raw.empty()) packet_missing("the TCP header runs past the datagram");
      return raw.size();
    }
    return end;
  }
  Bytes options() const {
    const std::size_t end = header_end();
    return end > 40 ? Bytes(raw.begin() + 40, raw.begin() + static_cast<long>(end)) : Bytes{};
  }
  Bytes data() const { return Bytes(raw.begin() + static_cast<long>(header_end()), raw.end()); }
  // Whether the lengths and both checksums are right.
  bool sound() const;
};
