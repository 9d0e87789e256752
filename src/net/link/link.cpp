#include "net/link/link.h"

#include "net/link/slip.h"
#include "net/link/uart.h"
#include "kernel/environment.h"
#include "net/tcp.h"
#include "pc/dos.h"
#include "pc/dos_settings.h"
#include "pc/interrupts.h"

const NetLink slip_link{slip_receive, slip_send, SLIP_HEADER_ROOM, SLIP_MAX_FRAME, SLIP_BYTES_PER_SECOND};
const NetLink* net_link = &slip_link;

namespace {

constexpr char LINK_PORT = '1';
constexpr char LINK_OK[] = "RS232 OK\n\n";
constexpr char LINK_FAILED[] = "RS232 not initialized\n\n";

// Standard output is still the DOS console: the screen is not taken over yet.
void link_print(const char* text) {
  for (; *text; ++text) {
    PcRegs regs{};
    regs.ax = pc_word(PC_DOS_PUT_CHAR, 0);
    regs.dx = static_cast<std::uint8_t>(*text);
    pc_int(PC_INT_DOS, regs);
  }
}

}  // namespace

std::uint16_t net_link_early_ack_bytes() {
  return static_cast<std::uint16_t>(std::uint32_t{net_link->bytes_per_second} * NET_ACK_WAIT_MAX_MS / 1000);
}

char link_port_char() { return LINK_PORT; }

void link_init() {
  link_print(uart_open(link_port_char()) ? LINK_OK : LINK_FAILED);
  // After a failed open the driver ignores this call, so no port is written.
  uart_set_params("9600", '8', 'N', '1');
  slip_rx_reset();
  // CSLIP=1 in the environment starts with compressed headers, so that two
  // ends that each wait for the other's first compressed frame do not wait
  // for ever.
  char setting[2];
  slip_set_compression(kern_getenv(PC_ENV_CSLIP, setting, sizeof setting) == 1 && setting[0] == '1');
  net_link = &slip_link;
}

void link_shutdown() { uart_close(); }
