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

// The entry still asking the question this reply answers: sent to the port
// its query left from, the same identification, the response bit, one
// question and that the entry's name.
// Null for anything else, which is then ignored: a late answer to a reused
// entry, a reply from elsewhere, a stray datagram.
DnsEntry* dns_asker(std::uint16_t* answers_at) {
  if (reply_size < DNS_HEADER_SIZE || !dns_from_server()) return nullptr;
  if ((reply[2] & DNS_FLAG_RESPONSE) == 0 || dns_read16(4) != 1) return nullptr;
  const std::uint16_t id = dns_read16(0);
  const std::uint16_t port = net_get_port(net_buf + NET_UDP_DST_PORT);
  for (DnsEntry& entry : dns_entries) {
    if (entry.status != DNS_ASKING || entry.id != id || entry.port != port) continue;
    *answers_at = dns_question_end(DNS_HEADER_SIZE, entry.hostname);
    return *answers_at == DNS_BAD ? nullptr : &entry;
  }
  return nullptr;
}

// The next label of the name walked by `name`, following its compression
// pointers under dns_skip_name's rule: `at` is then on a length byte that is
// 0 (the end) or whose label lies inside the reply. False when the name is
// malformed.
struct DnsNameWalk {
  std::uint16_t at;
  std::uint16_t run_start;
};

bool dns_next_label(DnsNameWalk& name) {
  for (;;) {
    if (name.at >= reply_size) return false;
    const std::uint8_t length = reply[name.at];
    if ((length & 0xC0) == 0) return reply_size - name.at > length;
    if ((length & 0xC0) != 0xC0 || name.at + 1 >= reply_size) return false;
    const auto target = static_cast<std::uint16_t>(dns_read16(name.at) & 0x3FFF);
    if (target >= name.run_start) return false;
    name.at = target;
    name.run_start = target;
  }
}

// Whether the names at `a` and `b` are the same name, without regard to case.
// Both may be compressed; a malformed one is the same as nothing.
bool dns_same_name(std::uint16_t a, std::uint16_t b) {
  DnsNameWalk x{a, a};
  DnsNameWalk y{b, b};
  // A name of at most 255 octets has at most 128 labels, the root included.
  for (std::uint16_t labels = 0; labels <= DNS_MAX_NAME / 2; ++labels) {
    if (!dns_next_label(x) || !dns_next_label(y)) return false;
    const std::uint8_t length = reply[x.at];
    if (reply[y.at] != length) return false;
    if (length == 0) return true;
    for (std::uint16_t i = 1; i <= length; ++i) {
      if (text_lower(static_cast<char>(reply[x.at + i])) != text_lower(static_cast<char>(reply[y.at + i]))) return false;
    }
    x.at = static_cast<std::uint16_t>(x.at + 1 + length);
    y.at = static_cast<std::uint16_t>(y.at + 1 + length);
  }
  return false;
}

// One resource record: where its owner name and its data lie.
struct DnsRecord {
  std::uint16_t owner;
  std::uint16_t type;
  std::uint16_t klass;
  std::uint16_t data;
  std::uint16_t data_length;
};

// Reads the record at `pos` into `record`; the position after it, or DNS_BAD
// when it does not lie whole inside the reply.
std::uint16_t dns_read_record(std::uint16_t pos, DnsRecord& record) {
  record.owner = pos;
  pos = dns_skip_name(pos);
  if (pos == DNS_BAD || reply_size - pos < DNS_RECORD_FIXED) return DNS_BAD;
  record.type = dns_read16(pos);
  record.klass = dns_read16(pos + 2);
  record.data_length = dns_read16(pos + 8);
  record.data = static_cast<std::uint16_t>(pos + DNS_RECORD_FIXED);
  if (reply_size - record.data < record.data_length) return DNS_BAD;
  return static_cast<std::uint16_t>(record.data + record.data_length);
}

// The names an answer may belong to: the question's, then each alias target
// in turn. A longer chain than this is not followed.
constexpr std::uint8_t DNS_CHAIN_MAX = 16;

struct DnsChain {
  std::uint16_t names[DNS_CHAIN_MAX];  // positions of the names in the reply
  std::uint8_t count;
};

bool dns_in_chain(const DnsChain& chain, std::uint16_t name) {
  for (std::uint8_t i = 0; i < chain.count; ++i)
    if (dns_same_name(chain.names[i], name)) return true;
  return false;
}

// Adds the target of the CNAME `record` when it continues the chain from its
// last name and is not already in it (a loop of aliases ends there). Whether
// the chain grew.
bool dns_extend_chain(DnsChain& chain, const DnsRecord& record) {
  if (chain.count == DNS_CHAIN_MAX || !dns_same_name(chain.names[chain.count - 1], record.owner)) return false;
  const std::uint16_t end = dns_skip_name(record.data);
  if (end == DNS_BAD || end > record.data + record.data_length || dns_in_chain(chain, record.data)) return false;
  chain.names[chain.count++] = record.data;
  return true;
}

// Follows the CNAME chain from the question's name through the `count`
// answers at `pos`. The chain is usually in order and complete after one walk
// over the answers; each further walk needs a chain that grew in the walk
// before, so the walks are bounded by its length. A walk ends early at a
// record that is not whole: nothing after it can be read.
void dns_follow_chain(DnsChain& chain, std::uint16_t pos, std::uint16_t count) {
  for (std::uint8_t walk = 0; walk < DNS_CHAIN_MAX; ++walk) {
    bool grew = false;
    std::uint16_t at = pos;
    for (std::uint16_t i = 0; i < count && at != DNS_BAD; ++i) {
      DnsRecord record{};
      at = dns_read_record(at, record);
      if (at != DNS_BAD && record.type == DNS_TYPE_CNAME && record.klass == DNS_CLASS_IN)
        grew = dns_extend_chain(chain, record) || grew;
    }
    if (!grew) return;
  }
}

// The position of the address of the first A record of class IN among the
// `count` answers at `pos` whose owner is the question's name or a name the
// CNAME chain from it leads to; DNS_BAD when there is none, or when a record
// before it is malformed. An answer for any other name is no answer to this
// question, whatever the server meant by it. A reply the server marked as cut
// short (no room for all its answers in 512 bytes) is read the same way: the
// records in it are whole, and there is no TCP to ask again.
std::uint16_t dns_find_address(std::uint16_t pos, std::uint16_t count) {
  DnsChain chain{{DNS_HEADER_SIZE}, 1};
  dns_follow_chain(chain, pos, count);
  for (std::uint16_t i = 0; i < count; ++i) {
    DnsRecord record{};
    pos = dns_read_record(pos, record);
    if (pos == DNS_BAD) return DNS_BAD;
    if (record.type == DNS_TYPE_A && record.klass == DNS_CLASS_IN && record.data_length == 4 &&
        dns_in_chain(chain, record.owner))
      return record.data;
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
    const std::uint16_t found = dns_find_address(answers_at, dns_read16(6));
    if (found != DNS_BAD) {
      for (std::uint8_t i = 0; i < 4; ++i) entry.addr[i] = reply[found + i];
      entry.status = DNS_DONE;
    }
  }
  dns_found(entry);
}
