#include "peer/tcp_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kHeaders = 40;  // IP and TCP, as the stack builds them

// The sequence space a segment takes: its data, and one for SYN and for FIN.
std::uint32_t seq_length(std::uint8_t flags, std::size_t data) {
  return static_cast<std::uint32_t>(data) + ((flags & SYN) ? 1u : 0u) + ((flags & FIN) ? 1u : 0u);
}

}  // namespace

PeerBytes peer_bytes(const std::string& text) { return PeerBytes(text.begin(), text.end()); }

void tcp_peer_load(const Bytes& frame) {
  ASSERT_LE(frame.size(), std::size_t{NET_BUF_SIZE});
  std::memset(net_buf, 0xA5, sizeof net_buf);
  std::memcpy(net_buf, frame.data(), frame.size());
  net_len = static_cast<std::uint16_t>(frame.size());
}

Bytes tcp_peer_sent() {
  if (net_len == 0) return {};
  EXPECT_LE(net_len, NET_BUF_SIZE);
  if (net_len > NET_BUF_SIZE) return {};  // past the buffer: nothing there to read
  const std::size_t head = net_len < kHeaders ? net_len : kHeaders;
  Bytes out(net_buf, net_buf + head);
  if (net_len > kHeaders) out.insert(out.end(), net_appdata, net_appdata + (net_len - kHeaders));
  return out;
}

TcpView tcp_peer_parse(const Bytes& raw) {
  TcpView out{raw};
  if (raw.empty()) return out;
  EXPECT_TRUE(out.sound()) << "lengths or checksums of the sent datagram";
  if (!out.sound()) return TcpView{};
  return out;
}

Seg tcp_peer_in_sequence(const NetConn* c, std::uint8_t flags, const Bytes& data) {
  Seg s;
  s.src_port = net_htons(c->remote_port);
  s.dst_port = net_htons(c->local_port);
  s.seq = get32(c->rcv_next);
  s.ack = get32(c->snd_next) + c->unacked;
  s.flags = flags;
  s.data = data;
  return s;
}

Bytes tcp_peer_mss(std::uint16_t mss) {
  return {2, 4, static_cast<std::uint8_t>(mss >> 8), static_cast<std::uint8_t>(mss)};
}

NetConn* TcpPeer::conn() const {
  // A record left in TIME_WAIT by an earlier connection to the same port is
  // only the peer's when no other is.
  NetConn* waiting = nullptr;
  for (NetConn& c : net_conns) {
    if (c.tcp_state == NET_CLOSED || c.remote_port != net_htons(port_) || !std::equal(kAddr, kAddr + 4, c.remote_addr))
      continue;
    if (c.tcp_state != NET_TIME_WAIT) return &c;
    waiting = &c;
  }
  return waiting;
}

PeerSegment TcpPeer::take(const TcpView& out) {
  PeerSegment seg;
  if (out.none()) return seg;
  seg.sent = true;
  seg.src_port = out.src_port();
  seg.dst_port = out.dst_port();
  seg.seq = out.seq();
  seg.ack = out.ack();
  seg.flags = out.flags();
  seg.window = out.window();
  if ((seg.flags & PEER_SYN) == 0) seg.data = out.data();
  const std::uint32_t end = seg.seq + seq_length(seg.flags, seg.data.size());
  // A retransmission does not move it back; the SYN sets it, wherever the
  // stack's numbers begin.
  if ((seg.flags & PEER_SYN) != 0) {
    host_next_ = end;
    local_port_ = seg.src_port;
  } else if (end - host_next_ < 0x80000000u) {
    host_next_ = end;
  }
  return seg;
}

PeerSegment TcpPeer::take_sent() {
  if (net_len == 0) return {};
  EXPECT_GE(net_len, kHeaders);
  if (net_len < kHeaders) return {};
  return take(tcp_peer_parse(tcp_peer_sent()));
}

PeerSegment TcpPeer::tick() {
  NetConn* c = conn();
  EXPECT_NE(c, nullptr) << "no connection to the peer";
  if (c == nullptr) return {};
  net_conn = c;
  net_process(NET_MODE_TIMER);
  return take_sent();
}

Seg TcpPeer::next(std::uint8_t flags, const PeerBytes& data, const PeerBytes& options, bool ack_all) {
  Seg seg;
  seg.src_port = port_;
  seg.dst_port = local_port_;
  seg.seq = seq_;
  seg.ack = ack_all ? host_next_ : host_acked_;
  seg.flags = flags;
  seg.options = options;
  seg.data = data;
  seg.window = window;
  seq_ += seq_length(flags, data.size());
  host_acked_ = seg.ack;
  return seg;
}

PeerSegment TcpPeer::deliver(const Seg& seg) {
  tcp_peer_load(tcp_datagram(seg));  // from PEER (kAddr) to HOST (kHost)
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
  } else {
    // The machine's main loop has sent the SYN down the line already.
    EXPECT_EQ(c->tcp_state, NET_SYN_SENT);
    local_port_ = net_htons(c->local_port);
    host_next_ = get32(c->snd_next) + 1;
  }
  return deliver(next(PEER_SYN | PEER_ACK, {}, tcp_peer_mss(mss)));
}

PeerSegment TcpPeer::send(std::uint8_t flags, const PeerBytes& data, bool ack_all) {
  return deliver(next(flags, data, {}, ack_all));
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
