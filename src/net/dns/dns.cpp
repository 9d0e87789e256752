// The table of names and the public operations on it.
#include "net/dns/dns.h"

#include "net/dns/dns_internal.h"

DnsEntry dns_entries[DNS_ENTRIES];
std::uint8_t dns_seq;
UdpConn* dns_conn;
EventNumber dns_ev_found;

void dns_init() {
  // Empty names, address 0.0.0.0, nothing asked yet; no server until one is
  // set (net_init has freed the record).
  for (DnsEntry& entry : dns_entries) entry = DnsEntry{DNS_DONE, 0, 0, 0, 0, {}, {}};
  dns_seq = 0;
  dns_conn = nullptr;
  dns_ev_found = kern_alloc_event();
}

void dns_set_server(const std::uint8_t* addr) {
  if (dns_conn) dns_conn->local_port = 0;
  dns_conn = net_udp_new(addr, DNS_PORT);
}

void dns_query(const char* name) {
  // The oldest entry; among equal ages the first, so entry 0 when all are 0.
  std::uint8_t oldest = 0;
  std::uint8_t oldest_age = 0;
  for (std::uint8_t i = 0; i < DNS_ENTRIES; ++i) {
    const auto age = static_cast<std::uint8_t>(dns_seq - dns_entries[i].stamp);
    if (age > oldest_age) {
      oldest = i;
      oldest_age = age;
    }
  }
  DnsEntry& entry = dns_entries[oldest];
  std::uint8_t n = 0;
  while (n < DNS_NAME_SIZE - 1 && name[n] != '\0') {
    entry.hostname[n] = name[n];
    ++n;
  }
  entry.hostname[n] = '\0';
  entry.status = DNS_NEW;
  entry.stamp = dns_seq;
  ++dns_seq;
  if (dns_conn == nullptr) {
    // Nobody to ask: the query fails at once rather than waiting for ever.
    entry.status = DNS_ERROR;
    dns_found(entry);
  }
}

const std::uint8_t* dns_lookup(const char* name) {
  for (DnsEntry& entry : dns_entries) {
    if (entry.status != DNS_DONE) continue;
    // hostname always holds its terminator, which ends the comparison.
    std::uint8_t n = 0;
    while (entry.hostname[n] != '\0' && entry.hostname[n] == name[n]) ++n;
    if (entry.hostname[n] == name[n]) return entry.addr;
  }
  return nullptr;
}

void dns_found(DnsEntry& entry) { kern_post(dns_ev_found, entry.hostname, KERN_BROADCAST); }

void dns_udp_handler() {
  if (net_udp_conn->remote_port != net_htons(DNS_PORT)) return;
  if (net_flags & NET_F_POLL) {
    dns_poll();
  } else if (net_flags & NET_F_NEWDATA) {
    dns_answer();
  }
}
