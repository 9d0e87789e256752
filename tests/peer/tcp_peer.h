// The one TCP peer of the stack's tests, in memory at the stack's level: its
// segments are put into net_buf and run through net_process as a frame from
// the serial line would be, and what the stack leaves to send is taken apart
// here. TcpPeer keeps both sides' sequence numbers, so a test speaks in data
// and flags; the free functions are its parts, for fixtures that drive the
// stack themselves and for tests that hand-build malformed segments.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/net.h"
#include "packet/packet.h"

using PeerBytes = Bytes;

constexpr std::uint8_t PEER_FIN = FIN, PEER_SYN = SYN, PEER_RST = RST, PEER_ACK = ACK;

// Puts the frame at the start of net_buf, fills the rest with a pattern so that
// reading stale bytes shows, and sets net_len.
void tcp_peer_load(const Bytes& frame);
// The datagram the stack left to send: bytes 0 to 39 from net_buf, the rest
// from net_appdata, as the link sends it. Empty when net_len is 0.
Bytes tcp_peer_sent();
// A sent TCP datagram taken apart; its lengths and checksums are checked, and
// one that fails them is reported and read as none.
TcpView tcp_peer_parse(const Bytes& raw);
// A segment from the peer of `c` that is next in sequence by the record and
// acknowledges everything in flight.
Seg tcp_peer_in_sequence(const NetConn* c, std::uint8_t flags = ACK, const Bytes& data = {});
// The MSS option announcing `mss`.
Bytes tcp_peer_mss(std::uint16_t mss);

// A segment the stack sent; `sent` false when it sent nothing.
struct PeerSegment {
  bool sent = false;
  std::uint8_t flags = 0;
  std::uint32_t seq = 0, ack = 0;
  std::uint16_t window = 0;  // the receive window the stack announced
  std::uint16_t src_port = 0, dst_port = 0;
  PeerBytes data;
  std::string text() const { return std::string(data.begin(), data.end()); }
};

class TcpPeer {
 public:
  static constexpr const std::uint8_t* kAddr = PEER.data();  // the peer
  static constexpr const std::uint8_t* kHost = HOST.data();  // the stack

  explicit TcpPeer(std::uint16_t port, std::uint32_t first_seq = 70000) : port_(port), seq_(first_seq) {}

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

  // For a fixture that runs the stack itself: takes in a segment the stack
  // sent (its SYN gives the stack's port and first number), and builds the
  // peer's next segment in sequence without running the stack on it.
  PeerSegment take(const TcpView& out);
  Seg next(std::uint8_t flags, const PeerBytes& data = {}, const PeerBytes& options = {}, bool ack_all = true);

  std::uint16_t window = 4096;  // announced in every segment

 private:
  PeerSegment deliver(const Seg& seg);
  PeerSegment take_sent();

  std::uint16_t port_;
  std::uint16_t local_port_ = 0;  // the stack's port, from its SYN
  std::uint32_t seq_;             // the peer's next sequence number
  std::uint32_t host_next_ = 0;   // the stack's sequence number after all it sent
  std::uint32_t host_acked_ = 0;  // what the peer has acknowledged
};

PeerBytes peer_bytes(const std::string& text);
