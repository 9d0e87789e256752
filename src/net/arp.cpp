/*
 * Keeps a small table of IPv4 to Ethernet addresses and uses it to address outgoing datagrams,
 * working in place on the frame in net_buf. Mappings enter through arp_learn, from incoming IP
 * frames and ARP replies, and leave when arp_tick finds them too old or a new one needs the room.
 * arp_input and arp_output leave in net_len the number of bytes to send, 0 when arp_input has no
 * answer. The netmask and router address are only read here.
 */
#include "net/arp.h"

#include "net/net.h"

ArpEntry arp_table[ARP_ENTRIES];
std::uint8_t arp_clock;
std::uint8_t arp_netmask[4];
std::uint8_t arp_router[4];
const std::uint8_t arp_hwaddr[6] = {0x00, 0x00, 0x00, 0x64, 0x64, 0x64};

namespace {

// Offsets in net_buf.
constexpr std::uint16_t ARP_ETH_DEST = 0;
constexpr std::uint16_t ARP_ETH_SRC = 6;
constexpr std::uint16_t ARP_ETH_TYPE = 12;
constexpr std::uint16_t ARP_HW_TYPE = 14;
constexpr std::uint16_t ARP_PROTO_TYPE = 16;
constexpr std::uint16_t ARP_HW_LEN = 18;
constexpr std::uint16_t ARP_PROTO_LEN = 19;
constexpr std::uint16_t ARP_OPCODE = 20;
constexpr std::uint16_t ARP_SENDER_HW = 22;
constexpr std::uint16_t ARP_SENDER_IP = 28;
constexpr std::uint16_t ARP_TARGET_HW = 32;
constexpr std::uint16_t ARP_TARGET_IP = 38;
// Within an IP frame: 14 bytes of Ethernet header plus 12 for the source, plus 16 for the
// destination. These bytes overlap the ARP fields above.
constexpr std::uint16_t ARP_IP_SRC = 26;
constexpr std::uint16_t ARP_IP_DEST = 30;

constexpr std::uint8_t ARP_REQUEST = 1;
constexpr std::uint8_t ARP_REPLY = 2;
constexpr std::uint16_t ARP_ETHERTYPE_ARP = 0x0806;
constexpr std::uint16_t ARP_ETHERTYPE_IP = 0x0800;

void arp_copy(std::uint8_t* to, const std::uint8_t* from, std::uint8_t n) {
  for (std::uint8_t i = 0; i < n; ++i) to[i] = from[i];
}

void arp_fill(std::uint8_t* to, std::uint8_t value, std::uint8_t n) {
  for (std::uint8_t i = 0; i < n; ++i) to[i] = value;
}

bool arp_same_ip(const std::uint8_t* a, const std::uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// Four zero bytes mark a free entry; its hwaddr and stamp may be left over from an earlier
// mapping.
bool arp_free(const ArpEntry& entry) {
  const std::uint8_t zero[4] = {0, 0, 0, 0};
  return arp_same_ip(entry.ipaddr, zero);
}

// The 8-bit difference stays right when the clock wraps: clock 3 and stamp 250 give 9.
std::uint8_t arp_age(const ArpEntry& entry) { return static_cast<std::uint8_t>(arp_clock - entry.stamp); }

// Compares only the bits the mask keeps: with mask byte 240, 18 and 30 both give 16 and agree,
// while 33 gives 32.
bool arp_on_subnet(const std::uint8_t* addr) {
  for (std::uint8_t i = 0; i < 4; ++i)
    if ((addr[i] & arp_netmask[i]) != (net_hostaddr[i] & arp_netmask[i])) return false;
  return true;
}

void arp_put16(std::uint16_t at, std::uint16_t value) {
  net_buf[at] = static_cast<std::uint8_t>(value >> 8);
  net_buf[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

bool arp_opcode_is(std::uint8_t op) { return net_buf[ARP_OPCODE] == 0 && net_buf[ARP_OPCODE + 1] == op; }

}  // namespace

void arp_init() {
  for (ArpEntry& entry : arp_table) arp_fill(entry.ipaddr, 0, 4);
}

void arp_tick() {
  ++arp_clock;
  for (ArpEntry& entry : arp_table)
    if (!arp_free(entry) && arp_age(entry) >= ARP_MAX_AGE) arp_fill(entry.ipaddr, 0, 4);
}

// Looks first for the address's own entry, so that no address is entered twice, and restarts its
// age.
void arp_learn(const std::uint8_t* ipaddr, const std::uint8_t* hwaddr) {
  ArpEntry* chosen = nullptr;
  for (ArpEntry& entry : arp_table)
    if (!chosen && !arp_free(entry) && arp_same_ip(entry.ipaddr, ipaddr)) chosen = &entry;
  if (!chosen)
    for (ArpEntry& entry : arp_table)
      if (!chosen && arp_free(entry)) chosen = &entry;
  if (!chosen) {
    // The table is full: the oldest entry goes, the first among equals.
    chosen = &arp_table[0];
    for (ArpEntry& entry : arp_table)
      if (arp_age(entry) > arp_age(*chosen)) chosen = &entry;
  }
  arp_copy(chosen->ipaddr, ipaddr, 4);
  arp_copy(chosen->hwaddr, hwaddr, 6);
  chosen->stamp = arp_clock;
}

void arp_ip_input() {
  // A sender beyond the subnet came through a router, so the frame's Ethernet source is not its
  // own.
  if (arp_on_subnet(&net_buf[ARP_IP_SRC])) arp_learn(&net_buf[ARP_IP_SRC], &net_buf[ARP_ETH_SRC]);
}

void arp_input() {
  const bool complete = net_len >= ARP_FRAME_SIZE;
  // Cleared before the checks so that every path but the finished reply leaves nothing to send.
  net_len = 0;
  if (!complete || !arp_same_ip(&net_buf[ARP_TARGET_IP], net_hostaddr)) return;

  if (arp_opcode_is(ARP_REQUEST)) {
    // The request becomes its own reply; the requester is not entered.
    net_buf[ARP_OPCODE + 1] = ARP_REPLY;
    // The requester's addresses are copied out before ours overwrite the sender fields; in the
    // other order the reply would name this host as its target.
    arp_copy(&net_buf[ARP_TARGET_HW], &net_buf[ARP_SENDER_HW], 6);
    arp_copy(&net_buf[ARP_ETH_DEST], &net_buf[ARP_SENDER_HW], 6);
    arp_copy(&net_buf[ARP_SENDER_HW], arp_hwaddr, 6);
    arp_copy(&net_buf[ARP_ETH_SRC], arp_hwaddr, 6);
    arp_copy(&net_buf[ARP_TARGET_IP], &net_buf[ARP_SENDER_IP], 4);
    arp_copy(&net_buf[ARP_SENDER_IP], net_hostaddr, 4);
    arp_put16(ARP_ETH_TYPE, ARP_ETHERTYPE_ARP);
    net_len = ARP_FRAME_SIZE;
  } else if (arp_opcode_is(ARP_REPLY)) {
    arp_learn(&net_buf[ARP_SENDER_IP], &net_buf[ARP_SENDER_HW]);
  }
}

void arp_output() {
  std::uint8_t hop[4];
  // The hop is copied out because the request built below overwrites bytes 30 to 33, where the
  // datagram's destination stands.
  arp_copy(hop, arp_on_subnet(&net_buf[ARP_IP_DEST]) ? &net_buf[ARP_IP_DEST] : arp_router, 4);

  // A free entry holds no mapping, even for a next hop of 0.0.0.0.
  const ArpEntry* found = nullptr;
  for (const ArpEntry& entry : arp_table)
    if (!found && !arp_free(entry) && arp_same_ip(entry.ipaddr, hop)) found = &entry;

  if (found) {
    arp_copy(&net_buf[ARP_ETH_DEST], found->hwaddr, 6);
    arp_copy(&net_buf[ARP_ETH_SRC], arp_hwaddr, 6);
    arp_put16(ARP_ETH_TYPE, ARP_ETHERTYPE_IP);
    // On entry net_len counts the datagram alone; the Ethernet header is added here.
    net_len = static_cast<std::uint16_t>(net_len + ARP_ETH_HEADER_SIZE);
    return;
  }

  // No mapping: the datagram is lost and a request for the hop goes instead;
  // TCP sends the datagram again once the reply has been learned.
  arp_fill(&net_buf[ARP_ETH_DEST], 0xFF, 6);
  arp_copy(&net_buf[ARP_ETH_SRC], arp_hwaddr, 6);
  arp_put16(ARP_ETH_TYPE, ARP_ETHERTYPE_ARP);
  arp_put16(ARP_HW_TYPE, 1);
  arp_put16(ARP_PROTO_TYPE, ARP_ETHERTYPE_IP);
  net_buf[ARP_HW_LEN] = 6;
  net_buf[ARP_PROTO_LEN] = 4;
  arp_put16(ARP_OPCODE, ARP_REQUEST);
  arp_copy(&net_buf[ARP_SENDER_HW], arp_hwaddr, 6);
  arp_copy(&net_buf[ARP_SENDER_IP], net_hostaddr, 4);
  arp_fill(&net_buf[ARP_TARGET_HW], 0, 6);
  arp_copy(&net_buf[ARP_TARGET_IP], hop, 4);
  // The link driver takes the bytes from 40 on from net_appdata.
  net_appdata = &net_buf[NET_APPDATA_OFFSET];
  net_len = ARP_FRAME_SIZE;
}
