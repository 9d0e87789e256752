// SLIP framing of the stack's datagrams on the serial line, and the link's
// start-up.
#pragma once
#include <cstdint>

constexpr std::uint8_t SLIP_END = 0xC0;
constexpr std::uint8_t SLIP_ESC = 0xDB;
constexpr std::uint8_t SLIP_ESC_END = 0xDC;
constexpr std::uint8_t SLIP_ESC_ESC = 0xDD;

// Frames the datagram of net_len bytes: bytes 0 to 39 from net_buf, the rest
// from net_appdata.
void slip_send();
// Length of a frame just completed and copied to the start of net_buf, or 0.
std::uint16_t slip_poll();

void link_init();
void link_shutdown();
char link_port_char();
