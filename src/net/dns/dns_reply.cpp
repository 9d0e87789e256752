// Reading a reply where it lies in net_buf. Every position is checked against
// the bytes received, so a reply whose counts, names or lengths reach past its
// end fails the query instead of being read beyond it.
#include "net/dns/dns_internal.h"

namespace {

constexpr std::uint16_t DNS_HEADER_SIZE = 12;
constexpr std::uint16_t DNS_RECORD_FIXED = 10;  // type, class, time to live, data length
constexpr std::uint16_t DNS_MAX_NAME = 255;     // octets of a name, its length bytes and final 0 included
constexpr std::uint16_t DNS_BAD = 0xFFFF;       // no position: the reply is malformed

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

  if (reply_size < 2) return;  // no identification: nobody's reply
  const std::uint8_t index = reply[1];
  if (index >= DNS_ENTRIES || dns_entries[index].status != DNS_ASKING) return;
  DnsEntry& entry = dns_entries[index];

  // Whatever goes wrong from here on ends the query: the program waiting for it
  // needs an event, after which dns_lookup tells it the outcome.
  entry.status = DNS_ERROR;
  if (reply_size >= DNS_HEADER_SIZE) {
    entry.rcode = reply[3] & 0x0F;
    const std::uint16_t question_end = dns_skip_name(DNS_HEADER_SIZE);
    if (entry.rcode == 0 && question_end != DNS_BAD) {
      const std::uint16_t found = dns_find_address(static_cast<std::uint16_t>(question_end + 4), reply[7]);
      if (found != DNS_BAD) {
        for (std::uint8_t i = 0; i < 4; ++i) entry.addr[i] = reply[found + i];
        entry.status = DNS_DONE;
      }
    }
  }
  dns_found(entry);
}
