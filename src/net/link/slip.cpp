#include "net/link/slip.h"

#include "net/link/cslip.h"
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

// Header compression: off until the peer sends a compressed or
// uncompressed-TCP frame, or the start-up setting turns it on.
bool slip_vj_on;
CslipCompressor slip_vj_out;
CslipDecompressor slip_vj_in;
std::uint8_t slip_vj_head[CSLIP_HEADERS];  // what goes in place of the datagram's 40 bytes of headers
std::uint16_t slip_vj_head_len;             // 0: the datagram goes as it is

// The headers lie in net_buf after the link's header room, the data at net_appdata.
constexpr std::uint16_t SLIP_HEADERS = NET_APPDATA_OFFSET - NET_LINK_HEADER;

std::uint8_t slip_datagram_byte(std::uint16_t i) {
  return i < SLIP_HEADERS ? net_buf[NET_LINK_HEADER + i] : net_appdata[i - SLIP_HEADERS];
}

// The frame's bytes: the compressed headers, if any, then the rest of the datagram.
std::uint16_t slip_frame_length() {
  return slip_vj_head_len == 0 ? net_len : static_cast<std::uint16_t>(slip_vj_head_len + net_len - SLIP_HEADERS);
}

std::uint8_t slip_frame_byte(std::uint16_t i) {
  if (slip_vj_head_len == 0) return slip_datagram_byte(i);
  return i < slip_vj_head_len ? slip_vj_head[i] : slip_datagram_byte(static_cast<std::uint16_t>(i - slip_vj_head_len + SLIP_HEADERS));
}

bool slip_needs_escape(std::uint8_t byte) { return byte == SLIP_END || byte == SLIP_ESC; }

// Bytes the frame takes on the line: both ENDs and every escape included.
std::uint16_t slip_frame_size() {
  const std::uint16_t length = slip_frame_length();
  std::uint16_t size = static_cast<std::uint16_t>(length + 2);
  for (std::uint16_t i = 0; i < length; ++i)
    if (slip_needs_escape(slip_frame_byte(i))) ++size;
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
//
// Compressed headers are computed only once the frame is sure to fit (the
// room for the datagram with every byte escaped): a frame dropped after its
// compression would leave the far end's slot behind ours.
void slip_send() {
  slip_vj_head_len = 0;
  if (slip_vj_on && net_len >= SLIP_HEADERS && 2 * net_len + 2 <= uart_tx_room())
    slip_vj_head_len = cslip_compress(slip_vj_out, net_buf + NET_LINK_HEADER, SLIP_HEADERS, net_len, slip_vj_head);
  if (slip_frame_size() > uart_tx_room()) return;
  const std::uint16_t length = slip_frame_length();
  uart_putc(SLIP_END);
  for (std::uint16_t i = 0; i < length; ++i) slip_put_escaped(slip_frame_byte(i));
  uart_putc(SLIP_END);
}

void slip_set_compression(bool on) { slip_vj_on = on; }
bool slip_compressing() { return slip_vj_on; }

std::uint16_t slip_poll() {
  for (;;) {
    const int got = uart_getc();
    if (got < 0) return 0;  // the partial frame waits for the next call
    auto byte = static_cast<std::uint8_t>(got);
    if (byte == SLIP_END) {
      slip_prev = byte;
      // A frame longer than the packet buffer is dropped whole: its tail alone
      // is no datagram, and the headers of the next compressed one may count
      // on it.
      const std::uint16_t length = slip_overlong ? 0 : slip_rxcount;
      if (slip_overlong) cslip_toss(slip_vj_in);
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

// The frame stays in slip_rxbuf until the next one begins, so the headers
// are restored from there into net_buf.
std::uint16_t slip_receive() {
  const std::uint16_t length = slip_poll();
  if (length == 0) return 0;
  const std::uint8_t type = slip_rxbuf[0];
  const bool vj = (type & CSLIP_TYPE_COMPRESSED_TCP) != 0 || (type & 0xF0) == CSLIP_TYPE_UNCOMPRESSED_TCP;
  if (!vj) return length;
  // A peer that sends compressed or uncompressed-TCP frames speaks CSLIP: our
  // frames are compressed from then on too.
  slip_vj_on = true;
  return cslip_uncompress(slip_vj_in, slip_rxbuf, length, net_buf + NET_LINK_HEADER, NET_MTU);
}

void slip_rx_reset() {
  slip_rxcount = 0;
  slip_overlong = false;
  cslip_compressor_init(slip_vj_out);
  cslip_decompressor_init(slip_vj_in);
}
