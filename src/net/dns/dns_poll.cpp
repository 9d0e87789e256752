// The periodic work: first sendings, retransmissions and time-outs, with at
// most one query datagram per tick.
#include "net/dns/dns_internal.h"

namespace {

constexpr std::uint8_t DNS_FLAG_RD = 0x01;  // recursion desired

// Writes the query for entry `index` at net_appdata and offers it for sending.
void dns_send(std::uint8_t index) {
  std::uint8_t* out = net_appdata;
  const std::uint16_t id = dns_entries[index].id;
  const std::uint8_t header[12] = {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF),
                                   DNS_FLAG_RD, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  std::uint16_t n = 0;
  for (std::uint8_t b : header) out[n++] = b;

  // Each part of the name up to a '.' or the end becomes a length byte and its
  // characters; the length byte is written once the part has been copied. A
  // final dot adds no part: the name's end is the root either way.
  const char* name = dns_entries[index].hostname;
  std::uint16_t length_at = n++;
  std::uint8_t part = 0;
  for (std::uint8_t i = 0; name[i] != '\0'; ++i) {
    if (name[i] == '.' && name[i + 1] == '\0') break;
    if (name[i] == '.') {
      out[length_at] = part;
      length_at = n++;
      part = 0;
    } else {
      out[n++] = static_cast<std::uint8_t>(name[i]);
      ++part;
    }
  }
  out[length_at] = part;

  const std::uint8_t tail[5] = {0, DNS_TYPE_A >> 8, DNS_TYPE_A & 0xFF, DNS_CLASS_IN >> 8, DNS_CLASS_IN & 0xFF};
  for (std::uint8_t b : tail) out[n++] = b;
  net_send_len = n;
  // The stack sends from the record's local port: the query's own.
  net_udp_conn->local_port = dns_entries[index].port;
}

}  // namespace

void dns_poll() {
  for (std::uint8_t i = 0; i < DNS_ENTRIES; ++i) {
    DnsEntry& entry = dns_entries[i];
    if (entry.status == DNS_ASKING) {
      if (--entry.retry_timer != 0) continue;
      if (++entry.retries == DNS_MAX_RETRIES) {
        entry.status = DNS_ERROR;
        dns_found(entry);
        continue;
      }
      // Each retransmission waits one poll longer than the one before.
      entry.retry_timer = entry.retries;
    } else if (entry.status == DNS_NEW) {
      entry.status = DNS_ASKING;
      entry.retry_timer = 1;
      entry.retries = 0;
    } else {
      continue;
    }
    dns_send(i);
    return;  // one query per tick: later entries wait, their timers stand still
  }
}
