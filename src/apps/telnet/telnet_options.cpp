// The peer's telnet commands. A telnet server opens with option requests and
// waits for answers; printed raw they would be stray glyphs. Every DO is
// refused with WONT and every WILL with DONT, once per option so that two
// refusing sides cannot loop; WONT, DONT, subnegotiations and the other
// commands are dropped; IAC IAC is one data byte 0xFF. The client never asks
// for an option itself, so a raw connection to another port sees only its lines.
#include "apps/telnet/telnet_parts.h"

namespace {

constexpr std::uint8_t TELNET_IAC = 255;
constexpr std::uint8_t TELNET_DONT = 254;
constexpr std::uint8_t TELNET_DO = 253;
constexpr std::uint8_t TELNET_WONT = 252;
constexpr std::uint8_t TELNET_WILL = 251;
constexpr std::uint8_t TELNET_SB = 250;

// Where the parser stands; a command may be split across segments.
enum TelnetRx : std::uint8_t {
  TELNET_RX_DATA,
  TELNET_RX_COMMAND,  // after IAC
  TELNET_RX_OPTION,   // after IAC and DO, DONT, WILL or WONT
  TELNET_RX_SUB,      // inside a subnegotiation
  TELNET_RX_SUB_IAC,  // IAC inside a subnegotiation
};

constexpr std::uint16_t TELNET_OPTION_BYTES = 256 / 8;

TelnetRx telnet_rx;
std::uint8_t telnet_rx_verb;  // the DO, DONT, WILL or WONT waiting for its option

// Per option: refused already on this connection, and refusals not yet sent.
std::uint8_t telnet_refused_do[TELNET_OPTION_BYTES], telnet_refused_will[TELNET_OPTION_BYTES];
std::uint8_t telnet_owe_wont[TELNET_OPTION_BYTES], telnet_owe_dont[TELNET_OPTION_BYTES];

bool telnet_bit(const std::uint8_t* set, std::uint8_t option) { return (set[option >> 3] >> (option & 7)) & 1; }
void telnet_bit_set(std::uint8_t* set, std::uint8_t option) {
  set[option >> 3] = static_cast<std::uint8_t>(set[option >> 3] | (1 << (option & 7)));
}
void telnet_bit_clear(std::uint8_t* set, std::uint8_t option) {
  set[option >> 3] = static_cast<std::uint8_t>(set[option >> 3] & ~(1 << (option & 7)));
}

void telnet_refuse(std::uint8_t* refused, std::uint8_t* owed, std::uint8_t option) {
  if (telnet_bit(refused, option)) return;  // answered once: answering a repeat could loop
  telnet_bit_set(refused, option);
  telnet_bit_set(owed, option);
}

void telnet_on_option(std::uint8_t option) {
  if (telnet_rx_verb == TELNET_DO)
    telnet_refuse(telnet_refused_do, telnet_owe_wont, option);
  else if (telnet_rx_verb == TELNET_WILL)
    telnet_refuse(telnet_refused_will, telnet_owe_dont, option);
}

// Advances the parser by one byte; true when the byte is data to show.
bool telnet_rx_byte(std::uint8_t b) {
  switch (telnet_rx) {
    case TELNET_RX_DATA:
      if (b != TELNET_IAC) return true;
      telnet_rx = TELNET_RX_COMMAND;
      return false;
    case TELNET_RX_COMMAND:
      telnet_rx = TELNET_RX_DATA;
      if (b == TELNET_IAC) return true;  // an escaped 0xFF
      if (b >= TELNET_WILL && b <= TELNET_DONT) {
        telnet_rx_verb = b;
        telnet_rx = TELNET_RX_OPTION;
      } else if (b == TELNET_SB) {
        telnet_rx = TELNET_RX_SUB;
      }
      return false;  // other commands (NOP, GA, SE, ...) mean nothing to a line terminal
    case TELNET_RX_OPTION:
      telnet_on_option(b);
      telnet_rx = TELNET_RX_DATA;
      return false;
    case TELNET_RX_SUB:
      if (b == TELNET_IAC) telnet_rx = TELNET_RX_SUB_IAC;
      return false;
    case TELNET_RX_SUB_IAC:
      // IAC IAC is a byte of the subnegotiation; anything else (SE) ends it, so
      // that a peer's malformed subnegotiation cannot swallow all later text.
      telnet_rx = b == TELNET_IAC ? TELNET_RX_SUB : TELNET_RX_DATA;
      return false;
  }
  return false;
}

std::uint16_t telnet_take_from(std::uint8_t* owed, std::uint8_t verb, std::uint8_t* out, std::uint16_t room,
                               std::uint16_t n) {
  for (std::uint16_t option = 0; option < 256 && n + 3 <= room; ++option) {
    const auto o = static_cast<std::uint8_t>(option);
    if (!telnet_bit(owed, o)) continue;
    telnet_bit_clear(owed, o);
    out[n++] = TELNET_IAC;
    out[n++] = verb;
    out[n++] = o;
  }
  return n;
}

}  // namespace

std::uint16_t telnet_options_filter(char* bytes, std::uint16_t length) {
  std::uint16_t kept = 0;
  for (std::uint16_t i = 0; i < length; ++i)
    if (telnet_rx_byte(static_cast<std::uint8_t>(bytes[i]))) bytes[kept++] = bytes[i];
  return kept;
}

std::uint16_t telnet_options_take(std::uint8_t* out, std::uint16_t room) {
  const std::uint16_t n = telnet_take_from(telnet_owe_wont, TELNET_WONT, out, room, 0);
  return telnet_take_from(telnet_owe_dont, TELNET_DONT, out, room, n);
}

void telnet_options_reset() {
  telnet_rx = TELNET_RX_DATA;
  for (std::uint16_t i = 0; i < TELNET_OPTION_BYTES; ++i)
    telnet_refused_do[i] = telnet_refused_will[i] = telnet_owe_wont[i] = telnet_owe_dont[i] = 0;
}
