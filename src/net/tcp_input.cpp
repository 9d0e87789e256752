// Received TCP segments: the checks, demultiplexing to the connection table,
// resets for segments nobody wants and passive opens. The steps for a record
// in the table are in tcp_states.cpp.
#include "net/bytes.h"
#include "net/checksum.h"
#include "net/ip.h"
#include "net/iss.h"
#include "net/net.h"
#include "net/tcp.h"

// Set by net_tcp_input for the steps that follow.
std::uint8_t net_seg_flags;
std::uint16_t net_seg_header_len;
std::uint16_t net_seg_data_len;
std::uint32_t net_seg_seq;
std::uint32_t net_seg_ack;
std::uint16_t net_seg_window;

namespace {

// The checks that keep every later step inside the bytes of the datagram. An
// urgent pointer is not checked: urgent bytes are delivered like the rest, and
// a pointer past the segment is legal (urgent data queued behind other data).
bool net_tcp_well_formed() {
  const std::uint16_t total = net_len;
  if (total < NET_TCP_SEGMENT_PLAIN) return false;
  net_seg_header_len = static_cast<std::uint16_t>((net_buf[NET_TCP_OFFSET] >> 4) * 4);
  if (net_seg_header_len < NET_TCP_HEADER_LEN || NET_IP_HEADER_LEN + net_seg_header_len > total) return false;
  net_seg_data_len = static_cast<std::uint16_t>(total - NET_IP_HEADER_LEN - net_seg_header_len);
  net_seg_flags = net_buf[NET_TCP_FLAGS];
  net_seg_seq = net_get32(net_buf + NET_TCP_SEQ);
  net_seg_ack = net_get32(net_buf + NET_TCP_ACK);
  net_seg_window = net_get16(net_buf + NET_TCP_WINDOW);
  return true;
}

NetConn* net_tcp_find() {
  const std::uint16_t local = net_get_port(net_buf + NET_TCP_DST_PORT);
  const std::uint16_t remote = net_get_port(net_buf + NET_TCP_SRC_PORT);
  for (NetConn& c : net_conns) {
    if (c.tcp_state != NET_CLOSED && c.local_port == local && c.remote_port == remote &&
        net_addr_equal(c.remote_addr, net_buf + NET_IP_SRC))
      return &c;
  }
  return nullptr;
}

void net_swap_bytes(std::uint16_t a, std::uint16_t b, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t t = net_buf[a + i];
    net_buf[a + i] = net_buf[b + i];
    net_buf[b + i] = t;
  }
}

void net_tcp_passive_open(const NetListen& listener) {
  NetConn* c = net_take_record();
  if (c == nullptr) {
    net_tcp_drop();
    return;
  }
  net_conn = c;
  net_tcp_forget_kept(c);
  c->timer = NET_RTO_TICKS;
  c->retries = 0;
  c->local_port = net_get_port(net_buf + NET_TCP_DST_PORT);
  c->remote_port = net_get_port(net_buf + NET_TCP_SRC_PORT);
  net_addr_copy(c->remote_addr, net_buf + NET_IP_SRC);
  c->tcp_state = NET_SYN_RCVD;
  net_put32(c->snd_next, net_iss_for(c));
  c->unacked = 1;  // our SYN
  c->mss = NET_MSS;
  c->sack = false;  // until the SYN's options say
  c->snd_window = net_seg_window;
  c->snd_window_max = net_seg_window;
  c->pending = 0;
  // Nothing of the record's previous user may survive: the connection belongs
  // to the listener, which hands it its state when it is told of it.
  c->owner = listener.owner;
  c->owner_handler = listener.handler;
  c->owner_state = nullptr;
  net_put32(c->rcv_next, net_seg_seq);
  net_advance_rcv(1);
  net_addr_copy(c->rcv_edge, c->rcv_next);  // the SYN+ACK announces the window
  net_tcp_read_mss();
  net_tcp_send_syn(NET_TCP_SYN | NET_TCP_ACK_FLAG);
}

}  // namespace

void net_tcp_drop() { net_len = 0; }

void net_tcp_reset_reply() {
  if ((net_seg_flags & NET_TCP_RST) != 0) {
    net_tcp_drop();
    return;
  }
  net_buf[NET_TCP_FLAGS] = NET_TCP_RST | NET_TCP_ACK_FLAG;
  net_buf[NET_TCP_OFFSET] = NET_TCP_OFFSET_PLAIN;
  net_len = NET_TCP_SEGMENT_PLAIN;
  net_put32(net_buf + NET_TCP_SEQ, net_seg_ack);
  net_put32(net_buf + NET_TCP_ACK, net_seg_seq + 1);
  net_swap_bytes(NET_TCP_SRC_PORT, NET_TCP_DST_PORT, 2);
  net_swap_bytes(NET_IP_SRC, NET_IP_DST, 4);
  net_appdata = net_buf + NET_APPDATA_OFFSET;
  net_tcp_finish();
}

// Only bytes inside the header are looked at. An MSS of 0 would stop the
// connection from ever sending: it is ignored.
void net_tcp_read_mss() {
  const std::uint16_t options = static_cast<std::uint16_t>(net_seg_header_len - NET_TCP_HEADER_LEN);
  std::uint16_t i = 0;
  while (i < options) {
    const std::uint8_t kind = net_buf[NET_TCP_OPTIONS + i];
    if (kind == NET_TCP_OPT_END) return;
    if (kind == NET_TCP_OPT_NOP) {
      ++i;
      continue;
    }
    if (i + 1 >= options) return;
    const std::uint8_t length = net_buf[NET_TCP_OPTIONS + i + 1];
    if (i + length > options) return;
    if (kind == NET_TCP_OPT_MSS && length == NET_TCP_OPT_MSS_LEN) {
      const std::uint16_t mss = net_get16(net_buf + NET_TCP_OPTIONS + i + 2);
      if (mss != 0) net_conn->mss = mss > NET_MSS ? NET_MSS : mss;
    }
    if (kind == NET_TCP_OPT_SACK_PERMITTED && length == NET_TCP_OPT_SACK_PERMITTED_LEN) net_conn->sack = true;
    if (length == 0) return;
    i = static_cast<std::uint16_t>(i + length);
  }
}

void net_tcp_input() {
  if (!net_tcp_well_formed() || net_tcp_checksum() != 0xFFFF) {
    net_tcp_drop();
    return;
  }
  NetConn* c = net_tcp_find();
  if (c != nullptr) {
    net_tcp_connection(c);
    return;
  }
  const NetListen* listener = nullptr;
  if ((net_seg_flags & ~NET_TCP_ECN_BITS) == NET_TCP_SYN) listener = net_listener(net_get_port(net_buf + NET_TCP_DST_PORT));
  if (listener != nullptr) {
    net_tcp_passive_open(*listener);
    return;
  }
  net_tcp_reset_reply();
}
