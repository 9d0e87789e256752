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
  net_put16(net_buf + NET_TCP_WINDOW, c->mss);  // keeps the peer's segments within net_buf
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

void net_tcp_call_owner(std::uint8_t flags) {
  net_flags = flags;
  kern_route_net();
}

void net_tcp_answer() {
  net_send_len = 0;
  kern_route_net();
  net_tcp_act_on_answer();
}

void net_tcp_act_on_answer() {
  NetConn* c = net_conn;
  if ((net_flags & NET_F_ABORT) != 0) {
    net_send_len = 0;
    c->tcp_state = NET_CLOSED;
    net_tcp_send_rst_ack();
    return;
  }
  if ((net_flags & NET_F_CLOSE) != 0) {
    net_send_len = 0;  // data offered with a close is dropped
    c->unacked = 1;    // our FIN
    c->tcp_state = NET_FIN_WAIT_1;
    c->retries = 0;
    net_tcp_send_fin_ack();
    return;
  }
  if (net_send_len != 0) {
    // One segment in flight: new data is taken only when nothing awaits an ACK.
    if (c->unacked == 0) {
      c->retries = 0;
      c->unacked = net_send_len;
    } else {
      net_send_len = 0;
    }
  }
  net_tcp_send_offered();
}

void net_tcp_send_offered() {
  // Received data is acknowledged with whatever is in flight sent again with it.
  if ((net_send_len == 0 && (net_flags & NET_F_NEWDATA) == 0) || !net_tcp_data_fits(net_conn->unacked)) {
    net_len = 0;
    return;
  }
  net_len = static_cast<std::uint16_t>(net_conn->unacked + NET_TCP_SEGMENT_PLAIN);
  net_tcp_send(NET_TCP_ACK_FLAG, NET_TCP_OFFSET_PLAIN);
}
