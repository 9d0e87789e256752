// The table of names and the public operations on it.
#include "net/dns/dns.h"

#include "net/dns/dns_internal.h"
#include "pc/dos.h"
#include "pc/interrupts.h"

DnsEntry dns_entries[DNS_ENTRIES];
std::uint8_t dns_seq;
UdpConn* dns_conn;
EventNumber dns_ev_found;

namespace {

constexpr std::uint16_t DNS_NEVER_USED_AGE = 256;  // above every age the 8-bit stamps give
constexpr std::uint16_t DNS_ID_STIR = 0x9E37;
std::uint16_t dns_id_state;
bool dns_id_seeded;

// The time of day to the hundredth, so that identifications differ from one
// start of the system to the next.
std::uint16_t dns_time_of_day() {
  PcRegs regs{};
  regs.ax = pc_word(PC_DOS_GET_TIME, 0);
  pc_int(PC_INT_DOS, regs);
  return static_cast<std::uint16_t>(regs.cx ^ (regs.dx << 3) ^ (regs.dx >> 5));
}

}  // namespace

void dns_init() {
  // Empty names, address 0.0.0.0, nothing asked yet; no server until one is
  // set (net_init has freed the record).
  for (DnsEntry& entry : dns_entries) entry = DnsEntry{DNS_DONE, 0, 0, 0, 0, {}, {}, 0};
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
  entry.id = dns_new_id();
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

// A 16-bit xorshift, seeded from the time of day and stirred by the clock at
// every query: identifications are not counted up, so a reply that merely guesses one seldom hits, and
// none equals that of another query still waiting.
std::uint16_t dns_new_id() {
  if (!dns_id_seeded) dns_id_state = dns_time_of_day();
  dns_id_seeded = true;
  auto x = static_cast<std::uint16_t>(dns_id_state ^ static_cast<std::uint16_t>(kern_clock() * DNS_ID_STIR));
  for (;;) {
    if (x == 0) x = DNS_ID_STIR;  // xorshift never leaves 0
    x = static_cast<std::uint16_t>(x ^ (x << 7));
    x = static_cast<std::uint16_t>(x ^ (x >> 9));
    x = static_cast<std::uint16_t>(x ^ (x << 8));
    bool taken = false;
    for (const DnsEntry& e : dns_entries)
      if ((e.status == DNS_NEW || e.status == DNS_ASKING) && e.id == x) taken = true;
    if (!taken) break;
  }
  dns_id_state = x;
  return x;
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
