// The periodic work of one connection: retransmission, polling, time-outs and
// the end of the waiting states.
#include "net/bytes.h"
#include "net/net.h"
#include "net/tcp.h"

void net_tcp_timer() {
  net_put32(net_iss, net_get32(net_iss) + 1);  // whatever the record's state
  net_len = 0;
  NetConn* c = net_conn;
  if (c == nullptr || c->tcp_state == NET_CLOSED) return;

  if (c->tcp_state == NET_TIME_WAIT || c->tcp_state == NET_FIN_WAIT_2) {
    if (++c->timer >= NET_TIME_WAIT_TICKS) c->tcp_state = NET_CLOSED;  // nobody is told
    return;
  }

  if (c->unacked != 0) {
    if (--c->timer != 0) return;
    if (c->retries == NET_MAX_RETRIES) {
      c->tcp_state = NET_CLOSED;
      // The reset is built before the owner hears of it: a connection the owner
      // opens from the callback may be given this very record.
      net_tcp_send_rst_ack();
      const std::uint16_t length = net_len;
      net_tcp_call_owner(NET_F_TIMEDOUT);
      net_len = length;
      return;
    }
    const std::uint8_t shift = c->retries < NET_RTO_SHIFT_MAX ? c->retries : NET_RTO_SHIFT_MAX;
    c->timer = static_cast<std::uint8_t>(NET_RTO_TICKS << shift);
    ++c->retries;
    switch (c->tcp_state) {
      case NET_SYN_RCVD: net_tcp_send_syn(NET_TCP_SYN | NET_TCP_ACK_FLAG); break;
      case NET_SYN_SENT: net_tcp_send_syn(NET_TCP_SYN); break;
      case NET_ESTABLISHED:
        // The stack keeps no copy of the data: the owner offers it again.
        net_send_len = 0;
        net_tcp_call_owner(NET_F_REXMIT);
        net_tcp_send_offered();  // a close or abort given here is not looked at
        break;
      case NET_FIN_WAIT_1:
      case NET_CLOSING:
      case NET_LAST_ACK: net_tcp_send_fin_ack(); break;
      default: break;
    }
    return;
  }

  if (c->tcp_state == NET_ESTABLISHED) {
    net_send_len = 0;
    net_tcp_call_owner(NET_F_POLL);
    net_tcp_act_on_answer();
  }
}
