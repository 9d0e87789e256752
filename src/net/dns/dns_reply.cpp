// Reading a reply where it lies in net_buf. Every position is checked against
// the bytes received, so a reply whose counts, names or lengths reach past its
// end fails the query instead of being read beyond it.
#include "kernel/text.h"
#include "net/bytes.h"
#include "net/dns/dns_internal.h"
#include "net/ip.h"

namespace {

constexpr std::uint16_t DNS_HEADER_SIZE = 12;
constexpr std::uint16_t DNS_RECORD_FIXED = 10;  // type, class, time to live, data length
constexpr std::uint16_t DNS_MAX_NAME = 255;     // octets of a name, its length bytes and final 0 included
constexpr std::uint16_t DNS_BAD = 0xFFFF;       // no position: the reply is malformed
constexpr std::uint8_t DNS_FLAG_RESPONSE = 0x80;  // in the first flags byte
constexpr std::uint16_t DNS_QUESTION_FIXED = 4;   // type and class

// The reply being read, set by dns_answer.
const std::uint8_t* reply;
std::uint16_t reply_size;

std::uint16_t dns_read16(std::uint16_t pos) {
  return static_cast<std::uint16_t>(reply[pos] << 8 | reply[pos + 1]);
}

// The position after the name at `pos`, or DNS_BAD. The whole name is walked,
// through its compression pointers, so that a name which cannot be read fails
// the reply. A pointer must point before the labels that led to it: the walk
// then always moves to smaller positions after a jump and cannot loop, and
// the length limit of names keeps it short.
std::uint16_t dns_skip_name(std::uint16_t pos) {
  std::uint16_t after = DNS_BAD;  // set at the first pointer, which ends the name in place
  std::uint16_t run_start = pos;
  std::uint16_t at = pos;
  std::uint16_t octets = 1;  // the final 0
  for (;;) {
    if (at >= reply_size) return DNS_BAD;
    const std::uint8_t length = reply[at];
    if (length == 0) return after != DNS_BAD ? after : static_cast<std::uint16_t>(at + 1);
    if ((length & 0xC0) == 0xC0) {
      if (at + 1 >= reply_size) return DNS_BAD;
      const auto target = static_cast<std::uint16_t>(dns_read16(at) & 0x3FFF);
      if (target >= run_start) return DNS_BAD;
      if (after == DNS_BAD) after = static_cast<std::uint16_t>(at + 2);
      run_start = target;
      at = target;
    } else if (length & 0xC0) {
      return DNS_BAD;  // the two other label types are not in use
    } else {
      octets = static_cast<std::uint16_t>(octets + 1 + length);
      if (octets > DNS_MAX_NAME) return DNS_BAD;
      at = static_cast<std::uint16_t>(at + 1 + length);
    }
  }
}

// The position after the question at `pos` when it asks for `name`, type A,
// class IN; DNS_BAD otherwise. Names compare without regard to case (servers
// may echo the question in another case), and a final dot of `name` adds
// nothing. The question is written without compression, as it was sent.
std::uint16_t dns_question_end(std::uint16_t pos, const char* name) {
  std::uint8_t at = 0;  // in name
  for (;;) {
    if (pos >= reply_size) return DNS_BAD;
    const std::uint8_t length = reply[pos++];
    if (length == 0) break;
    if (length & 0xC0 || reply_size - pos < length) return DNS_BAD;
    if (at > 0 && name[at++] != '.') return DNS_BAD;
    for (std::uint8_t i = 0; i < length; ++i, ++at) {
      if (name[at] == '\0' || text_lower(name[at]) != text_lower(static_cast<char>(reply[pos + i]))) return DNS_BAD;
    }
    pos = static_cast<std::uint16_t>(pos + length);
  }
  if (name[at] == '.') ++at;
  if (name[at] != '\0' || reply_size - pos < DNS_QUESTION_FIXED) return DNS_BAD;
  if (dns_read16(pos) != DNS_TYPE_A || dns_read16(pos + 2) != DNS_CLASS_IN) return DNS_BAD;
  return static_cast<std::uint16_t>(pos + DNS_QUESTION_FIXED);
}

// The reply came from the configured server's port 53 (its headers still lie
// in front of it in net_buf).
bool dns_from_server() {
  return dns_conn != nullptr && net_udp_conn == dns_conn && net_addr_equal(net_buf + NET_IP_SRC, dns_conn->remote_addr) &&
         net_get16(net_buf + NET_UDP_SRC_PORT) == DNS_PORT;
}

// The entry still asking the question this reply answers: the same
// identification, the response bit, one question and that the entry's name.
// Null for anything else, which is then ignored: a late answer to a reused
// entry, a reply from elsewhere, a stray datagram.
DnsEntry* dns_asker(std::uint16_t* answers_at) {
  if (reply_size < DNS_HEADER_SIZE || !dns_from_server()) return nullptr;
  if ((reply[2] & DNS_FLAG_RESPONSE) == 0 || dns_read16(4) != 1) return nullptr;
  const std::uint16_t id = dns_read16(0);
  for (DnsEntry& entry : dns_entries) {
    if (entry.status != DNS_ASKING || entry.id != id) continue;
    *answers_at = dns_question_end(DNS_HEADER_SIZE, entry.hostname);
    return *answers_at == DNS_BAD ? nullptr : &entry;
  }
  return nullptr;
}

// The position of the address of the first A record of class IN among the
// `count` answers starting at `pos`, or DNS_BAD when there is none.
std::uint16_t dns_find_address(std::uint16_t pos, std::uint8_t count) {
  for (; count > 0; --count) {
    pos = dns_skip_name(pos);
    if (pos == DNS_BAD || reply_size - pos < DNS_RECORD_FIXED) return DNS_BAD;
    const std::uint16_t type = dns_read16(pos);
    const std::uint16_t klass = dns_read16(pos + 2);
    const std::uint16_t data_length = dns_read16(pos + 8);
    pos = static_cast<std::uint16_t>(pos + DNS_RECORD_FIXED);
    if (reply_size - pos < data_length) return DNS_BAD;
    if (type == DNS_TYPE_A && klass == DNS_CLASS_IN && data_length == 4) return pos;
    pos = static_cast<std::uint16_t>(pos + data_length);
  }
  return DNS_BAD;
}

}  // namespace

void dns_answer() {
  reply = net_appdata;
  // The payload starts at byte 28 of net_buf; a length beyond the buffer's end
  // cannot be real.
  reply_size = net_len;
  if (reply_size > NET_BUF_SIZE - NET_UDP_DATA_OFFSET) reply_size = NET_BUF_SIZE - NET_UDP_DATA_OFFSET;

  std::uint16_t answers_at = DNS_BAD;
  DnsEntry* asker = dns_asker(&answers_at);
  if (asker == nullptr) return;
  DnsEntry& entry = *asker;

  // Whatever goes wrong from here on ends the query: the program waiting for it
  // needs an event, after which dns_lookup tells it the outcome.
  entry.status = DNS_ERROR;
  entry.rcode = reply[3] & 0x0F;
  if (entry.rcode == 0) {
    const std::uint16_t found = dns_find_address(answers_at, reply[7]);
    if (found != DNS_BAD) {
      for (std::uint8_t i = 0; i < 4; ++i) entry.addr[i] = reply[found + i];
      entry.status = DNS_DONE;
    }
  }
  dns_found(entry);
}
