// The name resolver: DNS queries over the stack's single UDP record, and a
// table of the last eight names with their answers that doubles as the cache.
// A program asks the cache with dns_lookup; when the name is not there it
// starts a query with dns_query and waits for dns_ev_found, posted to every
// listener with the entry's host name when the query has an outcome.
#pragma once
#include <cstdint>

#include "capacities.h"
#include "kernel/kernel.h"
#include "net/net.h"

constexpr std::uint8_t DNS_ENTRIES = OPT_DNS_ENTRIES;
constexpr std::uint8_t DNS_NAME_SIZE = 64;  // 63 characters and the terminating 0
constexpr std::uint16_t DNS_PORT = 53;
constexpr std::uint8_t DNS_MAX_RETRIES = 8;  // sendings before an unanswered query fails

// Entry states.
constexpr std::uint8_t DNS_NEW = 1;     // query to be sent
constexpr std::uint8_t DNS_ASKING = 2;  // query sent, waiting
constexpr std::uint8_t DNS_DONE = 3;    // answered; also every entry after dns_init
constexpr std::uint8_t DNS_ERROR = 4;   // failed

struct DnsEntry {
  std::uint8_t status;
  std::uint8_t retry_timer;  // polls left before the next retransmission
  std::uint8_t retries;      // retransmissions made
  std::uint8_t stamp;        // dns_seq when the entry's query was started
  std::uint8_t rcode;        // response code of the last answer
  char hostname[DNS_NAME_SIZE];
  std::uint8_t addr[4];  // network order; valid in DNS_DONE after an answer
  // The entry's current query: its identification and the local port it
  // leaves from (network byte order), both drawn at random when it starts and
  // kept for its retransmissions. A reply counts only at that port with that
  // identification.
  std::uint16_t id;
  std::uint16_t port;
};

extern DnsEntry dns_entries[DNS_ENTRIES];
extern std::uint8_t dns_seq;
// The record to the server; null until a server is set. Its local_port is the
// port of the query sent last; the stack hands the resolver datagrams from the
// server to the port of any query still waiting (dns_port_waiting).
extern UdpConn* dns_conn;
extern EventNumber dns_ev_found;

void dns_init();
// Frees the record to the old server, if any, and opens one to port 53 of
// `addr`. Pending queries go to the new server from their next sending on.
void dns_set_server(const std::uint8_t* addr);
// Starts resolving `name` in the oldest entry; the query leaves at the next
// periodic tick that reaches it. Names longer than 63 characters are cut. A
// name that cannot be asked (empty, or with an empty label) fails at once: the
// entry is DNS_ERROR and dns_ev_found is posted. One final dot is allowed.
void dns_query(const char* name);
// The address of the first answered entry holding exactly `name`, or null;
// always null for the empty name.
const std::uint8_t* dns_lookup(const char* name);
// Whether a query still waiting left from local `port` (network byte order).
bool dns_port_waiting(std::uint16_t port);
// The stack's call for the resolver's UDP record: a datagram arrived
// (NET_F_NEWDATA) or the periodic poll (NET_F_POLL).
void dns_udp_handler();
