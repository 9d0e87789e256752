#include "tcp_peer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr std::size_t kHeaders = 40;  // IP and TCP, as the stack builds them

}  // namespace

PeerBytes peer_bytes(const std::string& text) { return PeerBytes(text.begin(), text.end()); }

NetConn* TcpPeer::conn() const {
  for (NetConn& c : net_conns)
    if (c.tcp_state != NET_CLOSED && c.remote_port == net_htons(port_) && std::equal(kAddr, kAddr + 4, c.remote_addr))
      return &c;
  return nullptr;
}

PeerSegment TcpPeer::take_sent() {
  PeerSegment seg;
  if (net_len == 0) return seg;
  EXPECT_GE(net_len, kHeaders);
  EXPECT_LE(net_len, NET_BUF_SIZE);
  // EXPECT only records a failure and goes on, so the range is tested again: a length under 40
  // would wrap in the subtraction below.
  if (net_len < kHeaders || net_len > NET_BUF_SIZE) return seg;
  // Headers from net_buf, data from net_appdata: as the serial link sends it.
  PeerBytes raw(net_buf, net_buf + kHeaders);
  raw.insert(raw.end(), net_appdata, net_appdata + (net_len - kHeaders));
  const TcpView out{raw};
  EXPECT_TRUE(out.sound()) << "lengths or checksums of the sent datagram";
  if (!out.sound()) return seg;
  seg.sent = true;
  seg.src_port = out.src_port();
  seg.dst_port = out.dst_port();
  seg.seq = out.seq();
  seg.ack = out.ack();
  seg.flags = out.flags();
  if ((seg.flags & PEER_SYN) == 0) seg.data = out.data();
  // Data takes one sequence number per byte and a SYN or FIN one more: a FIN with 4 bytes at 1000
  // ends at 1005. The unsigned difference below still orders the numbers across a wrap; an end 10
  // behind host_next_ gives a huge value and is ignored.
  const std::uint32_t end = seg.seq + static_cast<std::uint32_t>(seg.data.size()) +
                            ((seg.flags & (PEER_SYN | PEER_FIN)) ? 1u : 0u);
  // A retransmission does not move it back; the SYN sets it, wherever the
  // stack's numbers begin.
  if ((seg.flags & PEER_SYN) != 0 || end - host_next_ < 0x80000000u) host_next_ = end;
  return seg;
}

PeerSegment TcpPeer::tick() {
  NetConn* c = conn();
  EXPECT_NE(c, nullptr) << "no connection to the peer";
  if (c == nullptr) return {};
  net_conn = c;
  net_process(NET_MODE_TIMER);
  return take_sent();
}

PeerSegment TcpPeer::deliver(std::uint8_t flags, const PeerBytes& data, const PeerBytes& options,
                             std::uint32_t ack) {
  Seg seg;
  seg.src_port = port_;
  seg.dst_port = local_port_;
  seg.seq = seq_;
  seg.ack = ack;
  seg.flags = flags;
  seg.options = options;
  seg.data = data;
  seg.window = window;
  const Bytes d = tcp_datagram(seg);  // from PEER (kAddr) to HOST (kHost)
  EXPECT_LE(d.size(), NET_BUF_SIZE);
  std::fill(net_buf, net_buf + NET_BUF_SIZE, 0xA5);  // stale bytes would show
  std::copy(d.begin(), d.end(), net_buf);
  net_len = static_cast<std::uint16_t>(d.size());
  seq_ += static_cast<std::uint32_t>(data.size()) + ((flags & (PEER_SYN | PEER_FIN)) ? 1u : 0u);
  host_acked_ = ack;
  net_conn = nullptr;
  net_process(NET_MODE_INPUT);
  PeerSegment answer = take_sent();
  // A long answer goes after its acknowledgement, at the stack's next pass:
  // the peer takes that segment as the answer.
  NetConn* c = net_conn;
  if (answer.sent && answer.data.empty() && c != nullptr && (c->pending & NET_PENDING_DATA) != 0) {
    net_process(NET_MODE_PASS);
    answer = take_sent();
  }
  return answer;
}

PeerSegment TcpPeer::accept(std::uint16_t mss) {
  NetConn* c = conn();
  EXPECT_NE(c, nullptr) << "no connection to the peer";
  if (c == nullptr) return {};
  if ((c->pending & NET_PENDING_SYN) != 0) {
    const PeerSegment syn = tick();
    EXPECT_EQ(syn.flags, PEER_SYN) << "expected the stack's SYN";
    local_port_ = syn.src_port;
  } else {
    // The machine's main loop has sent the SYN down the line already.
    EXPECT_EQ(c->tcp_state, NET_SYN_SENT);
    local_port_ = net_htons(c->local_port);
    host_next_ = static_cast<std::uint32_t>((c->snd_next[0] << 24) | (c->snd_next[1] << 16) | (c->snd_next[2] << 8) |
                                            c->snd_next[3]) +
                 1;
  }
  const PeerBytes option{2, 4, static_cast<std::uint8_t>(mss >> 8), static_cast<std::uint8_t>(mss)};
  return deliver(PEER_SYN | PEER_ACK, {}, option, host_next_);
}

PeerSegment TcpPeer::send(std::uint8_t flags, const PeerBytes& data, bool ack_all) {
  return deliver(flags, data, {}, ack_all ? host_next_ : host_acked_);
}

std::string TcpPeer::collect(PeerSegment first, std::size_t largest, const std::string& until) {
  std::string all;
  PeerSegment seg = first;
  for (int i = 0; i < 400 && seg.sent && !seg.data.empty(); ++i) {
    EXPECT_LE(seg.data.size(), largest) << "more than the window allows";
    if (seg.data.size() > largest) return "";
    all += seg.text();
    if (all.find(until) != std::string::npos) break;
    seg = send(PEER_ACK);
  }
  return all;
}

PeerSegment TcpPeer::send_text(const std::string& text, bool ack_all) {
  return send(PEER_ACK, peer_bytes(text), ack_all);
}
