// Feeds arbitrary bytes to the resolver as the server's reply to an
// outstanding query, under the query's identification. The reply must end the
// query (an address or a failure, and one event) or be ignored (no event), and
// nothing may be read past the bytes given or past net_buf.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel/kernel.h"
#include "net/bytes.h"
#include "net/ip.h"
#include "net/dns/dns.h"
#include "net/net.h"
#include "pc/board.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define FUZZ_POISON(from, n) ASAN_POISON_MEMORY_REGION(from, n)
#define FUZZ_UNPOISON(from, n) ASAN_UNPOISON_MEMORY_REGION(from, n)
#endif
#endif
#ifndef FUZZ_POISON
#define FUZZ_POISON(from, n) ((void)(from), (void)(n))
#define FUZZ_UNPOISON(from, n) ((void)(from), (void)(n))
#endif

namespace {

void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}

void fuzz_call(std::uint8_t flags, std::uint16_t length) {
  net_udp_conn = dns_conn;
  net_flags = flags;
  net_appdata = net_buf + NET_UDP_DATA_OFFSET;
  net_len = length;
  net_send_len = 0;
  dns_udp_handler();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool started;
  if (!started) {
    pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
    net_init();
    dns_init();
    const std::uint8_t server[4] = {10, 0, 0, 53};
    dns_set_server(server);
    started = true;
  }
  // The same table every run, so that a run depends on its input alone: the
  // query goes out from entry 0.
  kern_init();
  std::memset(dns_entries, 0, sizeof dns_entries);
  for (DnsEntry& entry : dns_entries) entry.status = DNS_DONE;
  dns_seq = 0;
  dns_query("plain.test");  // the name the seeds ask for
  fuzz_call(NET_F_POLL, 0);
  fuzz_check(net_send_len > 0 && dns_entries[0].status == DNS_ASKING);

  // The reply lies in net_buf as received; a length past the buffer's end is
  // passed on as the stack would report it. The rest of the buffer is out of
  // bounds for the resolver.
  const std::size_t room = NET_BUF_SIZE - NET_UDP_DATA_OFFSET;
  const std::size_t received = size < room ? size : room;
  std::memset(net_buf, 0, sizeof net_buf);
  net_addr_copy(net_buf + NET_IP_SRC, dns_conn->remote_addr);
  net_put16(net_buf + NET_UDP_SRC_PORT, DNS_PORT);
  net_put_port(net_buf + NET_UDP_DST_PORT, dns_entries[0].port);  // where the query left from
  if (received > 0) std::memcpy(net_buf + NET_UDP_DATA_OFFSET, data, received);
  if (received >= 2) net_put16(net_buf + NET_UDP_DATA_OFFSET, dns_entries[0].id);
  std::uint8_t* const end = net_buf + NET_UDP_DATA_OFFSET + received;
  FUZZ_POISON(end, room - received);
  fuzz_call(NET_F_NEWDATA, static_cast<std::uint16_t>(size > 0xFFFF ? 0xFFFF : size));
  FUZZ_UNPOISON(end, room - received);

  const std::uint8_t status = dns_entries[0].status;
  if (status == DNS_ASKING) {
    fuzz_check(kern_queue_count() == 0);
  } else {
    fuzz_check(status == DNS_DONE || status == DNS_ERROR);
    fuzz_check(kern_queue_count() == 1);
    fuzz_check((status == DNS_DONE) == (dns_lookup("plain.test") != nullptr));
  }
  fuzz_check(net_send_len == 0);
  return 0;
}
