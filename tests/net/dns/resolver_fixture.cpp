#include "resolver_fixture.h"

#include <cstring>

#include "net/bytes.h"
#include "net/ip.h"
#include "pc/board.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define DNS_TEST_POISON(from, n) ASAN_POISON_MEMORY_REGION(from, n)
#define DNS_TEST_UNPOISON(from, n) ASAN_UNPOISON_MEMORY_REGION(from, n)
#else
// Uses both arguments without effect, so a variable needed only for poisoning, such as `end` in
// reply(), draws no warning.
#define DNS_TEST_POISON(from, n) ((void)(from), (void)(n))
#define DNS_TEST_UNPOISON(from, n) ((void)(from), (void)(n))
#endif

namespace {

std::vector<const char*> names_seen;
void listener_event(EventNumber event, EventData data) {
  if (event == dns_ev_found) names_seen.push_back(static_cast<const char*>(data));
}
Process stack_process{nullptr, 0, "stack", nullptr, nullptr};
Process listener_process{nullptr, 0, "listener", nullptr, listener_event};

}  // namespace

void Resolver::SetUp() {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  kern_reset();
  // The start-up order of the system: stack, its process, resolver, kernel.
  net_init();
  kern_start(&stack_process);
  dns_init();
  kern_init();
  kern_start(&listener_process);
  kern_listen(dns_ev_found);
  dns_set_server(kServer);
  ASSERT_NE(dns_conn, nullptr);
}

std::vector<std::uint8_t> Resolver::poll() {
  net_udp_conn = dns_conn;
  net_flags = NET_F_POLL;
  net_appdata = net_buf + NET_UDP_DATA_OFFSET;
  net_len = 0;
  net_send_len = 0;
  dns_udp_handler();
  if (net_send_len >= 2) {
    last_query_port = net_htons(dns_conn->local_port);
    query_ports[net_get16(net_buf + NET_UDP_DATA_OFFSET)] = last_query_port;
  }
  return std::vector<std::uint8_t>(net_buf + NET_UDP_DATA_OFFSET, net_buf + NET_UDP_DATA_OFFSET + net_send_len);
}

void Resolver::forget_all() {
  std::memset(dns_entries, 0, sizeof dns_entries);
  for (DnsEntry& entry : dns_entries) entry.status = DNS_DONE;
}

void Resolver::reply(const std::vector<std::uint8_t>& payload, int length, const std::uint8_t* from,
                     std::uint16_t from_port, std::uint16_t to_port) {
  if (to_port == 0) {
    const auto asked = payload.size() >= 2 ? query_ports.find(net_get16(payload.data())) : query_ports.end();
    to_port = asked != query_ports.end() ? asked->second : last_query_port;
  }
  std::memset(net_buf, 0, sizeof net_buf);
  net_addr_copy(net_buf + NET_IP_SRC, from ? from : kServer);
  net_put16(net_buf + NET_UDP_SRC_PORT, from_port);
  net_put16(net_buf + NET_UDP_DST_PORT, to_port);
  const std::size_t room = NET_BUF_SIZE - NET_UDP_DATA_OFFSET;
  if (!payload.empty())
    std::memcpy(net_buf + NET_UDP_DATA_OFFSET, payload.data(), payload.size() < room ? payload.size() : room);
  net_udp_conn = dns_conn;
  net_flags = NET_F_NEWDATA;
  net_appdata = net_buf + NET_UDP_DATA_OFFSET;
  net_len = static_cast<std::uint16_t>(length < 0 ? payload.size() : static_cast<std::size_t>(length));
  net_send_len = 0;
  // The bytes after the datagram are out of bounds for the resolver: under the
  // address sanitizer, reading one of them stops the test.
  const std::size_t received = net_len < room ? net_len : room;
  std::uint8_t* const end = net_buf + NET_UDP_DATA_OFFSET + received;
  DNS_TEST_POISON(end, room - received);
  dns_udp_handler();
  DNS_TEST_UNPOISON(end, room - received);
  EXPECT_EQ(net_send_len, 0) << "a reply is never answered";
}

std::vector<std::string> Resolver::delivered() {
  names_seen.clear();
  // The bound ends the loop even if handling an event keeps adding new ones.
  for (int i = 0; i < KERN_QUEUE_SIZE && kern_queue_count() > 0; ++i) kern_deliver_one();
  delivered_data.assign(names_seen.begin(), names_seen.end());
  return std::vector<std::string>(names_seen.begin(), names_seen.end());
}

std::vector<std::uint8_t> dns_reply_with_address(std::vector<std::uint8_t> query, std::vector<std::uint8_t> addr) {
  query[2] = 0x81;  // response, recursion desired
  query[3] = 0x80;  // recursion available, no error
  query[7] = 1;     // one answer
  // 0xC0 0x0C points at byte 12, where the question's name starts. Type A, class IN, a lifetime of
  // 0x0E10 = 3600 seconds and a data length of 4 follow, so `addr` must have four bytes.
  query.insert(query.end(), {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0x0E, 0x10, 0, 4});
  query.insert(query.end(), addr.begin(), addr.end());
  return query;
}
