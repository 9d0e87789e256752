// The last step of every datagram the stack builds itself.
#include "net/bytes.h"
#include "net/checksum.h"
#include "net/ip.h"
#include "net/net.h"

void net_ip_finish() {
  net_buf[NET_IP_VHL] = NET_IP_VHL_PLAIN;
  net_buf[NET_IP_TOS] = 0;
  net_buf[NET_IP_FRAGMENT] = 0;
  net_buf[NET_IP_FRAGMENT + 1] = 0;
  net_buf[NET_IP_TTL] = NET_IP_TTL_OUT;
  ++net_ip_id;
  net_put16(net_buf + NET_IP_ID, net_ip_id);
  net_buf[NET_IP_CHECKSUM] = 0;
  net_buf[NET_IP_CHECKSUM + 1] = 0;
  net_store_checksum(net_buf + NET_IP_CHECKSUM, net_ip_checksum());
}
