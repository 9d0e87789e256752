// Received TCP segments: the checks, demultiplexing to the connection table,
// resets for segments nobody wants, passive opens, and the state machine.
#include "kernel/ports.h"
#include "net/bytes.h"
#include "net/checksum.h"
#include "net/ip.h"
#include "net/net.h"
#include "net/tcp.h"

namespace {

// The segment being processed, read once by net_tcp_input.
std::uint8_t seg_flags;
std::uint16_t seg_header_len;  // TCP header with its options
std::uint16_t seg_data_len;
std::uint32_t seg_seq;
std::uint32_t seg_ack;

void net_tcp_drop() { net_len = 0; }

// The checks that keep every later step inside the bytes of the datagram.
bool net_tcp_well_formed() {
  const std::uint16_t total = net_len;
  if (total < NET_TCP_SEGMENT_PLAIN) return false;
  seg_header_len = static_cast<std::uint16_t>((net_buf[NET_TCP_OFFSET] >> 4) * 4);
  if (seg_header_len < NET_TCP_HEADER_LEN || NET_IP_HEADER_LEN + seg_header_len > total) return false;
  seg_data_len = static_cast<std::uint16_t>(total - NET_IP_HEADER_LEN - seg_header_len);
  seg_flags = net_buf[NET_TCP_FLAGS];
  if ((seg_flags & NET_TCP_URG) != 0 && net_get16(net_buf + NET_TCP_URGENT) > seg_data_len) return false;
  seg_seq = net_get32(net_buf + NET_TCP_SEQ);
  seg_ack = net_get32(net_buf + NET_TCP_ACK);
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

bool net_tcp_listening(std::uint16_t port) {
  for (const std::uint16_t slot : net_listen_ports) {
    if (slot == 0) return false;
    if (slot == port) return true;
  }
  return false;
}

void net_swap_bytes(std::uint16_t a, std::uint16_t b, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t t = net_buf[a + i];
    net_buf[a + i] = net_buf[b + i];
    net_buf[b + i] = t;
  }
}

// Answers the segment in place with RST+ACK; a reset never answers a reset.
void net_tcp_reset_reply() {
  if ((seg_flags & NET_TCP_RST) != 0) {
    net_tcp_drop();
    return;
  }
  net_buf[NET_TCP_FLAGS] = NET_TCP_RST | NET_TCP_ACK_FLAG;
  net_buf[NET_TCP_OFFSET] = NET_TCP_OFFSET_PLAIN;
  net_len = NET_TCP_SEGMENT_PLAIN;
  net_put32(net_buf + NET_TCP_SEQ, seg_ack);
  net_put32(net_buf + NET_TCP_ACK, seg_seq + 1);
  net_swap_bytes(NET_TCP_SRC_PORT, NET_TCP_DST_PORT, 2);
  net_swap_bytes(NET_IP_SRC, NET_IP_DST, 4);
  net_tcp_finish();
}

// The peer's maximum segment size from the options of its SYN, capped at ours.
// Only bytes inside the header are looked at.
void net_tcp_read_mss() {
  const std::uint16_t options = static_cast<std::uint16_t>(seg_header_len - NET_TCP_HEADER_LEN);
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
    if (kind == NET_TCP_OPT_MSS && length == NET_TCP_OPT_MSS_LEN) {
      if (i + NET_TCP_OPT_MSS_LEN > options) return;
      const std::uint16_t mss = net_get16(net_buf + NET_TCP_OPTIONS + i + 2);
      net_conn->mss = mss > NET_MSS ? NET_MSS : mss;
      return;
    }
    if (length == 0) return;
    i = static_cast<std::uint16_t>(i + length);
  }
}

void net_tcp_passive_open() {
  NetConn* c = net_take_record();
  if (c == nullptr) {
    net_tcp_drop();
    return;
  }
  net_conn = c;
  c->timer = NET_RTO_TICKS;
  c->retries = 0;
  c->local_port = net_get_port(net_buf + NET_TCP_DST_PORT);
  c->remote_port = net_get_port(net_buf + NET_TCP_SRC_PORT);
  net_addr_copy(c->remote_addr, net_buf + NET_IP_SRC);
  c->tcp_state = NET_SYN_RCVD;
  net_addr_copy(c->snd_next, net_iss);
  c->unacked = 1;  // our SYN
  c->mss = NET_MSS;
  net_put32(c->rcv_next, seg_seq);
  net_advance_rcv(1);
  net_tcp_read_mss();
  net_tcp_send_syn(NET_TCP_SYN | NET_TCP_ACK_FLAG);
}

// Sends an ACK and then tells the owner that the connection has closed. The
// segment is built first: the record may already be free or reusable, and an
// owner that opens a new connection from the callback may be handed it.
void net_tcp_ack_then_tell_close() {
  net_tcp_send_ack();
  const std::uint16_t length = net_len;
  net_tcp_call_owner(NET_F_CLOSE);
  net_len = length;
}

void net_tcp_syn_sent(NetConn* c) {
  // The peer's SYN+ACK must acknowledge our SYN exactly.
  if ((net_flags & NET_F_ACKED) != 0 && seg_flags == (NET_TCP_SYN | NET_TCP_ACK_FLAG)) {
    net_tcp_read_mss();
    c->tcp_state = NET_ESTABLISHED;
    net_put32(c->rcv_next, seg_seq);
    net_advance_rcv(1);
    net_flags = NET_F_CONNECTED | NET_F_NEWDATA;
    net_len = 0;
    net_tcp_answer();
    return;
  }
  if (c->unacked != 0) {
    net_tcp_reset_reply();  // the record keeps waiting for a proper answer
    return;
  }
  // Our SYN was acknowledged by something other than SYN+ACK: with nothing in
  // flight the record would be neither retransmitted nor polled, so it is given up.
  c->tcp_state = NET_CLOSED;
  net_tcp_reset_reply();
  const std::uint16_t length = net_len;
  net_tcp_call_owner(NET_F_ABORT);
  net_len = length;
}

void net_tcp_established(NetConn* c) {
  if ((seg_flags & NET_TCP_FIN) != 0) {
    if (c->unacked != 0) {
      net_tcp_drop();  // taken when the peer repeats it after acknowledging our segment
      return;
    }
    net_advance_rcv(static_cast<std::uint16_t>(net_len + 1));
    net_tcp_call_owner(net_len != 0 ? NET_F_CLOSE | NET_F_NEWDATA : NET_F_CLOSE);
    c->unacked = 1;  // our FIN
    c->tcp_state = NET_LAST_ACK;
    c->retries = 0;
    net_tcp_send_fin_ack();
    return;
  }
  // Urgent bytes are skipped, not delivered, but they are acknowledged like the
  // rest: otherwise the peer sends them again and the connection stalls.
  const std::uint16_t received = net_len;
  if ((seg_flags & NET_TCP_URG) != 0) {
    const std::uint16_t urgent = net_get16(net_buf + NET_TCP_URGENT);  // within the data: checked on entry
    net_appdata += urgent;
    net_len = static_cast<std::uint16_t>(net_len - urgent);
  }
  if (received != 0) net_advance_rcv(received);
  if (net_len != 0) net_flags |= NET_F_NEWDATA;
  if ((net_flags & (NET_F_ACKED | NET_F_NEWDATA)) == 0) {
    if (received != 0)
      net_tcp_send_ack();
    else
      net_tcp_drop();
    return;
  }
  net_tcp_answer();
}

void net_tcp_fin_wait(NetConn* c) {
  if (net_len != 0) net_advance_rcv(net_len);  // acknowledged, not delivered
  const bool acked = (net_flags & NET_F_ACKED) != 0;
  if ((seg_flags & NET_TCP_FIN) != 0) {
    if (c->tcp_state == NET_FIN_WAIT_2 || acked) {
      c->tcp_state = NET_TIME_WAIT;
      c->timer = 0;
      c->unacked = 0;
    } else {
      c->tcp_state = NET_CLOSING;
    }
    net_advance_rcv(1);
    net_tcp_ack_then_tell_close();
    return;
  }
  if (c->tcp_state == NET_FIN_WAIT_1 && acked) {
    c->tcp_state = NET_FIN_WAIT_2;
    c->unacked = 0;
    net_tcp_drop();
    return;
  }
  if (net_len != 0)
    net_tcp_send_ack();
  else
    net_tcp_drop();
}

void net_tcp_connection(NetConn* c) {
  net_conn = c;
  net_flags = 0;
  if ((seg_flags & NET_TCP_RST) != 0) {
    c->tcp_state = NET_CLOSED;  // whatever its sequence number
    net_tcp_call_owner(NET_F_ABORT);
    net_tcp_drop();
    return;
  }
  if ((seg_flags & NET_TCP_ACK_FLAG) == 0) {
    net_tcp_drop();
    return;
  }
  net_len = seg_data_len;
  net_appdata = net_buf + NET_IP_HEADER_LEN + seg_header_len;
  // Data, or a FIN, that is not the next thing expected is not taken: the ACK
  // with our numbers makes the peer send again from there. Before the peer's SYN
  // there is no next sequence number to compare with.
  const bool fin = (seg_flags & NET_TCP_FIN) != 0;
  if ((net_len != 0 || (fin && c->tcp_state != NET_SYN_SENT)) && seg_seq != net_get32(c->rcv_next)) {
    net_tcp_send_ack();
    return;
  }
  if (c->unacked != 0 && seg_ack == net_seq_plus()) {
    net_put32(c->snd_next, seg_ack);
    net_flags = NET_F_ACKED;
    c->unacked = 0;
    c->timer = NET_RTO_TICKS;
  }
  switch (c->tcp_state) {
    case NET_SYN_RCVD:
      if ((net_flags & NET_F_ACKED) == 0) {
        net_tcp_drop();
        return;
      }
      c->tcp_state = NET_ESTABLISHED;
      net_flags = NET_F_CONNECTED;
      if (net_len != 0) {
        net_flags |= NET_F_NEWDATA;
        net_advance_rcv(net_len);
      }
      net_tcp_answer();
      return;
    case NET_SYN_SENT: net_tcp_syn_sent(c); return;
    case NET_ESTABLISHED: net_tcp_established(c); return;
    case NET_FIN_WAIT_1:
    case NET_FIN_WAIT_2: net_tcp_fin_wait(c); return;
    case NET_CLOSING:
      if ((net_flags & NET_F_ACKED) != 0) {
        c->tcp_state = NET_TIME_WAIT;
        c->timer = 0;
      }
      net_tcp_drop();
      return;
    case NET_TIME_WAIT: net_tcp_send_ack(); return;
    case NET_LAST_ACK:
      if ((net_flags & NET_F_ACKED) != 0) {
        c->tcp_state = NET_CLOSED;
        net_tcp_call_owner(NET_F_CLOSE);
      }
      net_tcp_drop();
      return;
    default: net_tcp_drop(); return;
  }
}

}  // namespace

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
  if ((seg_flags & ~NET_TCP_ECN_BITS) == NET_TCP_SYN && net_tcp_listening(net_get_port(net_buf + NET_TCP_DST_PORT))) {
    net_tcp_passive_open();
    return;
  }
  net_tcp_reset_reply();
}
