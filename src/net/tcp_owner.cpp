// The stack's side of the callback dialogue: the owner is called with what
// happened, and its answer (data offered, a close or an abort) becomes the
// segment to send.
#include <cstdint>

#include "net/bytes.h"
#include "net/link/link.h"
#include "net/net.h"
#include "net/tcp.h"

namespace {

// Data that lies in net_buf but runs past its end cannot be sent: only a program
// that leaves net_appdata at received data while its own segment is in flight
// gets here.
bool net_tcp_data_fits(std::uint16_t length) {
  const auto start = reinterpret_cast<std::uintptr_t>(net_appdata);
  const auto buf = reinterpret_cast<std::uintptr_t>(net_buf);
  if (start < buf || start >= buf + NET_BUF_SIZE) return true;
  return start + length <= buf + NET_BUF_SIZE;
}

// The owner's abort: the record is freed at once. Before the peer's SYN+ACK
// there are no numbers for a reset; a late SYN+ACK draws one from the reply
// to segments that match no record.
void net_tcp_abort() {
  NetConn* c = net_conn;
  const bool synchronized = c->tcp_state != NET_SYN_SENT;
  net_send_len = 0;
  c->tcp_state = NET_CLOSED;
  c->pending = 0;
  if (synchronized)
    net_tcp_send_rst_ack();
  else
    net_len = 0;
}

// An offer to a closed window is held back, and the window is probed until
// it opens.
void net_tcp_hold_offer() {
  NetConn* c = net_conn;
  net_send_len = 0;
  if ((c->pending & NET_PENDING_PROBE) != 0) return;
  c->pending |= NET_PENDING_PROBE;
  c->timer = NET_RTO_TICKS;
  c->retries = 0;
}

}  // namespace

bool net_tcp_call_owner(std::uint8_t flags) {
  NetConn* c = net_conn;
  const std::uint8_t state = c->tcp_state;
  net_flags = flags;
  net_send_len = 0;
  net_tcp_report();
  // The record may have been closed already, or reused by a connection the
  // owner opened from the callback: an abort then has nothing to end.
  if ((net_flags & NET_F_ABORT) == 0 || state == NET_CLOSED || c->tcp_state != state) return false;
  net_tcp_abort();
  return true;
}

void net_tcp_answer() {
  const std::uint8_t reported = net_flags;
  net_send_len = 0;
  net_tcp_report();
  net_tcp_act_on_answer(reported);
}

void net_tcp_act_on_answer(std::uint8_t reported) {
  NetConn* c = net_conn;
  if ((net_flags & NET_F_ABORT) != 0) {
    net_tcp_abort();
    return;
  }
  const bool offered = net_send_len != 0;
  if ((net_flags & NET_F_CLOSE) != 0) {
    if (c->unacked == 0) {
      net_tcp_start_fin(NET_FIN_WAIT_1);  // data offered with the close is dropped
      return;
    }
    // The FIN must come after the data in flight: it goes once that is acknowledged.
    c->pending |= NET_PENDING_CLOSE;
    net_send_len = 0;
  } else if (c->unacked != 0) {
    net_send_len = 0;  // one segment in flight: an offer is its retransmission
  } else if (offered) {
    // What fits the peer's window goes; the owner offers the rest once it
    // hears how much was acknowledged.
    if (net_send_len > c->mss) net_send_len = c->mss;
    if (net_send_len > c->snd_window) net_send_len = c->snd_window;
    if (net_send_len == 0) {
      net_tcp_hold_offer();
    } else {
      c->retries = 0;
      c->timer = NET_RTO_TICKS;
      c->unacked = net_send_len;
      c->pending &= static_cast<std::uint8_t>(~NET_PENDING_PROBE);
      if ((reported & NET_F_NEWDATA) != 0 && NET_TCP_SEGMENT_PLAIN + net_send_len > net_link_early_ack_bytes()) {
        // The peer waits for the acknowledgement of what it sent: it goes
        // alone now, and the segment follows at the stack's next pass.
        c->pending |= NET_PENDING_DATA;
        net_tcp_send_ack();
        return;
      }
    }
  } else {
    c->pending &= static_cast<std::uint8_t>(~NET_PENDING_PROBE);  // nothing waits for the window
  }
  net_tcp_send_offered(reported, offered);
}

void net_tcp_send_offered(std::uint8_t reported, bool offered) {
  // The segment in flight goes again from where the owner points, with the
  // acknowledgement of received data; without an offer the acknowledgement
  // goes alone rather than whatever bytes net_appdata was left at.
  std::uint16_t length = offered ? net_conn->unacked : 0;
  if (length != 0 && !net_tcp_data_fits(length)) length = 0;
  if (length == 0 && (reported & NET_F_NEWDATA) == 0) {
    net_len = 0;
    return;
  }
  net_len = static_cast<std::uint16_t>(length + NET_TCP_SEGMENT_PLAIN);
  net_tcp_send(NET_TCP_ACK_FLAG, NET_TCP_OFFSET_PLAIN);
}
