// Segments the stack sends and the sequence arithmetic they share; what
// goes into them is settled with the owner in tcp_owner.cpp.
#include <cstdint>

#include "net/bytes.h"
#include "net/checksum.h"
#include "net/ip.h"
#include "net/net.h"
#include "net/tcp.h"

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

namespace {

// A pure acknowledgement sent while a segment past a hole is kept tells the
// peer of it (a SACK block), so that it resends only the hole. The option is
// sent, and summed, as the segment's data; the received segment in net_buf,
// whose place it takes, has been dealt with.
void net_tcp_add_sack_block(std::uint8_t flags, std::uint8_t* offset) {
  const NetConn* c = net_conn;
  std::uint32_t left = 0, right = 0;
  if (flags != NET_TCP_ACK_FLAG || net_len != NET_TCP_SEGMENT_PLAIN || !c->sack || !net_tcp_kept_block(c, &left, &right))
    return;
  std::uint8_t* option = net_buf + NET_TCP_OPTIONS;
  option[0] = NET_TCP_OPT_NOP;
  option[1] = NET_TCP_OPT_NOP;
  option[2] = NET_TCP_OPT_SACK;
  option[3] = NET_TCP_OPT_SACK_BLOCK_LEN;
  net_put32(option + 4, left);
  net_put32(option + 8, right);
  net_appdata = option;
  net_len = NET_TCP_SEGMENT_SACK_BLOCK;
  *offset = NET_TCP_OFFSET_SACK_BLOCK;
}

}  // namespace

void net_tcp_send(std::uint8_t flags, std::uint8_t offset) {
  const NetConn* c = net_conn;
  net_tcp_add_sack_block(flags, &offset);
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

// SACK-permitted goes in every SYN of ours, and in a SYN+ACK when the
// peer's SYN had it.
void net_tcp_send_syn(std::uint8_t flags) {
  std::uint8_t* option = net_buf + NET_TCP_OPTIONS;
  option[0] = NET_TCP_OPT_MSS;
  option[1] = NET_TCP_OPT_MSS_LEN;
  net_put16(option + 2, NET_MSS);
  net_appdata = option;  // the options are sent, and summed, as the segment's data
  const bool sack = (flags & NET_TCP_ACK_FLAG) == 0 || net_conn->sack;
  if (!sack) {
    net_len = NET_TCP_SEGMENT_SYN;
    net_tcp_send(flags, NET_TCP_OFFSET_WITH_MSS);
    return;
  }
  option[4] = NET_TCP_OPT_NOP;
  option[5] = NET_TCP_OPT_NOP;
  option[6] = NET_TCP_OPT_SACK_PERMITTED;
  option[7] = NET_TCP_OPT_SACK_PERMITTED_LEN;
  net_len = NET_TCP_SEGMENT_SYN_SACK;
  net_tcp_send(flags, NET_TCP_OFFSET_WITH_SACK);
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
