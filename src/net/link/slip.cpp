#include "net/link/slip.h"

#include "net/link/uart.h"
#include "net/net.h"
#include "net/tcp.h"

// The transmit ring takes two of the largest frames whole (the two segments
// the stack keeps in flight, queued back to back); the receive ring holds two
// of them while the stack is busy with the one before (the peer may send two
// segments back to back, and each may have to wait for a pass of the loop).
static_assert(UART_TX_SIZE >= NET_SEGMENTS_IN_FLIGHT * SLIP_MAX_LINE_BYTES);
static_assert(UART_RX_SIZE >= 2 * SLIP_MAX_LINE_BYTES);
static_assert(NET_RCV_WINDOW <= 2 * (SLIP_MAX_FRAME - (NET_APPDATA_OFFSET - NET_LINK_HEADER)));

namespace {

std::uint8_t slip_rxbuf[SLIP_MAX_FRAME];
std::uint16_t slip_rxcount;  // 0 to SLIP_MAX_FRAME between calls
std::uint8_t slip_prev;      // the raw byte before, to know the one after an ESC; never reset
bool slip_overlong;          // the frame being received outgrew the buffer: dropped at its END

// The headers lie in net_buf after the link's header room, the data at net_appdata.
constexpr std::uint16_t SLIP_HEADERS = NET_APPDATA_OFFSET - NET_LINK_HEADER;

std::uint8_t slip_datagram_byte(std::uint16_t i) {
  return i < SLIP_HEADERS ? net_buf[NET_LINK_HEADER + i] : net_appdata[i - SLIP_HEADERS];
}

bool slip_needs_escape(std::uint8_t byte) { return byte == SLIP_END || byte == SLIP_ESC; }

// Bytes the datagram takes on the line: both ENDs and every escape included.
std::uint16_t slip_frame_size() {
  std::uint16_t size = static_cast<std::uint16_t>(net_len + 2);
  for (std::uint16_t i = 0; i < net_len; ++i)
    if (slip_needs_escape(slip_datagram_byte(i))) ++size;
  return size;
}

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

// A frame goes into the transmit ring whole or not at all: a cut one would
// reach the peer as garbage glued to the next. One that finds too little room
// is dropped, as a busy line drops it, and TCP's retransmission (or the
// resolver's) sends it again.
void slip_send() {
  if (slip_frame_size() > uart_tx_room()) return;
  uart_putc(SLIP_END);
  for (std::uint16_t i = 0; i < net_len; ++i) slip_put_escaped(slip_datagram_byte(i));
  uart_putc(SLIP_END);
}

std::uint16_t slip_poll() {
  for (;;) {
    const int got = uart_getc();
    if (got < 0) return 0;  // the partial frame waits for the next call
    auto byte = static_cast<std::uint8_t>(got);
    if (byte == SLIP_END) {
      slip_prev = byte;
      // A frame longer than the packet buffer is dropped whole: its tail alone
      // is no datagram.
      const std::uint16_t length = slip_overlong ? 0 : slip_rxcount;
      for (std::uint16_t i = 0; i < length; ++i) net_buf[NET_LINK_HEADER + i] = slip_rxbuf[i];
      slip_rxcount = 0;
      slip_overlong = false;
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
    if (slip_rxcount == SLIP_MAX_FRAME) {
      slip_overlong = true;
      continue;
    }
    slip_rxbuf[slip_rxcount++] = byte;
  }
}

void slip_rx_reset() {
  slip_rxcount = 0;
  slip_overlong = false;
}
