// The table of names and the public operations on it.
#include "net/dns/dns.h"

#include "net/dns/dns_internal.h"
#include "net/ip.h"
#include "pc/dos.h"
#include "pc/interrupts.h"

DnsEntry dns_entries[DNS_ENTRIES];
std::uint8_t dns_seq;
UdpConn* dns_conn;
EventNumber dns_ev_found;

namespace {

constexpr std::uint16_t DNS_NEVER_USED_AGE = 256;  // above every age the 8-bit stamps give
// Query ports come from the ports no well-known service uses.
constexpr std::uint16_t DNS_PORT_FIRST = 1024;

// The draws' secret key, taken from the time of day and the clock at the first
// draw, and the number of draws so far.
std::uint32_t dns_key[2];
std::uint32_t dns_draws;
bool dns_seeded;

// The time of day to the hundredth, so that draws differ from one start of
// the system to the next.
std::uint32_t dns_time_of_day() {
  PcRegs regs{};
  regs.ax = pc_word(PC_DOS_GET_TIME, 0);
  pc_int(PC_INT_DOS, regs);
  return std::uint32_t{regs.cx} << 16 | regs.dx;
}

// A 32-bit mixing step in which every input bit reaches every output bit.
std::uint32_t dns_mix(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  return h ^ (h >> 16);
}

// 16 bits that whoever saw earlier draws cannot tell in advance: the count of
// draws and the clock, mixed under the key (the scheme RFC 5452 asks of a
// resolver's identifications and ports). A counted or merely shuffled sequence
// would give the next value away to anyone who saw one query.
std::uint16_t dns_random16() {
  if (!dns_seeded) {
    dns_key[0] = dns_mix(dns_time_of_day() * 0x9E3779B9u ^ kern_clock());
    dns_key[1] = dns_mix(dns_key[0] ^ 0x5BD1E995u ^ (kern_clock() << 16));
    dns_seeded = true;
  }
  ++dns_draws;
  const std::uint32_t h = dns_mix(dns_mix(dns_key[0] ^ dns_draws * 0x9E3779B9u) ^ dns_key[1] ^ kern_clock());
  return static_cast<std::uint16_t>(h >> 16);
}

bool dns_waiting(const DnsEntry& e) { return e.status == DNS_NEW || e.status == DNS_ASKING; }

}  // namespace

void dns_init() {
  // Empty names, address 0.0.0.0, nothing asked yet; no server until one is
  // set (net_init has freed the record).
  for (DnsEntry& entry : dns_entries) entry = DnsEntry{DNS_DONE, 0, 0, 0, 0, {}, {}, 0, 0};
  dns_seq = 0;
  dns_conn = nullptr;
  dns_ev_found = kern_alloc_event();
}

void dns_set_server(const std::uint8_t* addr) {
  if (dns_conn) dns_conn->local_port = 0;
  dns_conn = net_udp_new(addr, DNS_PORT);
}

void dns_query(const char* name) {
  // The oldest entry; among equal ages the first. An entry that never held a
  // name is older than any, so queries in a row take entries of their own.
  std::uint8_t oldest = 0;
  std::uint16_t oldest_age = 0;
  for (std::uint8_t i = 0; i < DNS_ENTRIES; ++i) {
    const DnsEntry& e = dns_entries[i];
    const std::uint16_t age =
        e.hostname[0] == '\0' ? DNS_NEVER_USED_AGE : static_cast<std::uint8_t>(dns_seq - e.stamp);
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
  entry.stamp = dns_seq;
  ++dns_seq;
  if (!dns_name_valid(entry.hostname)) {
    // Nothing to ask a server: the name is not found, and the program hears so now.
    entry.status = DNS_ERROR;
    entry.rcode = DNS_RCODE_NAME_ERROR;
    dns_found(entry);
    return;
  }
  if (dns_conn == nullptr) {
    // Nobody to ask: the query fails at once rather than waiting for ever.
    entry.status = DNS_ERROR;
    dns_found(entry);
    return;
  }
  entry.status = DNS_DONE;  // the entry's old query no longer holds its identification or port
  entry.id = dns_new_id();
  entry.port = dns_new_port();
  entry.status = DNS_NEW;
}

const std::uint8_t* dns_lookup(const char* name) {
  if (name[0] == '\0') return nullptr;
  for (DnsEntry& entry : dns_entries) {
    if (entry.status != DNS_DONE) continue;
    // hostname always holds its terminator, which ends the comparison.
    std::uint8_t n = 0;
    while (entry.hostname[n] != '\0' && entry.hostname[n] == name[n]) ++n;
    if (entry.hostname[n] == name[n]) return entry.addr;
  }
  return nullptr;
}

bool dns_name_valid(const char* name) {
  if (name[0] == '\0' || name[0] == '.') return false;
  for (std::uint8_t i = 0; name[i] != '\0'; ++i) {
    if (name[i] == '.' && name[i + 1] == '.') return false;
  }
  return true;  // a final dot names the root: "host." is "host"
}

std::uint16_t dns_new_id() {
  for (;;) {
    const std::uint16_t id = dns_random16();
    bool taken = false;
    for (const DnsEntry& e : dns_entries)
      if (dns_waiting(e) && e.id == id) taken = true;
    if (!taken) return id;
  }
}

std::uint16_t dns_new_port() {
  for (;;) {
    const std::uint16_t drawn = dns_random16();
    if (drawn < DNS_PORT_FIRST) continue;
    const std::uint16_t port = net_htons(drawn);
    if (!dns_port_waiting(port) && !net_udp_port_open(port)) return port;
  }
}

bool dns_port_waiting(std::uint16_t port) {
  for (const DnsEntry& e : dns_entries)
    if (dns_waiting(e) && e.port == port) return true;
  return false;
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
