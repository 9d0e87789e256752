// Work a connection leaves for the stack's next pass, when net_buf is free:
// the first SYN of an active open, the segment whose acknowledgement went
// ahead on its own or that may follow the one just sent, the window update
// after the owner's release, and the kept out-of-order segment once the hole
// before it is filled. One datagram per record and pass; the periodic tick
// takes any that is left.
#include "net/net.h"
#include "net/tcp.h"

namespace {

constexpr std::uint8_t NET_PENDING_PASS = NET_PENDING_SYN | NET_PENDING_DATA | NET_PENDING_UPDATE | NET_PENDING_KEPT;

bool net_tcp_take_pending(NetConn* c, std::uint8_t bit) {
  if ((c->pending & bit) == 0) return false;
  c->pending = static_cast<std::uint8_t>(c->pending & ~bit);
  return true;
}

// Whether the record still takes data from the peer, so that the window matters.
bool net_tcp_receiving(const NetConn* c) {
  return c->tcp_state == NET_ESTABLISHED || c->tcp_state == NET_FIN_WAIT_1 || c->tcp_state == NET_FIN_WAIT_2;
}

}  // namespace

void net_tcp_pass() {
  net_len = 0;
  NetConn* c = net_conn;
  if (c == nullptr || (c->pending & NET_PENDING_PASS) == 0) return;
  if (c->tcp_state == NET_CLOSED) {
    c->pending = static_cast<std::uint8_t>(c->pending & ~NET_PENDING_PASS);
    return;
  }
  if (net_tcp_take_pending(c, NET_PENDING_SYN)) {
    if (c->tcp_state == NET_SYN_SENT) {
      // The first of the SYN's transmissions: the schedule of the rest, and
      // the time-out, stay what they were when the timer sent it.
      c->retries = 1;
      net_tcp_send_syn(NET_TCP_SYN);
      return;
    }
  }
  // The kept segment goes first: it fills the stream up to where the peer
  // goes on, and its acknowledgement tells the peer so.
  if (net_tcp_take_pending(c, NET_PENDING_KEPT)) {
    if (c->tcp_state == NET_ESTABLISHED && net_tcp_take_kept(c)) {
      net_advance_rcv(net_len);
      net_flags = NET_F_NEWDATA;
      net_tcp_answer();
      return;
    }
  }
  if (net_tcp_take_pending(c, NET_PENDING_DATA)) {
    if (c->tcp_state == NET_ESTABLISHED && (c->pending & NET_PENDING_CLOSE) == 0) {
      // The stack keeps no copy: the owner offers again from the oldest byte
      // in flight, and what follows the bytes in flight goes.
      net_flags = NET_F_REXMIT;
      net_tcp_answer();
      return;
    }
  }
  if (net_tcp_take_pending(c, NET_PENDING_UPDATE) && net_tcp_receiving(c)) net_tcp_send_ack();
}
