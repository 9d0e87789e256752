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

bool net_tcp_resending;        // the owner's answer is a retransmission of the oldest bytes in flight
std::uint16_t net_seg_from;    // where the segment to send starts, counted from the oldest byte in flight
std::uint16_t net_seg_skip;    // the same in the owner's offer, which may start past the oldest byte

// What the owner is told before it is called: the bytes in flight it need
// not offer again, none after a time-out.
void net_tcp_before_call() {
  const NetConn* c = net_conn;
  net_offer_from = 0;
  net_in_flight = !net_tcp_resending && c->tcp_state == NET_ESTABLISHED ? c->unacked : 0;
}

// The owner's offer starts net_offer_from bytes past the oldest byte in
// flight. What of it follows the bytes already in flight goes as the next
// segment, as far as the peer's window, one MSS and two segments in flight
// allow; net_send_len is left at that segment's length (0 when none goes
// now). If another segment may follow at once, the owner is asked again at
// the stack's next pass: for the rest of its offer, or for bytes it could not
// offer in this one (those it writes into net_buf, which holds one segment,
// or an item of its own behind the one just sent).
void net_tcp_take_offer(std::uint8_t reported) {
  NetConn* c = net_conn;
  const std::uint16_t from = c->unacked;
  const std::uint32_t end = std::uint32_t{net_offer_from} + net_send_len;  // counted from the oldest byte
  net_send_len = 0;
  if (from == 0 && c->snd_window == 0) {
    net_tcp_hold_offer();
    return;
  }
  if (end <= from) return;  // all of it is in flight already
  const std::uint32_t flight = std::uint32_t{NET_SEGMENTS_IN_FLIGHT} * c->mss;
  std::uint32_t room = c->snd_window < flight ? c->snd_window : flight;
  room = room > from ? room - from : 0;
  std::uint32_t length = end - from;
  if (length > c->mss) length = c->mss;
  if (length > room) length = room;
  if (length == 0) return;
  if ((reported & NET_F_NEWDATA) != 0 && NET_TCP_SEGMENT_PLAIN + length > net_link_early_ack_bytes()) {
    // The peer waits for the acknowledgement of what it sent: it goes alone
    // now, and the segment follows at the stack's next pass.
    c->pending |= NET_PENDING_DATA;
    return;
  }
  if (from == 0) {
    c->retries = 0;
    c->timer = NET_RTO_TICKS;
  }
  c->pending &= static_cast<std::uint8_t>(~NET_PENDING_PROBE);
  c->unacked = static_cast<std::uint16_t>(from + length);
  net_send_len = static_cast<std::uint16_t>(length);
  net_seg_from = from;
  net_seg_skip = static_cast<std::uint16_t>(from - net_offer_from);
  if (room > length) c->pending |= NET_PENDING_DATA;
}

}  // namespace

bool net_tcp_call_owner(std::uint8_t flags) {
  NetConn* c = net_conn;
  const std::uint8_t state = c->tcp_state;
  net_flags = flags;
  net_send_len = 0;
  net_tcp_before_call();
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
  net_tcp_before_call();
  net_tcp_report();
  net_tcp_act_on_answer(reported);
}

void net_tcp_resend() {
  net_tcp_resending = true;
  net_flags = NET_F_REXMIT;
  net_tcp_answer();
  net_tcp_resending = false;
}

void net_tcp_act_on_answer(std::uint8_t reported) {
  NetConn* c = net_conn;
  net_seg_from = 0;
  net_seg_skip = 0;
  if ((net_flags & NET_F_ABORT) != 0) {
    net_tcp_abort();
    return;
  }
  // An offer that starts past the bytes the stack has is none.
  if (net_offer_from > net_in_flight) net_send_len = 0;
  const bool offered = net_send_len != 0;
  const bool closing = (net_flags & NET_F_CLOSE) != 0;
  if (closing && c->unacked == 0) {
    net_tcp_start_fin(NET_FIN_WAIT_1);  // data offered with the close is dropped
    return;
  }
  // The FIN must come after the data in flight: it goes once that is
  // acknowledged, and only what is in flight goes again meanwhile.
  if (closing) c->pending |= NET_PENDING_CLOSE;
  if (closing && !net_tcp_resending) {
    net_send_len = 0;
  } else if (offered && net_tcp_resending) {
    // The oldest segment in flight goes again; whatever followed it stays in
    // flight and is resent on its own time-out if its acknowledgement is lost too.
    std::uint16_t length = c->unacked < c->mss ? c->unacked : c->mss;
    if (length > net_send_len) length = net_send_len;
    net_send_len = length;
  } else if (offered) {
    net_tcp_take_offer(reported);
  } else if ((reported & NET_F_POLL) == 0) {
    // Nothing waits for the window. An owner that offers only when it hears
    // of something (not at a poll) keeps its held offer, and the probing on.
    c->pending &= static_cast<std::uint8_t>(~NET_PENDING_PROBE);
  }
  net_tcp_send_offered(reported, net_send_len != 0);
}

void net_tcp_send_offered(std::uint8_t reported, bool offered) {
  // The segment goes from where the owner points (plus what is already in
  // flight of the offer), with the acknowledgement of received data; without
  // an offer the acknowledgement goes alone rather than whatever bytes
  // net_appdata was left at.
  std::uint16_t length = offered ? net_send_len : 0;
  if (length != 0) net_appdata += net_seg_skip;
  if (length != 0 && !net_tcp_data_fits(length)) length = 0;
  if (length == 0 && (reported & NET_F_NEWDATA) == 0) {
    net_len = 0;
    return;
  }
  const std::uint32_t next = net_get32(net_conn->snd_next);
  if (length != 0) net_put32(net_conn->snd_next, next + net_seg_from);
  net_len = static_cast<std::uint16_t>(length + NET_TCP_SEGMENT_PLAIN);
  net_tcp_send(NET_TCP_ACK_FLAG, NET_TCP_OFFSET_PLAIN);
  net_put32(net_conn->snd_next, next);
}
