#include "net/link/cslip.h"

#include "net/bytes.h"
#include "net/checksum.h"

namespace {

// Offsets in the 40 bytes of headers.
constexpr std::uint16_t CS_VHL = 0;
constexpr std::uint16_t CS_TOS = 1;
constexpr std::uint16_t CS_LENGTH = 2;
constexpr std::uint16_t CS_ID = 4;
constexpr std::uint16_t CS_FRAGMENT = 6;
constexpr std::uint16_t CS_PROTOCOL = 9;
constexpr std::uint16_t CS_IP_CHECKSUM = 10;
constexpr std::uint16_t CS_SRC = 12;
constexpr std::uint16_t CS_PORTS = 20;  // both ports
constexpr std::uint16_t CS_SEQ = 24;
constexpr std::uint16_t CS_ACK = 28;
constexpr std::uint16_t CS_OFFSET = 32;
constexpr std::uint16_t CS_FLAGS = 33;
constexpr std::uint16_t CS_WINDOW = 34;
constexpr std::uint16_t CS_TCP_CHECKSUM = 36;
constexpr std::uint16_t CS_URGENT = 38;

constexpr std::uint8_t CS_VHL_PLAIN = 0x45;
constexpr std::uint8_t CS_TCP = 6;
constexpr std::uint8_t CS_OFFSET_PLAIN = 0x50;
constexpr std::uint8_t CS_FIN = 0x01, CS_SYN = 0x02, CS_RST = 0x04, CS_PSH = 0x08, CS_ACK_FLAG = 0x10, CS_URG = 0x20;

bool cs_same(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t n) {
  for (std::uint16_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

void cs_copy(std::uint8_t* to, const std::uint8_t* from, std::uint16_t n) {
  for (std::uint16_t i = 0; i < n; ++i) to[i] = from[i];
}

// The connection: addresses and ports.
bool cs_same_connection(const std::uint8_t* a, const std::uint8_t* b) {
  return cs_same(a + CS_SRC, b + CS_SRC, 8) && cs_same(a + CS_PORTS, b + CS_PORTS, 4);
}

// A delta of 1 to 255 in one byte; 0 and larger ones as 0 and two bytes.
// With `zero_short`, 0 takes one byte too (the IP id and the urgent pointer).
std::uint8_t* cs_encode(std::uint8_t* out, std::uint32_t n, bool zero_short) {
  if (n >= 256 || (n == 0 && !zero_short)) {
    *out++ = 0;
    *out++ = static_cast<std::uint8_t>(n >> 8);
    *out++ = static_cast<std::uint8_t>(n);
  } else {
    *out++ = static_cast<std::uint8_t>(n);
  }
  return out;
}

// Reads a delta written by cs_encode; false when the frame ends first.
bool cs_decode(const std::uint8_t*& in, const std::uint8_t* end, std::uint16_t* n) {
  if (in >= end) return false;
  if (*in != 0) {
    *n = *in++;
    return true;
  }
  if (end - in < 3) return false;
  *n = static_cast<std::uint16_t>((in[1] << 8) | in[2]);
  in += 3;
  return true;
}

std::uint16_t cs_data_length(const std::uint8_t* headers) {
  const std::uint16_t total = net_get16(headers + CS_LENGTH);
  return total > CSLIP_HEADERS ? static_cast<std::uint16_t>(total - CSLIP_HEADERS) : 0;
}

// The uncompressed-TCP frame: the headers whole, with the slot's number in
// the protocol byte; it sets the slot at the other end.
std::uint16_t cs_send_uncompressed(CslipCompressor& c, std::uint8_t slot, const std::uint8_t* ip, std::uint8_t* out) {
  cs_copy(c.slots[slot].headers, ip, CSLIP_HEADERS);
  cs_copy(out, ip, CSLIP_HEADERS);
  out[CS_VHL] = static_cast<std::uint8_t>(CSLIP_TYPE_UNCOMPRESSED_TCP | (ip[CS_VHL] & 0x0F));
  out[CS_PROTOCOL] = slot;
  c.last = slot;
  return CSLIP_HEADERS;
}

// The slot of the connection, or the one used longest ago (unused ones first).
std::uint8_t cs_find_slot(CslipCompressor& c, const std::uint8_t* ip, bool* found) {
  std::uint8_t oldest = 0;
  for (std::uint8_t i = 0; i < CSLIP_SLOTS; ++i) {
    const CslipSlot& s = c.slots[i];
    if (s.used && cs_same_connection(s.headers, ip)) {
      *found = true;
      return i;
    }
    const CslipSlot& o = c.slots[oldest];
    if (o.used && (!s.used || static_cast<std::uint16_t>(c.clock - s.stamp) > static_cast<std::uint16_t>(c.clock - o.stamp)))
      oldest = i;
  }
  *found = false;
  return oldest;
}

}  // namespace

void cslip_compressor_init(CslipCompressor& c) {
  for (CslipSlot& s : c.slots) s.used = false;
  c.clock = 0;
  c.last = CSLIP_SLOTS;
}

void cslip_decompressor_init(CslipDecompressor& d) {
  for (CslipSlot& s : d.slots) s.used = false;
  d.last = CSLIP_SLOTS;
  d.toss = true;  // nothing is known of any connection yet
}

void cslip_toss(CslipDecompressor& d) { d.toss = true; }

std::uint16_t cslip_compress(CslipCompressor& c, const std::uint8_t* ip, std::uint16_t available, std::uint16_t total,
                             std::uint8_t* out) {
  if (available < CSLIP_HEADERS || total < CSLIP_HEADERS || ip[CS_VHL] != CS_VHL_PLAIN || ip[CS_PROTOCOL] != CS_TCP)
    return 0;
  if ((net_get16(ip + CS_FRAGMENT) & 0x3FFF) != 0 || ip[CS_OFFSET] != CS_OFFSET_PLAIN) return 0;
  const std::uint8_t flags = ip[CS_FLAGS];
  if ((flags & (CS_SYN | CS_FIN | CS_RST)) != 0 || (flags & CS_ACK_FLAG) == 0) return 0;

  bool found = false;
  const std::uint8_t slot = cs_find_slot(c, ip, &found);
  CslipSlot& s = c.slots[slot];
  ++c.clock;
  s.stamp = c.clock;
  if (!found) {
    s.used = true;
    return cs_send_uncompressed(c, slot, ip, out);
  }
  const std::uint8_t* old = s.headers;
  // What the deltas cannot say goes whole: the type of service, the fragment
  // field, the time to live, and every flag but PSH and URG.
  if (ip[CS_TOS] != old[CS_TOS] || !cs_same(ip + CS_FRAGMENT, old + CS_FRAGMENT, 3) ||
      ((ip[CS_FLAGS] ^ old[CS_FLAGS]) & ~(CS_PSH | CS_URG)) != 0)
    return cs_send_uncompressed(c, slot, ip, out);

  std::uint8_t deltas[15];
  std::uint8_t* d = deltas;
  std::uint8_t changes = 0;
  if ((flags & CS_URG) != 0) {
    d = cs_encode(d, net_get16(ip + CS_URGENT), true);
    changes |= CSLIP_NEW_U;
  } else if (net_get16(ip + CS_URGENT) != net_get16(old + CS_URGENT)) {
    return cs_send_uncompressed(c, slot, ip, out);
  }
  const auto window = static_cast<std::uint16_t>(net_get16(ip + CS_WINDOW) - net_get16(old + CS_WINDOW));
  if (window != 0) {
    d = cs_encode(d, window, false);
    changes |= CSLIP_NEW_W;
  }
  const std::uint32_t ack = net_get32(ip + CS_ACK) - net_get32(old + CS_ACK);
  if (ack > 0xFFFF) return cs_send_uncompressed(c, slot, ip, out);
  if (ack != 0) {
    d = cs_encode(d, ack, false);
    changes |= CSLIP_NEW_A;
  }
  const std::uint32_t seq = net_get32(ip + CS_SEQ) - net_get32(old + CS_SEQ);
  if (seq > 0xFFFF) return cs_send_uncompressed(c, slot, ip, out);
  if (seq != 0) {
    d = cs_encode(d, seq, false);
    changes |= CSLIP_NEW_S;
  }
  const std::uint16_t last_data = cs_data_length(old);
  switch (changes) {
    case 0:
      // Nothing moved: a repeat, or a window probe; a segment with data that
      // repeats the last headers exactly is a retransmission and goes whole.
      if (total != net_get16(old + CS_LENGTH) && cs_data_length(old) == 0) break;
      return cs_send_uncompressed(c, slot, ip, out);
    case CSLIP_SPECIAL_I:
    case CSLIP_SPECIAL_D:
      return cs_send_uncompressed(c, slot, ip, out);  // they would read as the special cases
    case CSLIP_NEW_S | CSLIP_NEW_A:
      if (seq == ack && seq == last_data) {
        changes = CSLIP_SPECIAL_I;
        d = deltas;
      }
      break;
    case CSLIP_NEW_S:
      if (seq == last_data) {
        changes = CSLIP_SPECIAL_D;
        d = deltas;
      }
      break;
    default: break;
  }
  const auto id = static_cast<std::uint16_t>(net_get16(ip + CS_ID) - net_get16(old + CS_ID));
  // slirp (1.0.17) fails the TCP checksum of every segment whose compressed
  // header is the change byte and the checksum alone (bulk data, an echoed
  // keystroke, data after a bare ACK), and its sender then has to time out:
  // the IP id's delta said outright makes that header 4 bytes, at a byte a
  // segment, and any decompressor restores it the same.
  const bool bare = d == deltas && c.last == slot;
  if (id != 1 || bare) {
    d = cs_encode(d, id, true);
    changes |= CSLIP_NEW_I;
  }
  if ((flags & CS_PSH) != 0) changes |= CSLIP_PUSH;
  cs_copy(s.headers, ip, CSLIP_HEADERS);

  std::uint8_t* o = out;
  if (c.last != slot) {
    *o++ = static_cast<std::uint8_t>(CSLIP_TYPE_COMPRESSED_TCP | CSLIP_NEW_C | changes);
    *o++ = slot;
    c.last = slot;
  } else {
    *o++ = static_cast<std::uint8_t>(CSLIP_TYPE_COMPRESSED_TCP | changes);
  }
  *o++ = ip[CS_TCP_CHECKSUM];
  *o++ = ip[CS_TCP_CHECKSUM + 1];
  cs_copy(o, deltas, static_cast<std::uint16_t>(d - deltas));
  o += d - deltas;
  return static_cast<std::uint16_t>(o - out);
}

std::uint16_t cslip_uncompress(CslipDecompressor& d, const std::uint8_t* frame, std::uint16_t length, std::uint8_t* out,
                               std::uint16_t room) {
  if (length == 0) return 0;
  const std::uint8_t type = frame[0];
  if ((type & CSLIP_TYPE_COMPRESSED_TCP) == 0 && (type & 0xF0) != CSLIP_TYPE_UNCOMPRESSED_TCP) {
    if (length > room) return 0;
    cs_copy(out, frame, length);  // an IP datagram as it is (or garbage, which IP refuses)
    return length;
  }
  if ((type & CSLIP_TYPE_COMPRESSED_TCP) == 0) {
    // Uncompressed TCP: the headers must be the plain ones we compress.
    const std::uint8_t slot = length > CS_PROTOCOL ? frame[CS_PROTOCOL] : CSLIP_SLOTS;
    if (length < CSLIP_HEADERS || length > room || slot >= CSLIP_SLOTS || (type & 0x0F) != (CS_VHL_PLAIN & 0x0F) ||
        frame[CS_OFFSET] != CS_OFFSET_PLAIN) {
      d.toss = true;
      return 0;
    }
    cs_copy(out, frame, length);
    out[CS_VHL] = CS_VHL_PLAIN;
    out[CS_PROTOCOL] = CS_TCP;
    CslipSlot& s = d.slots[slot];
    cs_copy(s.headers, out, CSLIP_HEADERS);
    s.used = true;
    d.last = slot;
    d.toss = false;
    return length;
  }

  const std::uint8_t* in = frame + 1;
  const std::uint8_t* end = frame + length;
  const std::uint8_t changes = type;
  if ((changes & CSLIP_NEW_C) != 0) {
    if (in >= end || *in >= CSLIP_SLOTS) {
      d.toss = true;
      return 0;
    }
    d.last = *in++;
    d.toss = false;
  } else if (d.toss) {
    return 0;  // the connection is not known for sure since a frame was lost
  }
  if (d.last >= CSLIP_SLOTS || !d.slots[d.last].used || end - in < 2) {
    d.toss = true;
    return 0;
  }
  std::uint8_t h[CSLIP_HEADERS];
  cs_copy(h, d.slots[d.last].headers, CSLIP_HEADERS);
  h[CS_TCP_CHECKSUM] = *in++;
  h[CS_TCP_CHECKSUM + 1] = *in++;
  h[CS_FLAGS] = static_cast<std::uint8_t>((changes & CSLIP_PUSH) != 0 ? h[CS_FLAGS] | CS_PSH : h[CS_FLAGS] & ~CS_PSH);
  const std::uint16_t last_data = cs_data_length(h);
  std::uint16_t n = 0;
  bool ok = true;
  switch (changes & CSLIP_SPECIALS) {
    case CSLIP_SPECIAL_I:
      net_put32(h + CS_ACK, net_get32(h + CS_ACK) + last_data);
      net_put32(h + CS_SEQ, net_get32(h + CS_SEQ) + last_data);
      break;
    case CSLIP_SPECIAL_D: net_put32(h + CS_SEQ, net_get32(h + CS_SEQ) + last_data); break;
    default:
      if ((changes & CSLIP_NEW_U) != 0) {
        ok = ok && cs_decode(in, end, &n);
        h[CS_FLAGS] |= CS_URG;
        net_put16(h + CS_URGENT, n);
      } else {
        h[CS_FLAGS] = static_cast<std::uint8_t>(h[CS_FLAGS] & ~CS_URG);
      }
      if (ok && (changes & CSLIP_NEW_W) != 0 && (ok = cs_decode(in, end, &n)))
        net_put16(h + CS_WINDOW, static_cast<std::uint16_t>(net_get16(h + CS_WINDOW) + n));
      if (ok && (changes & CSLIP_NEW_A) != 0 && (ok = cs_decode(in, end, &n))) net_put32(h + CS_ACK, net_get32(h + CS_ACK) + n);
      if (ok && (changes & CSLIP_NEW_S) != 0 && (ok = cs_decode(in, end, &n))) net_put32(h + CS_SEQ, net_get32(h + CS_SEQ) + n);
      break;
  }
  if (ok && (changes & CSLIP_NEW_I) != 0) {
    ok = cs_decode(in, end, &n);
  } else {
    n = 1;
  }
  const auto data = static_cast<std::uint16_t>(end - in);
  if (!ok || CSLIP_HEADERS + data > room) {
    d.toss = true;
    return 0;
  }
  net_put16(h + CS_ID, static_cast<std::uint16_t>(net_get16(h + CS_ID) + n));
  const auto total = static_cast<std::uint16_t>(CSLIP_HEADERS + data);
  net_put16(h + CS_LENGTH, total);
  h[CS_IP_CHECKSUM] = 0;
  h[CS_IP_CHECKSUM + 1] = 0;
  net_store_checksum(h + CS_IP_CHECKSUM, net_chksum(h, 20));
  cs_copy(d.slots[d.last].headers, h, CSLIP_HEADERS);
  cs_copy(out, h, CSLIP_HEADERS);
  cs_copy(out + CSLIP_HEADERS, in, data);
  return total;
}
