#include "tcp_peer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr std::size_t kHeaders = 40;  // IP and TCP, as the stack builds them

void put16(PeerBytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

void put32(PeerBytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v >> 16);
  put16(b, at + 2, v & 0xFFFF);
}

std::uint32_t get16(const PeerBytes& b, std::size_t at) { return std::uint32_t{b[at]} << 8 | b[at + 1]; }
std::uint32_t get32(const PeerBytes& b, std::size_t at) { return get16(b, at) << 16 | get16(b, at + 2); }

// The one's-complement sum of big-endian words, folded.
std::uint32_t ones_sum(const std::uint8_t* p, std::size_t n, std::uint32_t sum = 0) {
  for (std::size_t i = 0; i + 1 < n; i += 2) sum += std::uint32_t{p[i]} << 8 | p[i + 1];
  if (n % 2) sum += std::uint32_t{p[n - 1]} << 8;
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum;
}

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
  if (net_len < kHeaders || net_len > NET_BUF_SIZE) return seg;
  // Headers from net_buf, data from net_appdata: as the serial link sends it.
  PeerBytes raw(net_buf, net_buf + kHeaders);
  raw.insert(raw.end(), net_appdata, net_appdata + (net_len - kHeaders));
  EXPECT_EQ(raw[9], 6) << "not TCP";
  seg.sent = true;
  seg.src_port = static_cast<std::uint16_t>(get16(raw, 20));
  seg.dst_port = static_cast<std::uint16_t>(get16(raw, 22));
  seg.seq = get32(raw, 24);
  seg.ack = get32(raw, 28);
  seg.flags = raw[33];
  const std::size_t header = 20 + (raw[32] >> 4) * 4u;
  if ((seg.flags & PEER_SYN) == 0) seg.data.assign(raw.begin() + static_cast<long>(header), raw.end());
  const std::uint32_t end = seg.seq + static_cast<std::uint32_t>(seg.data.size()) +
                            ((seg.flags & (PEER_SYN | PEER_FIN)) ? 1u : 0u);
  if (end - host_next_ < 0x80000000u) host_next_ = end;  // a retransmission does not move it back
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
  PeerBytes d(kHeaders + options.size() + data.size());
  d[0] = 0x45;
  put16(d, 2, static_cast<std::uint32_t>(d.size()));
  put16(d, 6, 0x4000);
  d[8] = 64;
  d[9] = 6;
  std::copy(kAddr, kAddr + 4, d.begin() + 12);
  std::copy(kHost, kHost + 4, d.begin() + 16);
  put16(d, 10, ~ones_sum(d.data(), 20) & 0xFFFF);
  put16(d, 20, port_);
  put16(d, 22, local_port_);
  put32(d, 24, seq_);
  put32(d, 28, ack);
  d[32] = static_cast<std::uint8_t>(((20 + options.size()) / 4) << 4);
  d[33] = flags;
  put16(d, 34, 4096);
  std::copy(options.begin(), options.end(), d.begin() + kHeaders);
  std::copy(data.begin(), data.end(), d.begin() + static_cast<long>(kHeaders + options.size()));
  const std::size_t tcp_len = d.size() - 20;
  const std::uint32_t pseudo = ones_sum(d.data() + 12, 8, 6 + static_cast<std::uint32_t>(tcp_len));
  put16(d, 36, ~ones_sum(d.data() + 20, tcp_len, pseudo) & 0xFFFF);

  EXPECT_LE(d.size(), NET_BUF_SIZE);
  std::fill(net_buf, net_buf + NET_BUF_SIZE, 0xA5);  // stale bytes would show
  std::copy(d.begin(), d.end(), net_buf);
  net_len = static_cast<std::uint16_t>(d.size());
  seq_ += static_cast<std::uint32_t>(data.size()) + ((flags & (PEER_SYN | PEER_FIN)) ? 1u : 0u);
  host_acked_ = ack;
  net_process(NET_MODE_INPUT);
  return take_sent();
}

PeerSegment TcpPeer::accept(std::uint16_t mss) {
  const PeerSegment syn = tick();
  EXPECT_EQ(syn.flags, PEER_SYN) << "expected the stack's SYN";
  local_port_ = syn.src_port;
  const PeerBytes option{2, 4, static_cast<std::uint8_t>(mss >> 8), static_cast<std::uint8_t>(mss)};
  return deliver(PEER_SYN | PEER_ACK, {}, option, host_next_);
}

PeerSegment TcpPeer::send(std::uint8_t flags, const PeerBytes& data, bool ack_all) {
  return deliver(flags, data, {}, ack_all ? host_next_ : host_acked_);
}

PeerSegment TcpPeer::send_text(const std::string& text, bool ack_all) {
  return send(PEER_ACK, peer_bytes(text), ack_all);
}
