// SLIP framing of the stack's datagrams on the serial line, and the link's
// start-up.
#pragma once
#include <cstdint>

constexpr std::uint8_t SLIP_END = 0xC0;
constexpr std::uint8_t SLIP_ESC = 0xDB;
constexpr std::uint8_t SLIP_ESC_END = 0xDC;
constexpr std::uint8_t SLIP_ESC_ESC = 0xDD;
constexpr std::uint16_t SLIP_MAX_FRAME = 360;  // the packet buffer's size

// Frames the datagram of net_len bytes: bytes 0 to 39 from net_buf, the rest
// from net_appdata. Bytes that find the transmit ring full are lost.
void slip_send();
// Length of a frame just completed and copied to the start of net_buf (1 to
// 360), or 0 when none is complete yet or the frame was empty. Never waits.
std::uint16_t slip_poll();
// Forgets the frame being assembled.
void slip_rx_reset();

// Opens and configures the serial port once at start-up and reports on the
// console whether it opened.
void link_init();
void link_shutdown();
// The serial port, by its driver character.
char link_port_char();
