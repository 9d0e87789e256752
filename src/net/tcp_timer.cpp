// The periodic work of one connection: retransmission, polling, window probes,
// time-outs and the end of the waiting states.
#include "net/bytes.h"
#include "net/net.h"
#include "net/tcp.h"

namespace {

// The segment in flight, or the window probe, went unanswered too often.
// The reset is built before the owner hears of it: a connection the owner
// opens from the callback may be given this very record. Nobody has heard of
// a passive open that never completed, so nobody is told.
void net_tcp_time_out(NetConn* c) {
  const bool known = c->tcp_state != NET_SYN_RCVD;
  c->tcp_state = NET_CLOSED;
  c->pending = 0;
  net_tcp_send_rst_ack();
  const std::uint16_t length = net_len;
  if (known) net_tcp_call_owner(NET_F_TIMEDOUT);
  net_len = length;
}

void net_tcp_reload_timer(NetConn* c) {
  const std::uint8_t shift = c->retries < NET_RTO_SHIFT_MAX ? c->retries : NET_RTO_SHIFT_MAX;
  c->timer = static_cast<std::uint8_t>(NET_RTO_TICKS << shift);
  ++c->retries;
}

// An opening connection's owner is called at every tick, so that Stop or
// Disconnect ends an attempt to reach a silent host at once. Before the peer
// answers, a close ends the attempt as an abort does; nothing is sent.
bool net_tcp_poll_opening(NetConn* c) {
  if (net_tcp_call_owner(NET_F_POLL)) return true;
  if ((net_flags & NET_F_CLOSE) == 0) return false;
  c->tcp_state = NET_CLOSED;
  net_len = 0;
  return true;
}

// Between retransmissions the owner of an open connection is polled too: its
// abort ends the connection at once, its close waits for the segment in
// flight, and data it offers is not taken while that segment is unacknowledged.
void net_tcp_poll_in_flight(NetConn* c) {
  if (net_tcp_call_owner(NET_F_POLL)) return;
  if ((net_flags & NET_F_CLOSE) != 0) c->pending |= NET_PENDING_CLOSE;
  net_len = 0;
}

void net_tcp_retransmit(NetConn* c) {
  switch (c->tcp_state) {
    case NET_SYN_RCVD: net_tcp_send_syn(NET_TCP_SYN | NET_TCP_ACK_FLAG); break;
    case NET_SYN_SENT: net_tcp_send_syn(NET_TCP_SYN); break;
    case NET_ESTABLISHED:
      // The stack keeps no copy of the data: the owner offers it again.
      net_tcp_resend();
      break;
    case NET_FIN_WAIT_1:
    case NET_CLOSING:
    case NET_LAST_ACK: net_tcp_send_fin_ack(); break;
    default: break;
  }
}

// Nothing in flight: the owner is polled; an offer held back for want of
// window makes the timer probe the window.
void net_tcp_idle(NetConn* c) {
  net_flags = NET_F_POLL;
  net_tcp_answer();
  if (c->tcp_state != NET_ESTABLISHED || c->unacked != 0 || (c->pending & NET_PENDING_PROBE) == 0 || net_len != 0)
    return;
  if (--c->timer != 0) return;
  if (c->retries == NET_MAX_RETRIES) {
    net_tcp_time_out(c);
    return;
  }
  net_tcp_reload_timer(c);
  net_tcp_send_probe();
}

}  // namespace

void net_tcp_timer() {
  net_put32(net_iss, net_get32(net_iss) + 1);  // whatever the record's state
  net_len = 0;
  NetConn* c = net_conn;
  if (c == nullptr || c->tcp_state == NET_CLOSED) return;

  if (c->tcp_state == NET_TIME_WAIT || c->tcp_state == NET_FIN_WAIT_2) {
    if (++c->timer >= NET_TIME_WAIT_TICKS) c->tcp_state = NET_CLOSED;  // nobody is told
    return;
  }
  if (c->tcp_state == NET_SYN_SENT && net_tcp_poll_opening(c)) return;
  // Work meant for the stack's pass that no pass has done yet.
  net_tcp_pass();
  if (net_len != 0) return;

  if (c->unacked != 0) {
    if (--c->timer != 0) {
      if (c->tcp_state == NET_ESTABLISHED) net_tcp_poll_in_flight(c);
      return;
    }
    if (c->retries == NET_MAX_RETRIES) {
      net_tcp_time_out(c);
      return;
    }
    net_tcp_reload_timer(c);
    net_tcp_retransmit(c);
    return;
  }
  if (c->tcp_state == NET_ESTABLISHED) net_tcp_idle(c);
}
