// The steps of a received segment for a connection in the table: resets, the
// acknowledgement of the segment in flight, the peer's window, and the state
// machine with its calls of the owner.
#include "net/bytes.h"
#include "net/ip.h"
#include "net/net.h"
#include "net/tcp.h"

namespace {

bool net_seg_has(std::uint8_t flag) { return (net_seg_flags & flag) != 0; }

// A reset is taken only at the sequence number expected next (before the
// peer's SYN: when it acknowledges ours), so that a guessed one cannot end
// the connection; any other is answered with an ACK, which a peer that really
// lost the connection answers with a reset that fits.
void net_tcp_reset_received(NetConn* c) {
  const bool acceptable = c->tcp_state == NET_SYN_SENT
                              ? net_seg_has(NET_TCP_ACK_FLAG) && net_seg_ack == net_seq_plus()
                              : net_seg_seq == net_get32(c->rcv_next);
  if (!acceptable) {
    if (c->tcp_state == NET_SYN_SENT)
      net_tcp_drop();  // nothing to acknowledge yet
    else
      net_tcp_send_ack();
    return;
  }
  c->tcp_state = NET_CLOSED;
  c->pending = 0;
  net_tcp_call_owner(NET_F_ABORT);
  net_tcp_drop();
}

// The acknowledgement may reach no further than what we sent, and may lag
// behind the oldest byte in flight by no more than the largest window the
// peer has announced.
bool net_tcp_ack_acceptable(NetConn* c) {
  const auto ahead = static_cast<std::int32_t>(net_seg_ack - net_seq_plus());
  if (ahead > 0) return false;
  const auto behind = static_cast<std::int32_t>(net_get32(c->snd_next) - net_seg_ack);
  return behind <= static_cast<std::int32_t>(c->snd_window_max);
}

// Cuts the segment down to what is new and within the window we announced:
// bytes before rcv_next were taken already (a retransmission that overlaps),
// bytes past the right edge were never allowed, and a FIN after them goes
// with them. False when nothing is left to take: a repeat, a segment beyond
// rcv_next (one before it was lost; it is kept if there is room), or a probe of a closed
// window; the caller answers with an ACK. A pure acknowledgement is taken
// from rcv_next to the window's edge: a peer's ACK counts even when data of
// its own was lost on the way.
bool net_tcp_trim_to_window(NetConn* c) {
  const std::uint32_t next = net_get32(c->rcv_next);
  const auto late = static_cast<std::int32_t>(next - net_seg_seq);
  const auto room = static_cast<std::int32_t>(net_get32(c->rcv_edge) - next);
  bool fin = net_seg_has(NET_TCP_FIN);
  if (net_len == 0 && !fin) return late <= 0 && -late <= room;
  if (late < 0) {
    // Past a hole: kept, if it falls inside the window, until the hole fills.
    if (net_len != 0 && room > 0) net_tcp_keep(c, static_cast<std::uint32_t>(-late), static_cast<std::uint16_t>(room));
    return false;
  }
  const auto old = static_cast<std::uint32_t>(late);
  if (old > net_len) return false;  // a FIN already taken, or nothing new at all
  net_appdata += old;
  net_len = static_cast<std::uint16_t>(net_len - old);
  const std::uint16_t allowed = room > 0 ? static_cast<std::uint16_t>(room < net_len ? room : net_len) : 0;
  if (allowed < net_len) {
    net_len = allowed;
    fin = false;
  }
  if (!fin) net_seg_flags = static_cast<std::uint8_t>(net_seg_flags & ~NET_TCP_FIN);
  return net_len != 0 || fin;
}

// The window the peer offers after its acknowledgement; old acknowledgements
// say nothing about it. A peer that answers, however small its window, is alive:
// probes and retransmissions it refuses for want of room do not time it out.
void net_tcp_take_window(NetConn* c) {
  const std::uint32_t next = net_get32(c->snd_next);
  if (static_cast<std::int32_t>(net_seg_ack - next) < 0) return;
  c->snd_window = net_seg_window;
  if (net_seg_window > c->snd_window_max) c->snd_window_max = net_seg_window;
  if (net_seg_ack == next && (c->unacked == 0 ? (c->pending & NET_PENDING_PROBE) != 0 : net_seg_window < c->unacked))
    c->retries = 0;
}

// After an ACK has been built: tells the owner of the close, and sends the
// owner's reset instead if it aborts. The ACK comes first because the record
// may be free or reusable, and an owner that opens a connection from the
// callback may be handed it.
void net_tcp_ack_then_tell_close(std::uint8_t flags) {
  net_tcp_send_ack();
  const std::uint16_t length = net_len;
  if (!net_tcp_call_owner(flags)) net_len = length;
}

void net_tcp_syn_rcvd(NetConn* c) {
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
}

void net_tcp_syn_sent(NetConn* c) {
  // The peer's SYN+ACK must acknowledge our SYN exactly.
  if ((net_flags & NET_F_ACKED) != 0 && net_seg_flags == (NET_TCP_SYN | NET_TCP_ACK_FLAG)) {
    net_tcp_read_mss();
    c->tcp_state = NET_ESTABLISHED;
    c->snd_window = net_seg_window;
    c->snd_window_max = net_seg_window;
    net_put32(c->rcv_next, net_seg_seq);
    net_advance_rcv(1);
    net_put32(c->rcv_edge, net_seg_seq + 1 + NET_RCV_WINDOW);  // what our SYN allowed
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

// The peer closes. With our segment still unacknowledged the FIN waits for
// the peer to repeat it; otherwise the owner hears of the end once, together
// with the last data and the acknowledgement the FIN may carry.
void net_tcp_peer_closes(NetConn* c) {
  if (c->unacked != 0) {
    net_tcp_drop();
    return;
  }
  net_advance_rcv(static_cast<std::uint16_t>(net_len + 1));
  std::uint8_t flags = static_cast<std::uint8_t>(NET_F_CLOSE | (net_flags & NET_F_ACKED));
  if (net_len != 0) flags |= NET_F_NEWDATA;
  if (net_tcp_call_owner(flags)) return;
  net_tcp_start_fin(NET_LAST_ACK);
}

void net_tcp_established(NetConn* c) {
  if (net_seg_has(NET_TCP_FIN)) {
    net_tcp_peer_closes(c);
    return;
  }
  // Urgent bytes are part of the stream and are delivered in line.
  if (net_len != 0) {
    net_flags |= NET_F_NEWDATA;
    net_advance_rcv(net_len);
    net_tcp_check_kept(c);
  }
  if ((net_flags & NET_F_ACKED) != 0 && c->unacked == 0 && (c->pending & NET_PENDING_CLOSE) != 0) {
    // The close the owner asked for while its data was in flight.
    const std::uint8_t reported = net_flags;
    if (net_tcp_call_owner(reported)) return;
    net_tcp_start_fin(NET_FIN_WAIT_1);
    return;
  }
  if ((net_flags & (NET_F_ACKED | NET_F_NEWDATA)) == 0) {
    // The answer to a probe that opens the window: the offer held back goes now.
    if (c->unacked == 0 && (c->pending & NET_PENDING_PROBE) != 0 && c->snd_window != 0) {
      net_flags = NET_F_REXMIT;
      net_tcp_answer();
      return;
    }
    // A window update while data is in flight: more of the offer may go.
    if (c->unacked != 0 && c->snd_window > c->unacked) c->pending |= NET_PENDING_DATA;
    net_tcp_drop();
    return;
  }
  net_tcp_answer();
}

// Data after our FIN is acknowledged at once, not delivered.
void net_tcp_fin_wait(NetConn* c) {
  if (net_len != 0) net_advance_rcv(net_len);
  const bool acked = (net_flags & NET_F_ACKED) != 0;
  if (net_seg_has(NET_TCP_FIN)) {
    if (c->tcp_state == NET_FIN_WAIT_2 || acked) {
      c->tcp_state = NET_TIME_WAIT;
      c->timer = 0;
      c->unacked = 0;
    } else {
      c->tcp_state = NET_CLOSING;
    }
    net_advance_rcv(1);
    net_tcp_ack_then_tell_close(NET_F_CLOSE);
    return;
  }
  if (c->tcp_state == NET_FIN_WAIT_1 && acked) {
    c->tcp_state = NET_FIN_WAIT_2;
    c->unacked = 0;
  }
  if (net_len != 0)
    net_tcp_send_ack();
  else
    net_tcp_drop();
}

}  // namespace

void net_tcp_connection(NetConn* c) {
  net_conn = c;
  net_flags = 0;
  if (net_seg_has(NET_TCP_RST)) {
    net_tcp_reset_received(c);
    return;
  }
  if (!net_seg_has(NET_TCP_ACK_FLAG)) {
    net_tcp_drop();
    return;
  }
  net_len = net_seg_data_len;
  net_appdata = net_buf + NET_TCP_SRC_PORT + net_seg_header_len;
  // A SYN once the connection is open is a repeat whose answer was lost (our
  // ACK of the peer's SYN+ACK): the ACK is sent again, so that a peer that
  // waits for it before speaking first starts.
  if (net_seg_has(NET_TCP_SYN) && c->tcp_state >= NET_ESTABLISHED) {
    net_tcp_send_ack();
    return;
  }
  if (c->tcp_state != NET_SYN_SENT) {
    // An acknowledgement of bytes never sent, or one far older than anything
    // still in flight, is no part of this connection: the ACK with our numbers
    // tells a confused peer where we are, and the segment is not looked at.
    if (!net_tcp_ack_acceptable(c) || !net_tcp_trim_to_window(c)) {
      net_tcp_send_ack();
      return;
    }
    net_tcp_take_window(c);
  }
  // With two segments in flight the peer may acknowledge the first alone.
  const auto acked = static_cast<std::int32_t>(net_seg_ack - net_get32(c->snd_next));
  if (c->unacked != 0 && acked > 0 && acked <= c->unacked) {
    net_put32(c->snd_next, net_seg_ack);
    net_flags = NET_F_ACKED;
    net_ack_len = static_cast<std::uint16_t>(acked);
    c->unacked = static_cast<std::uint16_t>(c->unacked - acked);
    c->timer = NET_RTO_TICKS;
    if (c->unacked != 0) c->retries = 0;  // the peer makes progress: the rest has its own time-out
  }
  switch (c->tcp_state) {
    case NET_SYN_RCVD: net_tcp_syn_rcvd(c); return;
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
      // The owner heard of the end at the peer's FIN: it is not told again.
      if ((net_flags & NET_F_ACKED) != 0) c->tcp_state = NET_CLOSED;
      net_tcp_drop();
      return;
    default: net_tcp_drop(); return;
  }
}
