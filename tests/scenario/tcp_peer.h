// A TCP peer for scenarios, in memory at the stack's level: its segments are
// put into net_buf and run through net_process as a frame from the serial
// line would be, and what the stack leaves to send is taken apart. The peer
// keeps both sides' sequence numbers, so a test speaks in data and flags.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/net.h"
#include "packet/packet.h"

using PeerBytes = Bytes;

constexpr std::uint8_t PEER_FIN = FIN, PEER_SYN = SYN, PEER_RST = RST, PEER_ACK = ACK;

// A segment the stack sent; `sent` false when it sent nothing.
struct PeerSegment {
  bool sent = false;
  std::uint8_t flags = 0;
  std::uint32_t seq = 0, ack = 0;
  std::uint16_t src_port = 0, dst_port = 0;
  PeerBytes data;
  std::string text() const { return std::string(data.begin(), data.end()); }
};

class TcpPeer {
 public:
  static constexpr std::uint8_t kAddr[4] = {10, 0, 0, 1};  // the peer
  static constexpr std::uint8_t kHost[4] = {10, 0, 0, 2};  // the stack

  explicit TcpPeer(std::uint16_t port) : port_(port) {}

  // The stack's record for a connection to this peer, once one is open.
  NetConn* conn() const;
  // One periodic run of the connection's record.
  PeerSegment tick();
  // Answers the SYN that the next tick sends with SYN+ACK announcing `mss`.
  PeerSegment accept(std::uint16_t mss);
  // A segment in sequence. With `ack_all` it acknowledges everything the stack
  // has sent; otherwise only what was acknowledged before.
  PeerSegment send(std::uint8_t flags, const PeerBytes& data = {}, bool ack_all = true);
  PeerSegment send_text(const std::string& text, bool ack_all = true);
  // From `first` on, acknowledges each segment until the stack sends nothing
  // more or `until` shows in what it sent; all the data, or "" if a segment
  // was longer than `largest`.
  std::string collect(PeerSegment first, std::size_t largest, const std::string& until);

  std::uint16_t window = 4096;  // announced in every segment

 private:
  PeerSegment deliver(std::uint8_t flags, const PeerBytes& data, const PeerBytes& options, std::uint32_t ack);
  PeerSegment take_sent();

  std::uint16_t port_;
  std::uint16_t local_port_ = 0;  // the stack's port, from its SYN
  std::uint32_t seq_ = 70000;     // the peer's next sequence number
  std::uint32_t host_next_ = 0;   // the stack's sequence number after all it sent
  std::uint32_t host_acked_ = 0;  // what the peer has acknowledged
};

PeerBytes peer_bytes(const std::string& text);
