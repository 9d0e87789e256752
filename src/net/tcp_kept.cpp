// The one out-of-order segment the stack keeps: a segment that arrives past a
// hole (the one before it was lost) but inside the window waits here, and is
// delivered at the stack's next pass once the hole is filled, so that losing
// the first of two segments in flight does not cost the second too. One slot
// serves every connection: two segments in flight leave at most one behind a
// hole.
#include <cstdint>

#include "net/bytes.h"
#include "net/net.h"
#include "net/tcp.h"

namespace {

std::uint8_t net_kept_data[NET_MSS];
NetConn* net_kept_conn;  // null: the slot is free
std::uint32_t net_kept_seq;
std::uint16_t net_kept_len;

}  // namespace

void net_tcp_keep(NetConn* c, std::uint32_t ahead, std::uint16_t room) {
  // Another open connection's hole comes first.
  if (net_kept_conn != nullptr && net_kept_conn != c && net_kept_conn->tcp_state == NET_ESTABLISHED) return;
  if (ahead >= room) return;
  std::uint16_t length = net_len;
  if (length > room - ahead) length = static_cast<std::uint16_t>(room - ahead);
  if (length > sizeof net_kept_data) length = sizeof net_kept_data;
  if (length == 0) return;
  for (std::uint16_t i = 0; i < length; ++i) net_kept_data[i] = net_appdata[i];
  net_kept_conn = c;
  net_kept_seq = net_get32(c->rcv_next) + ahead;
  net_kept_len = length;
}

void net_tcp_forget_kept(const NetConn* c) {
  if (net_kept_conn == c) net_kept_conn = nullptr;
}

void net_tcp_check_kept(NetConn* c) {
  if (net_kept_conn != c) return;
  const std::uint32_t next = net_get32(c->rcv_next);
  const auto late = static_cast<std::int32_t>(next - net_kept_seq);
  if (late < 0) return;  // the hole is not filled yet
  if (late >= net_kept_len) {
    net_kept_conn = nullptr;  // what was kept arrived again meanwhile
    return;
  }
  // Bytes that the filling segment overlapped were delivered with it.
  const auto skip = static_cast<std::uint16_t>(late);
  for (std::uint16_t i = skip; i < net_kept_len; ++i) net_kept_data[i - skip] = net_kept_data[i];
  net_kept_len = static_cast<std::uint16_t>(net_kept_len - skip);
  net_kept_seq = next;
  c->pending |= NET_PENDING_KEPT;
}

bool net_tcp_kept_block(const NetConn* c, std::uint32_t* left, std::uint32_t* right) {
  if (net_kept_conn != c) return false;
  *left = net_kept_seq;
  *right = net_kept_seq + net_kept_len;
  return true;
}

bool net_tcp_take_kept(NetConn* c) {
  if (net_kept_conn != c || net_kept_seq != net_get32(c->rcv_next)) return false;
  net_appdata = net_buf + NET_APPDATA_OFFSET;
  for (std::uint16_t i = 0; i < net_kept_len; ++i) net_appdata[i] = net_kept_data[i];
  net_len = net_kept_len;
  net_kept_conn = nullptr;
  return true;
}
