// An in-memory peer for the stack: builds datagrams into net_buf with correct
// checksums (computed here, independently of the stack's own routines), runs
// the stack on them, and reads back what the stack left to send. A test owner
// process records every callback and answers through a scripted function.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/kernel.h"
#include "net/net.h"

using Bytes = std::vector<std::uint8_t>;
using Addr = std::array<std::uint8_t, 4>;

inline constexpr Addr HOST{10, 0, 0, 2};  // the stack's own address
inline constexpr Addr PEER{10, 0, 0, 1};

constexpr std::uint8_t FIN = 0x01, SYN = 0x02, RST = 0x04, PSH = 0x08, ACK = 0x10, URG = 0x20;

Bytes bytes_of(const char* text);
// The RFC 1071 one's-complement sum of big-endian words, folded.
std::uint16_t ones_sum(const std::uint8_t* p, std::size_t n, std::uint32_t start = 0);

struct IpFields {
  Addr src = PEER;
  Addr dst = HOST;
  std::uint8_t protocol = 6;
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
Bytes udp_datagram(std::uint16_t src_port, std::uint16_t dst_port, const Bytes& payload,
                   const IpFields& ip = IpFields{Addr(PEER), Addr(HOST), 17});
// An echo request whose ICMP checksum is `checksum`, or the correct one if 0.
Bytes icmp_echo(std::uint8_t type, const Bytes& body, std::uint16_t checksum = 0);

// Recomputes the IP header checksum and, for TCP, the TCP checksum, after a
// test has changed a datagram; the total length is taken from its field.
void reseal(Bytes& datagram);

// Puts the frame at the start of net_buf, fills the rest with a pattern so that
// reading stale bytes shows, and sets net_len.
void load(const Bytes& frame);
// The datagram the stack left to send: bytes 0 to 39 from net_buf, the rest
// from net_appdata, as the link sends it. Empty when net_len is 0.
Bytes sent();

// A sent TCP datagram taken apart; its IP and TCP checksums are checked.
struct Out {
  Bytes raw;
  bool none() const { return raw.empty(); }
  std::uint8_t ttl() const { return raw[8]; }
  std::uint16_t id() const { return static_cast<std::uint16_t>(raw[4] << 8 | raw[5]); }
  Addr src() const { return {raw[12], raw[13], raw[14], raw[15]}; }
  Addr dst() const { return {raw[16], raw[17], raw[18], raw[19]}; }
  std::uint16_t word(std::size_t at) const { return static_cast<std::uint16_t>(raw[at] << 8 | raw[at + 1]); }
  std::uint32_t dword(std::size_t at) const { return std::uint32_t{word(at)} << 16 | word(at + 2); }
  std::uint16_t src_port() const { return word(20); }
  std::uint16_t dst_port() const { return word(22); }
  std::uint32_t seq() const { return dword(24); }
  std::uint32_t ack() const { return dword(28); }
  std::uint8_t offset() const { return raw[32]; }
  std::uint8_t flags() const { return raw[33]; }
  std::uint16_t window() const { return word(34); }
  Bytes options() const { return Bytes(raw.begin() + 40, raw.begin() + 20 + (raw[32] >> 4) * 4); }
  Bytes data() const { return Bytes(raw.begin() + 20 + (raw[32] >> 4) * 4, raw.end()); }
};
Out parse_tcp(const Bytes& raw);

// What the owner saw in one callback.
struct Call {
  std::uint8_t flags;
  Bytes data;  // the NET_F_NEWDATA bytes
  void* state;
  ProcessId current;
  NetConn* conn;
};

class Stack : public testing::Test {
 protected:
  void SetUp() override;
  // No record may be left occupied that the peer's silence and owners that
  // abort cannot free within the longest time-out.
  void TearDown() override;
  // Process 0: a stand-in with no handlers, or the stack's own.
  virtual void start_stack_process();

  // Opens a connection to PEER:port as the owner, claimed with `state`.
  NetConn* connect(std::uint16_t port = 80);
  // connect, the SYN at the first tick, the peer's SYN+ACK (seq 5000, MSS 1460).
  NetConn* establish(std::uint16_t port = 80);

  Out input(const Bytes& frame);
  Out input(const Seg& seg) { return input(tcp_datagram(seg)); }
  // One periodic tick of one record.
  Out tick(NetConn* c);
  // A segment from the peer of `c` that is next in sequence and acknowledges
  // everything in flight.
  Seg peer(const NetConn* c, std::uint8_t flags = ACK, const Bytes& data = {}) const;

  ProcessId owner_id = 0;

 public:
  // Answers for the owner: offer data (kept by the fixture), close, abort.
  static void offer(const Bytes& data);

  static std::vector<Call> calls;
  static std::function<void()> answer;  // run inside the owner's handler
  static int state;                     // the owner's per-connection state
};

std::uint32_t seq_of(const std::uint8_t* field);
