// Van Jacobson's TCP/IP header compression for serial lines (CSLIP): a TCP
// segment whose headers differ from the last one of its connection in the
// usual ways (its numbers moved on, its window changed, its IP id went up by
// one) goes with the changes alone, about 5 bytes instead of 40. Each end
// keeps the last headers of up to 16 connections per direction; a frame that
// is lost or damaged on the way makes the receiving end drop every
// compressed frame (TOSS) until one names its connection again, and an
// uncompressed-TCP frame (the whole headers, the IP protocol byte holding the
// connection's number) sets a slot again. The TCP checksum travels whole, so
// a wrongly restored header never passes the stack's check.
//
// The first byte of a frame tells its kind: 0x4X an IP datagram as it is,
// 0x7X an uncompressed-TCP frame, 0x80 and up a compressed one.
#pragma once
#include <cstdint>

constexpr std::uint8_t CSLIP_SLOTS = 16;
constexpr std::uint16_t CSLIP_HEADERS = 40;  // IP and TCP headers without options: the only ones compressed
constexpr std::uint16_t CSLIP_MAX_COMPRESSED = 19;  // changes, connection, checksum and five deltas of 3 bytes... at most

constexpr std::uint8_t CSLIP_TYPE_IP = 0x40;
constexpr std::uint8_t CSLIP_TYPE_UNCOMPRESSED_TCP = 0x70;
constexpr std::uint8_t CSLIP_TYPE_COMPRESSED_TCP = 0x80;

// The change mask, the first byte of a compressed frame.
constexpr std::uint8_t CSLIP_NEW_C = 0x40;  // the connection's number follows
constexpr std::uint8_t CSLIP_NEW_I = 0x20;  // the IP id moved by other than one
constexpr std::uint8_t CSLIP_PUSH = 0x10;   // the segment has PSH
constexpr std::uint8_t CSLIP_NEW_S = 0x08;
constexpr std::uint8_t CSLIP_NEW_A = 0x04;
constexpr std::uint8_t CSLIP_NEW_W = 0x02;
constexpr std::uint8_t CSLIP_NEW_U = 0x01;
// Combinations that a plain change never makes, used for the two common cases:
// terminal traffic (sequence and acknowledgement both moved on by the last
// segment's length) and bulk data (the sequence alone moved on by it).
constexpr std::uint8_t CSLIP_SPECIAL_I = CSLIP_NEW_S | CSLIP_NEW_W | CSLIP_NEW_U;
constexpr std::uint8_t CSLIP_SPECIAL_D = CSLIP_NEW_S | CSLIP_NEW_A | CSLIP_NEW_W | CSLIP_NEW_U;
constexpr std::uint8_t CSLIP_SPECIALS = CSLIP_NEW_S | CSLIP_NEW_A | CSLIP_NEW_W | CSLIP_NEW_U;

struct CslipSlot {
  std::uint8_t headers[CSLIP_HEADERS];
  std::uint16_t stamp;  // when it was last used, for taking the oldest
  bool used;
};

struct CslipCompressor {
  CslipSlot slots[CSLIP_SLOTS];
  std::uint16_t clock;
  std::uint8_t last;  // the connection the last compressed frame named; CSLIP_SLOTS: none
};

struct CslipDecompressor {
  CslipSlot slots[CSLIP_SLOTS];
  std::uint8_t last;  // the connection of the last frame; CSLIP_SLOTS: none
  bool toss;          // a frame was lost: compressed ones are dropped until one names its connection
};

void cslip_compressor_init(CslipCompressor& c);
void cslip_decompressor_init(CslipDecompressor& d);

// For an outgoing datagram of `total` bytes whose first `available` bytes
// are at `ip` (its headers, at least): writes into `out` (room for
// CSLIP_HEADERS bytes) what goes on the line in place of its first 40 bytes,
// and returns how many bytes that is; the rest of the datagram follows
// unchanged. 0: the datagram goes as it is (not TCP, a SYN, FIN or RST,
// options, a fragment).
std::uint16_t cslip_compress(CslipCompressor& c, const std::uint8_t* ip, std::uint16_t available, std::uint16_t total,
                             std::uint8_t* out);

// Restores the datagram of a received frame of `length` bytes into `out`
// (`room` bytes); returns its length, or 0 when the frame is dropped (damaged,
// of an unknown connection, tossed, or too long for `room`). `frame` and
// `out` may not overlap.
std::uint16_t cslip_uncompress(CslipDecompressor& d, const std::uint8_t* frame, std::uint16_t length, std::uint8_t* out,
                               std::uint16_t room);
// A frame was lost or damaged on the line.
void cslip_toss(CslipDecompressor& d);
