// Segments the stack sends, and the callback dialogue that decides what goes
// into them.
#include <cstdint>

#include "kernel/ports.h"
#include "net/bytes.h"
#include "net/checksum.h"
#include "net/ip.h"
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

}  // namespace

void net_advance_rcv(std::uint16_t n) { net_put32(net_conn->rcv_next, net_get32(net_conn->rcv_next) + n); }

std::uint32_t net_seq_plus() { return net_get32(net_conn->snd_next) + net_conn->unacked; }

// Before the peer's SYN there is no sequence number to count from: our SYN
// offers the whole window, and the SYN+ACK's arrival sets the edge to match.
std::uint16_t net_tcp_window() {
  NetConn* c = net_conn;
  if (c->tcp_state == NET_SYN_SENT) return NET_RCV_WINDOW;
  const std::uint32_t next = net_get32(c->rcv_next);
  std::uint32_t edge = net_get32(c->rcv_edge);
  const std::uint32_t open = next + NET_RCV_WINDOW;
  if ((c->pending & NET_PENDING_HELD) == 0 && static_cast<std::int32_t>(open - edge) > 0) {
    edge = open;
    net_put32(c->rcv_edge, edge);
  }
  const auto room = static_cast<std::int32_t>(edge - next);
  return room > 0 ? static_cast<std::uint16_t>(room) : 0;
}

void net_tcp_finish() {
  net_put16(net_buf + NET_IP_LENGTH, net_len);
  net_buf[NET_TCP_CHECKSUM] = 0;
  net_buf[NET_TCP_CHECKSUM + 1] = 0;
  net_store_checksum(net_buf + NET_TCP_CHECKSUM, net_tcp_checksum());
  net_ip_finish();
}

void net_tcp_send(std::uint8_t flags, std::uint8_t offset) {
  const NetConn* c = net_conn;
  net_buf[NET_TCP_FLAGS] = flags;
  net_buf[NET_TCP_OFFSET] = offset;
  net_addr_copy(net_buf + NET_TCP_ACK, c->rcv_next);
  net_addr_copy(net_buf + NET_TCP_SEQ, c->snd_next);
  net_buf[NET_IP_PROTOCOL] = NET_PROTO_TCP;
  net_put_port(net_buf + NET_TCP_SRC_PORT, c->local_port);
  net_put_port(net_buf + NET_TCP_DST_PORT, c->remote_port);
  net_addr_copy(net_buf + NET_IP_SRC, net_hostaddr);
  net_addr_copy(net_buf + NET_IP_DST, c->remote_addr);
  net_put16(net_buf + NET_TCP_WINDOW, net_tcp_window());
  net_tcp_finish();
}

void net_tcp_send_ack() {
  net_len = NET_TCP_SEGMENT_PLAIN;
  net_tcp_send(NET_TCP_ACK_FLAG, NET_TCP_OFFSET_PLAIN);
}

void net_tcp_send_fin_ack() {
  net_len = NET_TCP_SEGMENT_PLAIN;
  net_tcp_send(NET_TCP_FIN | NET_TCP_ACK_FLAG, NET_TCP_OFFSET_PLAIN);
}

void net_tcp_send_rst_ack() {
  net_len = NET_TCP_SEGMENT_PLAIN;
  net_tcp_send(NET_TCP_RST | NET_TCP_ACK_FLAG, NET_TCP_OFFSET_PLAIN);
}

void net_tcp_send_syn(std::uint8_t flags) {
  std::uint8_t* option = net_buf + NET_TCP_OPTIONS;
  option[0] = NET_TCP_OPT_MSS;
  option[1] = NET_TCP_OPT_MSS_LEN;
  net_put16(option + 2, NET_MSS);
  net_appdata = option;  // the option is sent, and summed, as the segment's data
  net_len = NET_TCP_SEGMENT_SYN;
  net_tcp_send(flags, NET_TCP_OFFSET_WITH_MSS);
}

void net_tcp_send_probe() {
  NetConn* c = net_conn;
  const std::uint32_t next = net_get32(c->snd_next);
  net_put32(c->snd_next, next - 1);
  net_tcp_send_ack();
  net_put32(c->snd_next, next);
}

void net_tcp_start_fin(std::uint8_t next_state) {
  NetConn* c = net_conn;
  net_send_len = 0;
  c->unacked = 1;  // our FIN, numbered after everything acknowledged
  c->tcp_state = next_state;
  c->retries = 0;
  c->timer = NET_RTO_TICKS;
  c->pending = 0;
  net_tcp_send_fin_ack();
}

namespace {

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
  kern_route_net();
  // The record may have been closed already, or reused by a connection the
  // owner opened from the callback: an abort then has nothing to end.
  if ((net_flags & NET_F_ABORT) == 0 || state == NET_CLOSED || c->tcp_state != state) return false;
  net_tcp_abort();
  return true;
}

void net_tcp_answer() {
  const std::uint8_t reported = net_flags;
  net_send_len = 0;
  kern_route_net();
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
      if ((reported & NET_F_NEWDATA) != 0 && NET_TCP_SEGMENT_PLAIN + net_send_len > NET_EARLY_ACK_SEGMENT) {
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
