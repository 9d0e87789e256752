// SLIP framing of the stack's datagrams on the serial line, and the link's
// start-up.
#pragma once
#include <cstdint>

#include "net/net.h"

constexpr std::uint8_t SLIP_END = 0xC0;
constexpr std::uint8_t SLIP_ESC = 0xDB;
constexpr std::uint8_t SLIP_ESC_END = 0xDC;
constexpr std::uint8_t SLIP_ESC_ESC = 0xDD;
// The largest frame taken or sent: a datagram that fills the packet buffer.
constexpr std::uint16_t SLIP_MAX_FRAME = NET_MTU;
constexpr std::uint16_t SLIP_HEADER_ROOM = 0;  // SLIP frames carry the datagram alone
constexpr std::uint16_t SLIP_BYTES_PER_SECOND = 960;  // 9600 baud 8N1
static_assert(SLIP_HEADER_ROOM <= NET_LINK_HEADER);
// The most bytes such a frame takes on the line: every byte escaped, and the
// END at each side.
constexpr std::uint16_t SLIP_MAX_LINE_BYTES = 2 * SLIP_MAX_FRAME + 2;

// Frames the datagram of net_len bytes: its IP and TCP headers from net_buf,
// the rest from net_appdata. Bytes that find the transmit ring full are lost.
void slip_send();
// Length of a frame just completed and copied to net_buf after the link
// header room (1 to SLIP_MAX_FRAME), or 0 when none is complete yet, the
// frame was empty or it was longer than the buffer (then it is dropped whole).
// Never waits.
std::uint16_t slip_poll();
// slip_poll with the headers of a compressed or uncompressed-TCP frame
// restored (0 when they cannot be): the link's receive.
std::uint16_t slip_receive();
// Forgets the frame being assembled and every connection's compressed headers.
void slip_rx_reset();
// Header compression (CSLIP) on or off; it also turns on by itself when the
// peer sends a compressed or uncompressed-TCP frame.
void slip_set_compression(bool on);
bool slip_compressing();

// Opens and configures the serial port once at start-up and reports on the
// console whether it opened.
void link_init();
void link_shutdown();
// The serial port, by its driver character.
char link_port_char();
