#include "net/link/slip.h"

#include "net/link/uart.h"
#include "net/net.h"

namespace {

std::uint8_t slip_rxbuf[SLIP_MAX_FRAME + 1];
std::uint16_t slip_rxcount;  // 0 to 360 between calls
std::uint8_t slip_prev;      // the raw byte before, to know the one after an ESC; never reset

void slip_put_escaped(std::uint8_t byte) {
  if (byte == SLIP_END) {
    uart_putc(SLIP_ESC);
    uart_putc(SLIP_ESC_END);
  } else if (byte == SLIP_ESC) {
    uart_putc(SLIP_ESC);
    uart_putc(SLIP_ESC_ESC);
  } else {
    uart_putc(byte);
  }
}

}  // namespace

// A byte lost to a full transmit ring damages the frame, and the peer's
// checksums reject it; so nothing here looks at what uart_putc returns.
void slip_send() {
  uart_putc(SLIP_END);
  for (std::uint16_t i = 0; i < net_len; ++i) {
    slip_put_escaped(i < NET_APPDATA_OFFSET ? net_buf[i] : net_appdata[i - NET_APPDATA_OFFSET]);
  }
  uart_putc(SLIP_END);
}

std::uint16_t slip_poll() {
  for (;;) {
    const int got = uart_getc();
    if (got < 0) return 0;  // the partial frame waits for the next call
    auto byte = static_cast<std::uint8_t>(got);
    if (byte == SLIP_END) {
      slip_prev = byte;
      const std::uint16_t length = slip_rxcount;
      for (std::uint16_t i = 0; i < length; ++i) net_buf[i] = slip_rxbuf[i];
      slip_rxcount = 0;
      return length;
    }
    if (byte == SLIP_ESC) {
      slip_prev = byte;
      continue;
    }
    const bool escaped = slip_prev == SLIP_ESC;
    slip_prev = byte;
    if (escaped && byte == SLIP_ESC_END) byte = SLIP_END;
    if (escaped && byte == SLIP_ESC_ESC) byte = SLIP_ESC;
    slip_rxbuf[slip_rxcount++] = byte;
    // An overlong frame starts over at the front: the stack gets its tail.
    if (slip_rxcount > SLIP_MAX_FRAME) slip_rxcount = 0;
  }
}

void slip_rx_reset() { slip_rxcount = 0; }
